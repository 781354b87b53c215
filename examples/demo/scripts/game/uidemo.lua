-- The demo's lobby: a ranking in a recycling list of a thousand rows, a tab bar, a
-- motto field, a start button that grows while pressed, a news panel naming the content
-- version the update brought, a HUD tag following a moving ship, and the buttons to the
-- chat, hero and network screens. Its callbacks log what was tapped, typed and scrolled
-- (examples/demo/input/tour.txt drives it).
local UI = QuonCore.UI
local LanguageApi = QuonCore.Api.LanguageApi
local skin = require 'game.skin'
local fonts = require 'game.fonts'
local game = require 'game.state'
local banner = require 'game.banner'
local shots = require 'game.shots'
local screens = require 'game.screens'
local login = require 'game.login'
local uidemo = {}

local START_TEXT = 300000001 -- the start button's text in the language bundle
local TEXTS = 3              -- its collection

-- Sprites of the lobby's images: path below the screen, sprite, sliced.
local LOOK = {
  {'TopBar', 'bar', true},
  {'TopBar/Counters/Coins', 'bar', true}, {'TopBar/Counters/Coins/Icon', 'coin'},
  {'TopBar/Counters/Gems', 'bar', true}, {'TopBar/Counters/Gems/Icon', 'gem'},
  {'TopBar/Counters/Hearts', 'bar', true}, {'TopBar/Counters/Hearts/Icon', 'heart'},
  {'ListFrame', 'panel', true},
  {'Tabs/Tab0', 'tab_off', true}, {'Tabs/Tab1', 'tab_off', true}, {'Tabs/Tab2', 'tab_off', true},
  {'Tabs/Tab0/Check', 'tab_on', true}, {'Tabs/Tab1/Check', 'tab_on', true}, {'Tabs/Tab2/Check', 'tab_on', true},
  {'Name', 'field', true},
  {'Ok', 'button', true},
  {'News', 'panel', true}, {'News/Icon', 'trophy'},
  {'Nav/Chat', 'button_blue', true}, {'Nav/Chat/Icon', 'chat'},
  {'Nav/Rank', 'button_blue', true}, {'Nav/Rank/Icon', 'star'},
  {'Nav/Settings', 'button_blue', true}, {'Nav/Settings/Icon', 'gear'},
}
-- Sizes of the lobby's labels (game.fonts).
local SIZES = {
  {'TopBar/Title', 'title'},
  {'TopBar/Counters/Coins/Value', 'button'}, {'TopBar/Counters/Gems/Value', 'button'},
  {'TopBar/Counters/Hearts/Value', 'button'},
  {'Tabs/Tab0/Label', 'button'}, {'Tabs/Tab1/Label', 'button'}, {'Tabs/Tab2/Label', 'button'},
  {'NameLabel', 'small'}, {'Name/Text', 'body'}, {'Name/Placeholder', 'body'},
  {'Ok/Label', 'heading'},
  {'News/Title', 'heading'}, {'News/Version', 'body'}, {'News/Body', 'body'},
  {'Nav/Chat/Label', 'small'}, {'Nav/Rank/Label', 'small'}, {'Nav/Settings/Label', 'small'},
}
-- The lobby's ways out: button path -> screen.
local NAV = {{'Nav/Chat', 'chat'}, {'Nav/Rank', 'hero'}, {'Nav/Settings', 'net'}}
local ROW_ICONS = {'trophy', 'star', 'gem', 'coin'}
local NAMES = {'星河', '青岚', '墨白', '流云', '秋水', '子夜', '长风', '初雪'}

local screen, group, list, tag, ship
local rows = {}  -- item object -> row index it shows now
local clicks = 0
local time = 0
local lastHud = nil

local function log(text) print('uidemo: ' .. text) end

local function onRow(item, index)
  item:FindChild('Label'):GetComponent('Text').text =
    string.format('%d  %s%d', index + 1, NAMES[index % #NAMES + 1], index)
  item:FindChild('Score'):GetComponent('Text').text = tostring(99000 - index * 37)
  skin.Apply(item, 'Icon', ROW_ICONS[math.min(index, 3) + 1])
  if rows[item] == nil then
    fonts.ApplyAll(item, {{'Label', 'body'}, {'Score', 'body'}})
    skin.Apply(item, nil, 'row', true)
    item:GetComponent('Button'):AddClickListener(function() log('tapped row ' .. rows[item]) end)
  end
  rows[item] = index
end

-- Builds the lobby once; false when its template does not load.
function uidemo.Show()
  if screen ~= nil then return true end
  screen = UI.UIPrefabLoader.Show('UI/UIDemo.prefab')
  if screen == nil then return false end
  group = UI.UIBehaviourGroup.Get(screen)
  skin.Apply(screen, 'Background', 'lobby', false, 'UI/Bg/lobby.spriteatlas')
  skin.ApplyAll(screen, LOOK)
  fonts.ApplyAll(screen, SIZES)
  if login.name ~= '' then
    screen:FindChild('TopBar/Title'):GetComponent('Text').text = 'Quon 大厅 · ' .. login.name
  end
  -- What the update changed: the scripts' headline and the start button's text.
  group:GetItem(12).comp.text = string.format('内容版本 %d', game.contentVersion)
  group:GetItem(11).comp.text = (banner.Text(game):gsub('^demo: content version %d+, ', ''))
  LanguageApi.SetLoadCollectionCallback(function(ok)
    local text = ok and LanguageApi.GetContent(START_TEXT)
    if text then group:GetItem(13).comp.text = text end
    shots.Take('lobby') -- with the texts of this version
  end)
  LanguageApi.SetLan('zh')
  LanguageApi.LoadCollection(TEXTS)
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
  for _, nav in ipairs(NAV) do
    screen:FindChild(nav[1]):GetComponent('Button'):AddClickListener(function() screens.Show(nav[2]) end)
  end
  ship = group:GetItem(9).sceneObject
  tag = HUDMgr.Create('UI/UIDemoTag.prefab', UI.UIPrefabLoader.Load('UI/UIDemoTag.prefab'))
  tag:SetTarget(ship)
  tag:SetGameCamera(group:GetItem(8).sceneObject:GetComponent('Camera'))
  tag:SetCanvas(UI.UIMgr.GetRootCanvas())
  -- A screen of the game is up: the launch's loading screen goes (the login screen has
  -- already hidden it when it came first).
  GameLoading.Hide()
  log('shown')
  return true
end

function uidemo.Build()
  if not uidemo.Show() then error('uidemo: UI/UIDemo.prefab did not load') end
  return screen
end

-- The HUD tag lies outside the screen's tree: it comes and goes with the lobby.
function uidemo.Enter() tag:SetActive(true) end
function uidemo.Leave() tag:SetActive(false) end

function uidemo.Update(dt)
  if screen == nil and not uidemo.Show() then return end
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
