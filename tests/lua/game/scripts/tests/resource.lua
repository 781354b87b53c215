-- Loading content through the resource script API: every result reaches the callback of
-- its kind, asynchronous answers carry the path they were asked with.
local t = require('luatest')
local ResourceApi = QuonCore.Api.ResourceApi
local Code = QuonCore.Resource.LoadErrorCode
local IsNull = QuonCore.Api.EngineObjectApi.IsNull

local CLICK = 'LuaTest/Click.prefab'
local ATLAS = 'LuaTest/Icons.spriteatlas'

local tests = {}

function tests.load_gives_the_object_or_the_reason()
  local code, obj = ResourceApi.Load(CLICK)
  t.eq(code, Code.None, 'code')
  t.eq(obj.name, 'Click', 'template name')
  local instance = obj:Instantiate()
  t.ok(instance and instance:FindChild('Overlay'), 'an instance with its children')
  instance:Destroy()
  t.ok(IsNull(instance), 'destroyed instance is null')

  code, obj = ResourceApi.Load('LuaTest/Missing.prefab')
  t.ok(code ~= Code.None, 'a path outside the catalog fails')
  t.eq(obj, nil, 'and gives no object')
end

function tests.load_gives_each_kind_as_its_class()
  local cases = {
    { path = 'LuaTest/icons.ppm', check = function(o) return o.width == 16 and o.height == 8 end },
    { path = 'LuaTest/Tag.prefab', check = function(o) return o.Instantiate ~= nil end },
    { path = ATLAS, check = function(o) return o.spriteCount == 2 end },
  }
  for _, case in ipairs(cases) do
    local code, obj = ResourceApi.Load(case.path)
    t.eq(code, Code.None, 'code of ' .. case.path)
    t.ok(obj and case.check(obj), 'the object of ' .. case.path)
    t.ok(not IsNull(obj), case.path .. ' is not null')
  end
end

function tests.load_async_twice_gives_two_answers_each_with_its_path()
  local answer = t.callback()
  ResourceApi.SetLoadCallback(answer)
  ResourceApi.LoadAsync(CLICK)
  ResourceApi.LoadAsync(CLICK)
  ResourceApi.LoadAsync('LuaTest/Tag.prefab')
  local got = {}
  for _ = 1, 3 do
    local path, code, obj = t.wait(answer, 'three load answers')
    t.eq(code, Code.None, 'code of ' .. path)
    t.ok(obj ~= nil, 'object of ' .. path)
    got[path] = (got[path] or 0) + 1
  end
  t.eq(got[CLICK], 2, 'answers for ' .. CLICK)
  t.eq(got['LuaTest/Tag.prefab'], 1, 'answers for the tag')
  ResourceApi.SetLoadCallback(nil)
end

function tests.load_async_of_a_missing_path_answers_with_its_error()
  local answer = t.callback()
  ResourceApi.SetLoadCallback(answer)
  ResourceApi.LoadAsync('LuaTest/Missing.prefab')
  local path, code, obj = t.wait(answer, 'the failed load')
  t.eq(path, 'LuaTest/Missing.prefab', 'path')
  t.ok(code ~= Code.None, 'an error code')
  t.eq(obj, nil, 'no object')
  ResourceApi.SetLoadCallback(nil)
end

function tests.a_replaced_callback_gets_the_answers()
  local first, second = t.callback(), t.callback()
  ResourceApi.SetLoadCallback(first)
  ResourceApi.SetLoadCallback(second)
  ResourceApi.LoadAsync(CLICK)
  t.eq(t.wait(second, 'the answer'), CLICK, 'path')
  t.eq(t.count(first), 0, 'the replaced callback got nothing')
  ResourceApi.SetLoadCallback(nil)
end

