-- The demo's screens, one shown at a time. A screen module has Build() (answers its
-- root object, made once), and optionally Enter() each time it shows, Leave() each
-- time another takes its place and Update(dt) while it shows.
local screens = {}

local modules = {} -- name -> module
local roots = {}   -- name -> root object
local current = nil

function screens.Register(name, module) modules[name] = module end

function screens.Current() return current end

-- Shows screen NAME in place of the current one.
function screens.Show(name)
  local module = modules[name]
  if module == nil then error('screens: no screen ' .. tostring(name), 2) end
  if current ~= nil then
    roots[current]:SetActive(false)
    if modules[current].Leave then modules[current].Leave() end
  end
  if roots[name] == nil then
    roots[name] = module.Build()
  else
    roots[name]:SetActive(true)
  end
  current = name
  if module.Enter then module.Enter() end
  print('screens: ' .. name)
end

function screens.Update(dt)
  local module = current and modules[current]
  if module and module.Update then module.Update(dt) end
end

return screens
