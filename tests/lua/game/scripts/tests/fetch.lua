-- A reduced build: the package ships only the bundles the launch opens; loads of the
-- others are parked until the content updater has fetched the bundle, then answered.
local t = require('luatest')
local ResourceApi = QuonCore.Api.ResourceApi
local Code = QuonCore.Resource.LoadErrorCode

-- Only the loads below fetch, until the last test starts the idle download again.
ResourceApi.PauseAssetUpdaterIdleDownload()

local tests = {}

function tests.load_async_twice_of_a_bundle_not_shipped()
  t.ok(ResourceApi.IsAssetBundleUpdaterValid(), 'the content updater runs')
  local answer = t.callback()
  ResourceApi.SetLoadCallback(answer)
  ResourceApi.LoadAsync('LuaTest/Click.prefab')
  ResourceApi.LoadAsync('LuaTest/Click.prefab')
  ResourceApi.LoadAsync('LuaTest/Missing.prefab')
  local got = {}
  for _ = 1, 3 do
    local path, code, obj = t.wait(answer, 'three load answers')
    got[#got + 1] = path
    if path == 'LuaTest/Missing.prefab' then
      t.ok(code ~= Code.None and obj == nil, 'a path outside the catalog fails')
    else
      t.eq(code, Code.None, 'code of ' .. path)
      t.eq(obj.name, 'Click', 'the template')
    end
  end
  table.sort(got)
  t.eq(table.concat(got, ' '), 'LuaTest/Click.prefab LuaTest/Click.prefab LuaTest/Missing.prefab', 'answers')
  t.ok(ResourceApi.IsAssetBundlePrepared('luatest.bundle'), 'the bundle is here now')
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

function tests.an_atlas_of_a_bundle_not_shipped_by_path()
  local answer = t.callback()
  ResourceApi.SetLoadAtlasCallback(answer)
  ResourceApi.LoadAtlasAsync('UI/Atlas/common.spriteatlas')
  local name, atlas = t.wait(answer, 'the atlas')
  t.eq(name, 'UI/Atlas/common.spriteatlas', 'name')
  t.ok(atlas and atlas:GetSprite('button'), 'its sprite')
  ResourceApi.SetLoadAtlasCallback(nil)
end

function tests.an_atlas_of_a_bundle_not_shipped_by_tag()
  local answer = t.callback()
  ResourceApi.SetLoadAtlasCallback(answer)
  ResourceApi.LoadAtlasAsync('luatest_icons')
  local name, atlas = t.wait(answer, 'the atlas')
  t.eq(name, 'luatest_icons', 'name')
  t.ok(atlas and atlas:GetSprite('star'), 'its sprite')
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
  ResourceApi.PrepareAssetBundle('luatest_extra.bundle', 1)
  local bundle, ok = t.wait(prepared, 'the prepared bundle')
  t.eq(bundle, 'luatest_extra.bundle', 'bundle')
  t.ok(ok, 'prepared')
  t.ok(ResourceApi.IsAssetBundlePrepared('luatest_extra.bundle'), 'here now')
  local code, obj = ResourceApi.Load('LuaTestExtra/Note.prefab')
  t.ok(code == Code.None and obj.name == 'Note', 'and loads')
  ResourceApi.SetAssetBundlePreparedCB(nil)
end

function tests.the_idle_download_fills_the_rest()
  ResourceApi.BeginAssetUpdaterIdleDownload()
  t.wait_until(function() return ResourceApi.GetDownLoadProgress() >= 1 end, 'the idle download')
end

return tests