-- LoadAll gives a bundle's templates and sounds (not its atlases or textures).
function tests.load_all_gives_the_templates_of_a_bundle()
  local code, names, objs = ResourceApi.LoadAll('luatest.bundle')
  t.eq(code, Code.None, 'code')
  table.sort(names)
  t.eq(table.concat(names, ' '), 'assets/resources/LuaTest/Click.prefab assets/resources/LuaTest/Scene.prefab '
       .. 'assets/resources/LuaTest/Tag.prefab', 'asset names')
  t.eq(#objs, #names, 'one object per name')

  local answer = t.callback()
  ResourceApi.SetLoadAllCallback(answer)
  ResourceApi.LoadAllAsync('luatest.bundle')
  local bundle, code2, names2, objs2 = t.wait(answer, 'the bundle load')
  t.eq(bundle, 'luatest.bundle', 'bundle name')
  t.eq(code2, Code.None, 'code')
  t.eq(#names2, #names, 'names')
  t.eq(#objs2, #objs, 'objects')

  ResourceApi.LoadAllAsync('none.bundle')
  bundle, code2, names2 = t.wait(answer, 'the load of a missing bundle')
  t.eq(bundle, 'none.bundle', 'bundle name')
  t.ok(code2 ~= Code.None, 'an error code')
  t.eq(names2, nil, 'no names')
  ResourceApi.SetLoadAllCallback(nil)
end

function tests.atlases_by_name_and_path_with_their_sprites()
  local answer = t.callback()
  ResourceApi.LoadAtlasAsync('luatest_icons')  -- no callback set: nothing happens
  ResourceApi.SetLoadAtlasCallback(answer)
  ResourceApi.LoadAtlasAsync('luatest_icons')
  ResourceApi.LoadAtlasAsync(ATLAS)
  ResourceApi.LoadAtlasAsync('no_such_atlas')
  local atlases = {}
  for _ = 1, 3 do
    local name, atlas = t.wait(answer, 'three atlas answers')
    atlases[name] = atlas or false
  end
  t.eq(t.count(answer), 0, 'no answer for the call before the callback')
  t.eq(atlases['no_such_atlas'], false, 'an unknown atlas answers nil')
  local atlas = t.ok(atlases['luatest_icons'], 'atlas by name')
  t.eq(atlas.name, 'luatest_icons', 'atlas name')
  t.ok(atlases[ATLAS], 'atlas by path')
  t.eq(atlas.spriteCount, 2, 'sprites')
  t.eq(atlas:GetSprite('coin').name, 'coin', 'a sprite by name')
  t.eq(atlas:GetSprite('none'), nil, 'an unknown sprite')
  ResourceApi.SetLoadAtlasCallback(nil)
end

function tests.a_callback_replaced_inside_itself()
  local second = t.callback()
  local first = t.callback()
  local function chain(path, ...)
    first(path, ...)
    ResourceApi.SetLoadCallback(second)
    ResourceApi.LoadAsync('LuaTest/Tag.prefab')
  end
  ResourceApi.SetLoadCallback(chain)
  ResourceApi.LoadAsync(CLICK)
  t.eq(t.wait(first, 'the first answer'), CLICK, 'first answer')
  t.eq(t.wait(second, 'the answer to the load made inside the callback'), 'LuaTest/Tag.prefab', 'second answer')
  t.eq(t.count(first), 0, 'the first callback got one answer')
  ResourceApi.SetLoadCallback(nil)
end

function tests.without_a_content_updater()
  local done = t.callback()
  ResourceApi.DownLoadAsset(CLICK, done)
  local bundle, ok = t.wait(done, 'the download answer')
  t.ok(ok and bundle == '', 'nothing to download: answered at once, no bundle named')
  local checked = t.callback()
  ResourceApi.CheckPatchState(checked)
  t.eq(t.wait(checked, 'the patch state'), false, 'no newer version in development mode')
  t.ok(not ResourceApi.IsAssetBundlePrepared('luatest.bundle'), 'no updater: nothing is prepared by one')
end

function tests.catalog_answers_bundles_of_paths()
  t.eq(ResourceApi.GetAssetBundlePath(CLICK), 'luatest.bundle', 'bundle of a path')
  t.eq(ResourceApi.GetAssetBundlePath('LuaTest/Missing.prefab'), nil, 'bundle of an unknown path')
  local deps = ResourceApi.GetDependAssetBundlePath('ui.bundle')
  local found = false
  for _, name in ipairs(deps) do found = found or name == 'common.bundle' end
  t.ok(found, 'ui.bundle depends on common.bundle: ' .. table.concat(deps, ' '))
  t.ok(ResourceApi.IsUseAssetBundle(), 'bundles in use')
  t.ok(not ResourceApi.IsAssetBundleUpdaterValid(), 'no content updater in a full build')
end

function tests.unload_unused_assets_answers()
  local done = t.callback()
  ResourceApi.UnloadUnusedAssets(done)
  t.wait(done, 'the unload')
end

return tests
