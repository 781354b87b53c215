-- Sprites of the demo's atlases (drawn by scripts/demo_art.py at build time) put on the
-- images of a screen: frames are sliced so that their corners keep their size.
local ResourceApi = QuonCore.Api.ResourceApi
local skin = {}

local atlases = {}

local function atlas(path)
  if atlases[path] == nil then
    local code, loaded = ResourceApi.Load(path)
    if loaded == nil then
      print(string.format('skin: atlas %s not loaded (error %s)', path, tostring(code)))
      loaded = false
    end
    atlases[path] = loaded
  end
  return atlases[path] or nil
end

-- The sprite NAME of the demo's atlas, or of ATLAS_PATH.
function skin.Sprite(name, atlasPath)
  local a = atlas(atlasPath or 'UI/Atlas/demo.spriteatlas')
  return a and a:GetSprite(name)
end

-- Puts sprite NAME on the Image of OBJECT (a child PATH of it when given); frames
-- (sliced = true) stretch between their borders. The image's colour (the look of
-- content built without the art) gives way to the sprite's own.
function skin.Apply(object, path, name, sliced, atlasPath)
  local target = path and object:FindChild(path) or object
  if target == nil then
    print('skin: no object ' .. tostring(path))
    return
  end
  local image = target:GetComponent('Image')
  local sprite = skin.Sprite(name, atlasPath)
  if image == nil or sprite == nil then
    print(string.format('skin: %s gets no sprite %s', tostring(path), name))
    return
  end
  image.sprite = sprite
  image.color = {1, 1, 1, 1}
  image.type = sliced and Engine.Image.Type.Sliced or Engine.Image.Type.Simple
end

-- A table of {path, sprite name, sliced} applied below OBJECT.
function skin.ApplyAll(object, entries)
  for _, e in ipairs(entries) do skin.Apply(object, e[1], e[2], e[3]) end
end

return skin
