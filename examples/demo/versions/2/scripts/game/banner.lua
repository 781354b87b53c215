-- The line the demo prints when it starts.
local news = require 'game.news'

local banner = {}

function banner.Text(state)
  return string.format('demo: content version %d, %s', state.contentVersion, news.Headline())
end

return banner
