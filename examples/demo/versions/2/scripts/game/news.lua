-- What changed since the shipped scripts.
local news = {}

function news.Headline()
  return 'updated by patch 2'
end

return news
