-- The line the demo prints when it starts.
local welcome = require 'game.welcome'

local banner = {}

function banner.Text(state)
  return string.format('demo: content version %d, %s', state.contentVersion, welcome.Line())
end

return banner
