-- HUD elements pooled per path, under the canvas's HUD root.
local t = require('luatest')
local HUDApi = QuonCore.Api.HUDApi
local ResourceApi = QuonCore.Api.ResourceApi
local IsNull = QuonCore.Api.EngineObjectApi.IsNull

local TAG = 'LuaTest/Tag.prefab'

local tests = {}

function tests.create_recycle_and_reuse()
  local _, template = ResourceApi.Load(TAG)
  local first = t.ok(HUDApi.Create(TAG, template), 'created')
  t.eq(first.path, TAG, 'its path')
  local second = HUDApi.Get(TAG)
  t.ok(second.gameObject ~= first.gameObject, 'a second element')
  HUDApi.Recycle(first)
  t.ok(HUDApi.IsCached(TAG), 'pool cached')
  local again = HUDApi.Get(TAG)
  t.ok(again.gameObject == first.gameObject, 'the recycled element is reused')
  local third = t.ok(HUDApi.Create(TAG, nil), 'Create of a cached path needs no template')
  t.ok(third.gameObject ~= first.gameObject and third.gameObject ~= second.gameObject, 'a third element')

  local object = second.gameObject
  HUDApi.Del(second)
  t.wait_until(function() return IsNull(object) end, 'the deleted element to be destroyed')
  HUDApi.Recycle(again)
  HUDApi.Recycle(third)
  HUDApi.ClearCache(TAG)
  local waiting = again.gameObject
  t.wait_until(function() return IsNull(waiting) end, 'the cleared pool to destroy its elements')
end

function tests.a_deleted_handler_handed_back_again()
  local _, template = ResourceApi.Load(TAG)
  local element = HUDApi.Create(TAG, template)
  local object = element.gameObject
  HUDApi.Del(element)
  HUDApi.Recycle(element)
  HUDApi.Del(element)
  t.wait_until(function() return IsNull(object) end, 'the deleted element to be destroyed')
  local fresh = HUDApi.Get(TAG)
  t.ok(fresh and fresh.gameObject ~= object and not IsNull(fresh.gameObject), 'a live element from the pool')
  HUDApi.Del(fresh)
end

function tests.unknown_paths_give_nothing()
  t.eq(HUDApi.Get('LuaTest/None.prefab'), nil, 'Get')
  t.eq(HUDApi.Create('', nil), nil, 'Create with an empty path')
  t.ok(not HUDApi.IsCached('LuaTest/None.prefab'), 'IsCached')
end

function tests.element_follows_its_target()
  local _, template = ResourceApi.Load(TAG)
  local _, sceneTemplate = ResourceApi.Load('LuaTest/Scene.prefab')
  local scene = sceneTemplate:Instantiate()
  local ship = scene:FindChild('Ship')
  local element = HUDApi.Create(TAG, template)
  element:SetTarget(ship)
  element:SetGameCamera(scene:FindChild('Camera'):GetComponent('Camera'))
  element:SetCanvas(QuonCore.UI.UIMgr.GetRootCanvas())
  element:SetActive(true)
  ship:SetPosition(-2, 0, 0)
  t.wait_until(function() return element.gameObject:GetPosition() < 0 end, 'the element left of the centre')
  ship:SetPosition(2, 0, 0)
  t.wait_until(function() return element.gameObject:GetPosition() > 0 end, 'the element right of the centre')
  HUDApi.Del(element)
  scene:Destroy()
end

return tests
