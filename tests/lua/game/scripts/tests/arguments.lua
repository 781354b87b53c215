-- Wrong argument types or counts raise a Lua error (never a crash, never a silent call).
-- The error's words are not checked here.
local t = require('luatest')
local Api = QuonCore.Api

local tests = {}

function tests.wrong_arguments_raise()
  local cases = {
    { 'ResourceApi.Load()', function() Api.ResourceApi.Load() end },
    { 'ResourceApi.Load({})', function() Api.ResourceApi.Load({}) end },
    { 'ResourceApi.LoadAsync(nil)', function() Api.ResourceApi.LoadAsync(nil) end },
    { 'ResourceApi.SetLoadCallback(42)', function() Api.ResourceApi.SetLoadCallback(42) end },
    { 'ResourceApi.SetLoadAllCallback("f")', function() Api.ResourceApi.SetLoadAllCallback('f') end },
    { 'ResourceApi.LoadAtlasAsync({})', function() Api.ResourceApi.LoadAtlasAsync({}) end },
    { 'ResourceApi.PrepareAssetBundle("a")', function() Api.ResourceApi.PrepareAssetBundle('a') end },
    { 'LanguageApi.SetLan()', function() Api.LanguageApi.SetLan() end },
    { 'LanguageApi.GetContent("key")', function() Api.LanguageApi.GetContent('key') end },
    { 'LanguageApi.LoadCollection({})', function() Api.LanguageApi.LoadCollection({}) end },
    { 'LanguageApi.SetLoadContentCallback(1)', function() Api.LanguageApi.SetLoadContentCallback(1) end },
    { 'HUDApi.Create()', function() Api.HUDApi.Create() end },
    { 'HUDApi.Create(path, "template")', function() Api.HUDApi.Create('a', 'template') end },
    { 'HUDApi.Recycle("handler")', function() Api.HUDApi.Recycle('handler') end },
    { 'HUDApi.Del({})', function() Api.HUDApi.Del({}) end },
    { 'EventApi.ExcuteClickEventThrough({})', function() Api.EventApi.ExcuteClickEventThrough({}) end },
    { 'EventApi.ExcuteClickEventThrough(gameObject)',
      function() Api.EventApi.ExcuteClickEventThrough(Engine.GameObject.Create('luatest arg')) end },
    { 'SysApi.WriteTextAsync(path, {}, f)', function() Api.SysApi.WriteTextAsync('a.txt', {}, print) end },
    { 'EventLogMgr.Inst:EmitEvent()', function() Game.Utils.EventLogMgr.Inst:EmitEvent() end },
    { 'EventLogMgr.Inst.EmitEvent("x")', function() Game.Utils.EventLogMgr.Inst.EmitEvent('x') end },
  }
  for _, case in ipairs(cases) do t.raises(case[2], case[1]) end
end

function tests.engine_objects_and_null()
  local IsNull = Api.EngineObjectApi.IsNull
  local o = Engine.GameObject.Create('luatest null')
  t.ok(IsNull(nil), 'nil')
  t.ok(not IsNull(o), 'a live object')
  t.ok(not IsNull('text') and not IsNull({}) and not IsNull(0), 'values that are not engine objects')
  o:Destroy()
  t.ok(IsNull(o), 'a destroyed object')
end

return tests
