-- The hero screen: an animated model (Model/Hero.prefab of hero.bundle: an Animator and
-- an AnimController over three states) cross-fading between idle, run and wave, with
-- the animation events it fires listed as they come.
local AnimController = Game.Animation.AnimController
local UI = QuonCore.UI
local kit = require 'game.kit'
local skin = require 'game.skin'
local screens = require 'game.screens'
local shots = require 'game.shots'
local hero = {}

local MODEL = 'Model/Hero.prefab'
local FADE = 0.3
-- Events per state: id, time in the state (-1: at its forced length), what it says.
local EVENTS = {
  {state = 'idle', id = 1, time = 0.8, text = '待机: 呼吸'},
  {state = 'run', id = 2, time = 0.125, text = '奔跑: 左脚落地'},
  {state = 'run', id = 3, time = 0.375, text = '奔跑: 右脚落地'},
  {state = 'wave', id = 4, time = 0.3, text = '挥手: 举手'},
  {state = 'wave', id = 5, time = -1, text = '挥手: 结束'},
}
local NAMES = {idle = '待机', run = '奔跑', wave = '挥手'}
local PARTS = {'Shadow', 'FootL', 'FootR', 'Body', 'Body/Belly', 'Body/Head', 'Body/Head/EyeL', 'Body/Head/EyeR',
  'Body/Head/Antenna', 'HandL', 'HandR'}

local controller = nil
local setState
local eventLines = {} -- setters of the event list, newest first
local events = {}     -- texts shown
local fired = 0

local function log(text) print('hero: ' .. text) end

local function showEvents()
  for i, set in ipairs(eventLines) do set(events[i] or '', i == 1 and 'gold' or 'muted') end
end

local function onEvent(id)
  for _, e in ipairs(EVENTS) do
    if e.id == id then
      fired = fired + 1
      table.insert(events, 1, string.format('#%d  %s', fired, e.text))
      if #events > #eventLines then table.remove(events) end
      showEvents()
      log('event ' .. id .. ' ' .. e.state)
      if e.state == 'wave' and e.time < 0 then shots.Take('hero') end
    end
  end
end

local function fadeTo(name)
  if controller == nil then return end
  controller:CrossFade(name, FADE, 0)
  setState(string.format('状态: %s  (淡入 %.1f 秒)', NAMES[name], FADE), 'gold')
  log('cross-fade to ' .. name)
end

-- The model's parts are plain coloured rectangles in the template; the demo's disc
-- sprite, tinted with the part's colour, makes them a figure.
local function dress(model)
  local disc = skin.Sprite('disc')
  for _, path in ipairs(PARTS) do
    local image = model:FindChild(path):GetComponent('Image')
    if disc then image.sprite = disc end
  end
end

function hero.Build()
  local root = kit.Page('HeroScreen', '英雄 · 动画', function() screens.Show('lobby') end)
  local stage = kit.Panel(root, 'Stage', -260, -30, 560, 540)
  local panel = kit.Panel(root, 'Events', 340, 20, 520, 440)
  kit.Label(panel, 'Heading', '动画事件', 'heading', 0, 180, 480, 44, 4, 'gold')
  for i = 1, 6 do
    local _, set = kit.Label(panel, 'Event' .. i, '', 'body', 0, 130 - i * 50, 460, 40, 3, 'muted')
    eventLines[i] = set
  end
  local _, state = kit.Label(stage, 'State', '状态: 载入中…', 'body', 0, -240, 520, 40, 4, 'muted')
  setState = state
  local x = 190
  for _, name in ipairs({'idle', 'run', 'wave'}) do
    kit.Button(root, 'Play_' .. name, NAMES[name], x, -270, 160, 72, function() fadeTo(name) end,
      name == 'wave' and 'button' or 'button_blue')
    x = x + 170
  end
  local template = UI.UIPrefabLoader.Load(MODEL)
  if template == nil then
    setState('模型 ' .. MODEL .. ' 未能载入', 'bad')
    log('no model')
    return root
  end
  local model = template:Instantiate()
  model:SetParent(stage)
  model:GetComponent('RectTransform').anchoredPosition = {0, 30}
  dress(model)
  controller = AnimController.Find('Canvas/HeroScreen/Stage/Hero')
  if controller == nil then
    setState('模型没有动画控制器', 'bad')
    log('no controller')
    return root
  end
  controller:SetAnimEventListener(onEvent)
  for _, e in ipairs(EVENTS) do controller:AddAnimEvent(e.state, e.id, e.time) end
  controller:SetPreloadCallback(function()
    controller:Play()
    setState('状态: ' .. NAMES[controller.animInfoSet.defaultAnimation], 'gold')
    log('playing')
  end)
  log('shown')
  return root
end

return hero
