-- Small builders for the screens the demo makes from its scripts: panels, labels,
-- buttons and bars on the demo's atlas. Positions are canvas units from the parent's
-- centre; labels take a named size (game.fonts) and a colour (a name of kit.colors or
-- a hex 'rrggbb').
local fonts = require 'game.fonts'
local skin = require 'game.skin'
local kit = {}

kit.colors = {
  text = 'fff6dc',   -- light text on dark panels
  gold = 'ffd866',   -- titles and highlights
  muted = 'bfcaf2',  -- captions
  dark = '2a1e1a',   -- text on light fields
  good = '8ef09a',
  bad = 'ff8a8a',
}

-- A new object NAME below PARENT with a rectangle of W x H at (X, Y).
function kit.Node(parent, name, x, y, w, h)
  local object = Engine.GameObject.Create(name)
  object:SetParent(parent)
  local rect = object:AddComponent('RectTransform')
  rect.anchoredPosition = {x or 0, y or 0}
  rect.sizeDelta = {w or 0, h or 0}
  return object, rect
end

-- A new object NAME covering all of PARENT.
function kit.Fill(parent, name)
  local object, rect = kit.Node(parent, name)
  rect.anchorMin, rect.anchorMax = {0, 0}, {1, 1}
  return object
end

-- A full-screen root below the canvas with the lobby's background.
function kit.Screen(name)
  local root = kit.Fill(Engine.GameObject.Find('Canvas'), name)
  local bg = kit.Fill(root, 'Background')
  bg:AddComponent('Image').raycastTarget = false
  skin.Apply(bg, nil, 'lobby', false, 'UI/Bg/lobby.spriteatlas')
  return root
end

-- A sliced frame of sprite SPRITE (default 'panel').
function kit.Panel(parent, name, x, y, w, h, sprite)
  local object = kit.Node(parent, name, x, y, w, h)
  object:AddComponent('Image').raycastTarget = false
  skin.Apply(object, nil, sprite or 'panel', true)
  return object
end

-- An icon of the atlas.
function kit.Icon(parent, name, sprite, x, y, size)
  local object = kit.Node(parent, name, x, y, size, size)
  object:AddComponent('Image').raycastTarget = false
  skin.Apply(object, nil, sprite)
  return object
end

-- A colour name of kit.colors, or 'rrggbb', as the engine's {r, g, b}.
function kit.Color(color)
  local hex = kit.colors[color] or color
  local function channel(at) return tonumber(hex:sub(at, at + 1), 16) / 255 end
  return {channel(1), channel(3), channel(5)}
end

-- A label; ALIGN is the engine's 0-8 (4: centred, 3: left, 5: right). Answers the
-- object and a function that sets its text.
function kit.Label(parent, name, text, size, x, y, w, h, align, color)
  local object = kit.Node(parent, name, x, y, w, h)
  local label = object:AddComponent('Text')
  fonts.Apply(label, size)
  label.alignment = align or 4
  label.color = kit.Color(color or 'text')
  local function set(value, newColor)
    if newColor then label.color = kit.Color(newColor) end
    label.text = value
  end
  set(text)
  return object, set
end

-- A button with a centred label; ON_CLICK runs when it is tapped.
function kit.Button(parent, name, text, x, y, w, h, onClick, sprite, size)
  local object = kit.Node(parent, name, x, y, w, h)
  object:AddComponent('Image')
  skin.Apply(object, nil, sprite or 'button', true)
  object:AddComponent('Button'):AddClickListener(onClick)
  local label, set = kit.Label(object, 'Label', text, size or 'button', 0, 0, 0, 0, 4)
  local rect = label:GetComponent('RectTransform')
  rect.anchorMin, rect.anchorMax = {0, 0}, {1, 1}
  return object, set
end

-- A horizontal bar: a frame and a fill; answers a function taking 0..1.
function kit.Bar(parent, name, x, y, w, h, fillSprite)
  local frame = kit.Panel(parent, name, x, y, w, h, 'bar')
  local fill = kit.Node(frame, 'Fill', 0, 0, w - 12, h - 12)
  local image = fill:AddComponent('Image')
  image.raycastTarget = false
  skin.Apply(fill, nil, fillSprite or 'tab_on_fill', false)
  image.type = Engine.Image.Type.Filled
  image.fillMethod = Engine.Image.FillMethod.Horizontal
  image.fillAmount = 0
  return function(value) image.fillAmount = math.max(0, math.min(1, value)) end
end

-- A screen with a title and a back button in the top-left corner (ON_BACK runs when
-- it is tapped).
function kit.Page(name, title, onBack)
  local root = kit.Screen(name)
  kit.Button(root, 'Back', '返回', -660, 300, 160, 64, onBack, 'button_blue')
  kit.Label(root, 'Title', title, 'title', 0, 300, 700, 60, 4, 'gold')
  return root
end

return kit
