-- The demo's type scale: every label takes its size by name from here, so one edit
-- changes a size everywhere. Sizes are canvas units (the canvas is 1280x720 scaled to
-- the screen's height).
local fonts = {}

fonts.sizes = {
  title = 40,   -- screen titles
  heading = 30, -- panel headings, big buttons
  button = 26,  -- buttons, tabs, counters
  body = 24,    -- text blocks, list rows
  small = 20,   -- captions, icon labels
}

-- The size called NAME; an unknown name is a mistake in the caller.
function fonts.Size(name)
  local size = fonts.sizes[name]
  if size == nil then error('fonts: no size named ' .. tostring(name), 2) end
  return size
end

-- Gives the label TEXT (an Engine.Text) the size NAME.
function fonts.Apply(text, name)
  text.fontSize = fonts.Size(name)
end

-- Sizes the labels below OBJECT: a table of {child path, size name}.
function fonts.ApplyAll(object, entries)
  for _, e in ipairs(entries) do
    local child = object:FindChild(e[1])
    local text = child and child:GetComponent('Text')
    if text == nil then error('fonts: no label ' .. e[1], 2) end
    fonts.Apply(text, e[2])
  end
end

return fonts
