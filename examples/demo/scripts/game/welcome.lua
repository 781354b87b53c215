-- Greeting of the shipped scripts; version 2 replaces it with the news module.
local welcome = {}

function welcome.Line()
  return 'scripts as shipped in the package'
end

return welcome
