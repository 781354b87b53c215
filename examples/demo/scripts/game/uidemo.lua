-- The UI demo screen: a recycling list, a tab group, a name field, a button that grows
-- while pressed and a HUD tag following a moving ship. Its callbacks log what was
-- tapped, typed and scrolled (quon run --input examples/demo/input/uidemo.txt drives it).
local UI = QuonCore.UI
local uidemo = {}

local screen, group, list, tag, ship
local rows = {}  -- item object -> row index it shows now
local clicks = 0
local time = 0
local lastHud = nil

local function log(text) print('uidemo: ' .. text) end

local function onRow(item, index)
  local label = item:FindChild('Label'):GetComponent('Text')
  label.text = 'row ' .. index
  if rows[item] == nil then
    item:GetComponent('Button'):AddClickListener(function() log('tapped row ' .. rows[item]) end)
  end
  rows[item] = index
end

function uidemo.Show()
  screen = UI.UIPrefabLoader.Show('UI/UIDemo.prefab')
  if screen == nil then return false end
  group = UI.UIBehaviourGroup.Get(screen)
  list = group:GetItem(1).comp
  list:SetItemCallback(onRow)
  list.totalCount = 1000
  group:GetItem(10).comp:SetCallback(function(code, data)
    local first, last = list:GetShownRange()
    log(string.format('scrolled by %.0f, rows %d-%d', data.scrollY, first, last))
  end)
  for id = 2, 4 do
    local tab = group:GetItem(id).comp
    tab:AddValueListener(function(on) if on then log('tab ' .. (id - 2) .. ' on') end end)
  end
  local name = group:GetItem(5).comp
  name:AddValueListener(function(text) log("typing '" .. text .. "'") end)
  name:AddSubmitListener(function(text) log("typed '" .. text .. "'") end)
  group:GetItem(6).comp:AddClickListener(function()
    clicks = clicks + 1
    local first, last = list:GetShownRange()
    log(string.format('ok clicked (%d), list rows %d-%d, %d row objects', clicks, first, last, list.instantiatedCount))
    log('done')
  end)
  local pointer = group:GetItem(7).comp
  pointer:SetCallback(function(code, data)
    log(string.format('ok pointer %d at %.0f,%.0f', code, data.x, data.y))
  end)
  ship = group:GetItem(9).sceneObject
  tag = HUDMgr.Create('UI/UIDemoTag.prefab', UI.UIPrefabLoader.Load('UI/UIDemoTag.prefab'))
  tag:SetTarget(ship)
  tag:SetGameCamera(group:GetItem(8).sceneObject:GetComponent('Camera'))
  tag:SetCanvas(UI.UIMgr.GetRootCanvas())
  -- The game's first screen is up: the launch's loading screen goes, as a game's would.
  GameLoading.Hide()
  log('shown')
  return true
end

function uidemo.Update(dt)
  if screen == nil then
    if not uidemo.Show() then return end
  end
  time = time + dt
  -- The ship sweeps left and right; the tag follows it each frame.
  ship:SetPosition(3 * math.sin(time), 0, 0)
  local x, y = tag.gameObject:GetPosition()
  local hud = math.floor(x / 100)
  if hud ~= lastHud then
    lastHud = hud
    log(string.format('hud tag at x %.0f', x))
  end
end

return uidemo
