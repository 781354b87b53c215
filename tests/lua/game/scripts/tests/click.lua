-- A click on an overlay passed through to what lies below it. The tap comes from the
-- input script (tests/lua/game/input.txt) once this test logs that it is ready.
local t = require('luatest')
local UI = QuonCore.UI
local EventApi = QuonCore.Api.EventApi

local tests = {}

function tests.overlay_passes_the_click_below()
  local screen = t.ok(UI.UIPrefabLoader.Show('LuaTest/Click.prefab'), 'screen shown')
  local group = UI.UIBehaviourGroup.Get(screen)
  local below, overlay, aside = group:GetItem(1).comp, group:GetItem(2).comp, group:GetItem(3).comp
  local belowClicks, asideClicks = 0, 0
  below:AddClickListener(function() belowClicks = belowClicks + 1 end)
  aside:AddClickListener(function() asideClicks = asideClicks + 1 end)
  local tapped = t.callback()
  overlay:SetCallback(tapped)

  print('luatest: click: tap the overlay')
  local code, data = t.wait(tapped, 'the tap on the overlay')
  t.eq(code, UI.EventId.POINTER_CLICK, 'event code')
  t.eq(data.currentObject.name, 'Overlay', 'the overlay was hit')
  t.eq(belowClicks, 0, 'nothing below was clicked by the tap itself')
  EventApi.ExcuteClickEventThrough(data)
  t.eq(belowClicks, 1, 'the button below got the click')
  t.eq(asideClicks, 0, 'the button aside got nothing')
  EventApi.ExcuteClickEventThrough(nil)
  t.eq(belowClicks, 1, 'no event data: nothing')

  -- The event data a script kept outlives the event system that made it.
  Engine.GameObject.Find('EventSystem'):Destroy()
  t.wait_until(function() return Engine.GameObject.Find('EventSystem') == nil end, 'the event system gone')
  collectgarbage()
  collectgarbage()
  EventApi.ExcuteClickEventThrough(data)
  t.eq(belowClicks, 1, 'no event system: nothing')
  screen:Destroy()
end

return tests
