-- The reduced build's screen: the package ships only the bundles the launch needs, so
-- the screen starts in plain colours and its art (the atlas and background of
-- common.bundle) and the login template (ui.bundle) arrive from the content server when
-- the script loads them; the idle download then fetches the rest. A bar shows the
-- content's download progress, a list what has arrived.
local Updates = QuonCore.Resource.AssetBundleUpdateMgr
local kit = require 'game.kit'
local skin = require 'game.skin'
local shots = require 'game.shots'
local ondemand = {}

local LOGIN = 'UI/Login.prefab'
-- What the screen loads on demand, in the order it asks.
local WANTED = {'UI/Bg/lobby.spriteatlas', 'UI/Atlas/demo.spriteatlas', LOGIN}

local root, panel, frame, fill, background
local setStatus, setPercent
local lines = {}   -- setters of the list of loads
local arrived = {} -- path -> true once loaded
local count = 0
local dressed, reported = false, false

-- A plain-coloured image on OBJECT (the look before the art has arrived).
local function paint(object, color)
  local image = object:AddComponent('Image')
  image.color = color
  image.raycastTarget = false
  return object, image
end

local function plain(parent, name, x, y, w, h, color)
  return paint(kit.Node(parent, name, x, y, w, h), color)
end

-- The art has arrived: the screen takes the look of the full build.
local function dress()
  dressed = true
  skin.Apply(background, nil, 'lobby', false, 'UI/Bg/lobby.spriteatlas')
  skin.Apply(panel, nil, 'panel', true)
  skin.Apply(frame, nil, 'bar', true)
  local image = fill:GetComponent('Image')
  image.sprite = skin.Sprite('tab_on_fill')
  image.color = {1, 1, 1, 1}
  kit.Icon(panel, 'Icon', 'gem', 0, 188, 64)
  print('demo: on-demand art applied')
end

local function onLoaded(path, ok, error)
  arrived[path] = ok
  count = count + 1
  if path == LOGIN then
    print(string.format('demo: %s loaded on demand: %s (%s)', path, tostring(ok), error))
  else
    print(string.format('demo: %s loaded on demand: %s', path, tostring(ok)))
  end
  for i, wanted in ipairs(WANTED) do
    if wanted == path then lines[i](string.format('%s  %s', ok and '已到达' or '失败', path), ok and 'good' or 'bad') end
  end
  if not dressed and arrived[WANTED[1]] and arrived[WANTED[2]] then dress() end
end

function ondemand.Start()
  root = kit.Fill(Engine.GameObject.Find('Canvas'), 'OnDemandScreen')
  background = paint(kit.Fill(root, 'Background'), {0.13, 0.16, 0.32, 1})
  kit.Label(root, 'Title', '精简包 · 按需下载', 'title', 0, 300, 700, 60, 4, 'gold')
  panel = plain(root, 'Panel', 0, -20, 900, 500, {0.1, 0.12, 0.2, 1})
  local _, status = kit.Label(panel, 'Status', '正在下载内容…', 'body', 0, 110, 820, 44, 4, 'muted')
  setStatus = status
  frame = plain(panel, 'Bar', -40, 50, 700, 44, {0.05, 0.06, 0.12, 1})
  local fillImage
  fill, fillImage = plain(frame, 'Fill', 0, 0, 688, 32, {1, 0.75, 0.3, 1})
  fillImage.type = Engine.Image.Type.Filled
  fillImage.fillMethod = Engine.Image.FillMethod.Horizontal
  fillImage.fillAmount = 0
  local _, percent = kit.Label(panel, 'Percent', '0%', 'button', 380, 50, 100, 44, 3, 'gold')
  setPercent = percent
  for i, path in ipairs(WANTED) do
    local _, set = kit.Label(panel, 'Load' .. i, '等待  ' .. path, 'body', 0, -30 - i * 50, 760, 40, 3, 'muted')
    lines[i] = set
  end
  GameLoading.Hide()
  print('demo: reduced build, loading ' .. LOGIN .. ' on demand')
  for _, path in ipairs(WANTED) do ResHelper.ResLoadAsync(path, onLoaded) end
end

function ondemand.Update()
  if root == nil then return end
  local progress = Updates.GetDownLoadProgress()
  fill:GetComponent('Image').fillAmount = progress
  setPercent(string.format('%d%%', math.floor(progress * 100 + 0.5)))
  if count == #WANTED and not reported and progress >= 1 then
    reported = true
    setStatus('内容已全部到达', 'good')
    print('demo: idle download complete, content progress 1')
    shots.Take('ondemand')
  elseif not reported then
    setStatus(string.format('正在下载内容…  %d / %d 项已到达', count, #WANTED), 'muted')
  end
end

return ondemand
