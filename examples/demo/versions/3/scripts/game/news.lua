-- What changed since the shipped scripts.
local news = {}

function news.Headline()
  return 'updated by patches 2 and 3 (new start-button text)'
end

return news
