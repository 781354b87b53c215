-- A reduced build: the package ships only the bundles the launch opens; loads of the
-- others are parked until the content updater has fetched the bundle, then answered.
-- The background download may have fetched some bundles before a test asks for them,
-- but not luatest_extra.bundle and luatest_tag.bundle: the server has them only once a
-- test publishes them.
local t = require('luatest')
local SysApi = QuonCore.Api.SysApi
local ResourceApi = QuonCore.Api.ResourceApi
local Code = QuonCore.Resource.LoadErrorCode

local NOTE = 'LuaTestExtra/Note.prefab'

-- Copies a staged bundle into the served tree (its file name: NAME_DIGEST).
local function publish(bundle)
  for file in SysApi.GetAppMetaData('LUATEST_STAGED'):gmatch('[^,]+') do
    if file:sub(1, #bundle + 1) == bundle .. '_' then
      return SysApi.Copy('luatest/staged/' .. file, 'luatest/served/android/res/AssetBundle/' .. file)
    end
  end
  return false
end

local tests = {}

function tests.a_missing_bundle_is_parked_fetched_and_answered()
  t.ok(ResourceApi.IsAssetBundleUpdaterValid(), 'the content updater runs')
  local prepared = t.callback()
  ResourceApi.SetAssetBundlePreparedCB(prepared)
  ResourceApi.PrepareAssetBundle('luatest_extra.bundle', 1)
  local bundle, ok = t.wait(prepared, 'the prepare of a bundle the server lacks')
  t.ok(bundle == 'luatest_extra.bundle' and not ok, 'a failed fetch is answered as failed')
  t.ok(not ResourceApi.IsAssetBundlePrepared('luatest_extra.bundle'), 'not here')

  -- From here on the test runs inside that failure answer, as a game's retry would.
  t.ok(publish('luatest_extra.bundle'), 'published')
  local answer = t.callback()
  ResourceApi.SetLoadCallback(answer)
  ResourceApi.LoadAsync(NOTE)
  ResourceApi.LoadAsync(NOTE)
  ResourceApi.LoadAsync('LuaTest/Missing.prefab')
  t.eq(t.count(answer), 1, 'the path outside the catalog is answered at once')
  local path, code, obj = t.wait(answer)
  t.ok(path == 'LuaTest/Missing.prefab' and code ~= Code.None and obj == nil, 'as a failure')
  for _ = 1, 2 do
    path, code, obj = t.wait(answer, 'the parked loads')
    t.eq(path, NOTE, 'path')
    t.eq(code, Code.None, 'code')
    t.eq(obj.name, 'Note', 'the template')
  end
  t.ok(ResourceApi.IsAssetBundlePrepared('luatest_extra.bundle'), 'the bundle is here now')
  t.ok(SysApi.Exists('Android/AssetBundle/luatest_extra.bundle'), 'stored in the data folder')
  ResourceApi.SetLoadCallback(nil)
  ResourceApi.SetAssetBundlePreparedCB(nil)
end

function tests.load_async_twice_of_a_bundle_not_shipped()
  local answer = t.callback()
  ResourceApi.SetLoadCallback(answer)
  ResourceApi.LoadAsync('LuaTest/Click.prefab')
  ResourceApi.LoadAsync('LuaTest/Click.prefab')
  for _ = 1, 2 do
    local path, code, obj = t.wait(answer, 'two load answers')
    t.eq(path, 'LuaTest/Click.prefab', 'path')
    t.eq(code, Code.None, 'code')
    t.eq(obj.name, 'Click', 'the template')
  end
  ResourceApi.SetLoadCallback(nil)
end

function tests.a_template_and_the_bundles_it_depends_on()
  -- UI/Login.prefab (ui.bundle) shows a sprite of common.bundle: both are fetched.
  local answer = t.callback()
  ResourceApi.SetLoadCallback(answer)
  ResourceApi.LoadAsync('UI/Login.prefab')
  local path, code, obj = t.wait(answer, 'the login screen')
  t.eq(path, 'UI/Login.prefab', 'path')
  t.eq(code, Code.None, 'code')
  t.ok(obj, 'template')
  t.ok(ResourceApi.IsAssetBundlePrepared('ui.bundle') and ResourceApi.IsAssetBundlePrepared('common.bundle'),
       'both bundles prepared')
  ResourceApi.SetLoadCallback(nil)
end

function tests.atlases_of_bundles_not_shipped_by_path_and_by_tag()
  local answer = t.callback()
  ResourceApi.SetLoadAtlasCallback(answer)
  ResourceApi.LoadAtlasAsync('UI/Atlas/common.spriteatlas')
  local name, atlas = t.wait(answer, 'the atlas by path')
  t.eq(name, 'UI/Atlas/common.spriteatlas', 'name')
  t.ok(atlas and atlas:GetSprite('button'), 'its sprite')

  t.ok(not ResourceApi.IsAssetBundlePrepared('luatest_tag.bundle'), 'not here yet')
  t.ok(publish('luatest_tag.bundle'), 'published')
  ResourceApi.LoadAtlasAsync('luatest_tagged')
  name, atlas = t.wait(answer, 'the atlas by tag')
  t.eq(name, 'luatest_tagged', 'name')
  t.ok(atlas and atlas:GetSprite('dot'), 'its sprite')
  t.ok(ResourceApi.IsAssetBundlePrepared('luatest_tag.bundle'), 'its bundle was fetched')
  ResourceApi.SetLoadAtlasCallback(nil)
end

function tests.download_without_loading()
  local done = t.callback()
  ResourceApi.DownLoadAsset('TextData/en/3.asset', done)
  local bundle, ok = t.wait(done, 'the download of text.bundle')
  t.eq(bundle, 'text.bundle', 'bundle')
  t.ok(ok, 'downloaded')
  t.ok(ResourceApi.IsAssetBundlePrepared('text.bundle'), 'prepared')
end

function tests.prepare_a_bundle()
  local prepared = t.callback()
  ResourceApi.SetAssetBundlePreparedCB(prepared)
  ResourceApi.PrepareAssetBundle('ui.bundle', 1)
  local bundle, ok = t.wait(prepared, 'the prepared bundle')
  t.eq(bundle, 'ui.bundle', 'bundle')
  t.ok(ok, 'prepared')
  t.ok(ResourceApi.IsAssetBundlePrepared('ui.bundle'), 'here now')
  ResourceApi.SetAssetBundlePreparedCB(nil)
end

function tests.the_background_download_fills_the_rest()
  t.wait_until(function() return ResourceApi.GetDownLoadProgress() >= 1 end, 'the idle download')
end

return tests
