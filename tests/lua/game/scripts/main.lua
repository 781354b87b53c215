-- The Lua test game: runs the test modules its build names in app.json's meta-data
-- "LUATEST_MODULES" (comma-separated `require` names) with the runner of luatest.lua.
local luatest = require('luatest')

main = {}

-- Every test module; a build runs those of its list (tests/lua/run_lua_suite.sh).
--   tests.files      file operations of the system API
--   tests.resource   loads, asynchronous answers and their routing, atlases and sprites
--   tests.language   language switch, collections, texts, a template's text collections
--   tests.hud        HUD pools
--   tests.click      a click passed through an overlay (driven by tests/lua/game/input.txt)
--   tests.arguments  wrong arguments raise errors; engine objects and null
--   tests.fetch      reduced build: loads of bundles that are not shipped
--   tests.eventlog   event reports to a local server
--   tests.physics    ray casts over colliders (physics and engine-component APIs)
local modules = QuonCore.Api.SysApi.GetAppMetaData('LUATEST_MODULES') or ''
for name in modules:gmatch('[^,%s]+') do luatest.add(name) end

function main.Update() luatest.update() end

print('luatest: loaded ' .. modules)
