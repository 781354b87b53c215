-- A small test runner for game scripts, run headless by `quon run --until "luatest: done"`.
--
-- A test file is a module returning a table of named test functions; they run one at a
-- time in name order, each in a coroutine of its own, so a test can wait for the
-- answers of asynchronous calls:
--
--   local t = require('luatest')
--   local tests = {}
--   function tests.load_twice()
--     local answer = t.callback()          -- hand `answer` to the API as its callback
--     ResourceApi.SetLoadCallback(answer)
--     ResourceApi.LoadAsync('UI/Login.prefab')
--     local path, code = t.wait(answer)    -- the arguments of its next call
--     t.eq(code, LoadErrorCode.None, 'load of ' .. path)
--   end
--   return tests
--
-- t.wait(cb) returns the arguments of the next call of cb not yet waited for (calls made
-- before the wait are kept in order; the test resumes inside the call, as a game's code
-- runs in its callbacks); t.wait_until(fn, what) waits for fn() to be true, checked once
-- a frame. A test still waiting t.timeout_ms after its start fails. Checks: t.ok, t.eq,
-- t.raises, t.fail; a failed check names the test file's line. Each test logs
-- "luatest: ok NAME" or "luatest: FAIL NAME: WHERE: WHY", and the run ends with
-- "luatest: result: P passed, F failed" and "luatest: done".
--
-- main.lua: luatest.add('tests.files') for each module, and luatest.update() in main.Update.
local luatest = { timeout_ms = 20000 }

local now_ms = QuonCore.Api.SysApi.GetTimeMS

local queue = {}    -- { name = "file.test", fn = function }
local index = 0
local current       -- the running test: { name, co, waiting, deadline, failure }
local passed, failed = 0, 0
local finished = false

local function log(text) print('luatest: ' .. text) end

local function show(v)
  if type(v) == 'string' then return string.format('%q', v) end
  return tostring(v)
end

-- A failed check: the message carries the line of the test file that made the check.
local Failure = {}
local function fail(why, level)
  local info = debug.getinfo(level + 1, 'Sl')
  local where = '?'
  if info then
    where = info.short_src .. ':' .. info.currentline  -- chunks are named by their file
  end
  error(setmetatable({ where = where, why = why }, Failure), 0)
end

function luatest.ok(value, what)
  if not value then fail((what or 'check') .. ': expected a true value, got ' .. show(value), 2) end
  return value
end

function luatest.eq(actual, expected, what)
  if actual ~= expected then
    fail((what or 'value') .. ': expected ' .. show(expected) .. ', got ' .. show(actual), 2)
  end
  return actual
end

-- fn() must raise; returns the error text (do not rely on its exact words).
function luatest.raises(fn, what)
  local ok, err = pcall(fn)
  if ok then fail((what or 'call') .. ': expected an error, none was raised', 2) end
  return tostring(err)
end

function luatest.fail(why) fail(why, 2) end

local function resume(test, ...)
  local ok, err = coroutine.resume(test.co, ...)
  if not ok then
    test.failure = getmetatable(err) == Failure and (err.where .. ': ' .. err.why)
                   or debug.traceback(test.co, tostring(err))
  end
end

-- A function to hand to an API as its callback; t.wait(cb) takes its calls in order.
local pending = setmetatable({}, { __mode = 'k' })  -- callback -> { calls, owner }

function luatest.callback()
  local state = { calls = {}, owner = current }
  local function cb(...)
    table.insert(state.calls, table.pack(...))
    local test = state.owner
    -- Only the test that made the callback is resumed, and only while it waits on it.
    if test == current and test.waiting == cb and coroutine.status(test.co) == 'suspended' then
      test.waiting = nil
      resume(test)
    end
  end
  pending[cb] = state
  return cb
end

-- How many calls of cb have not been waited for yet.
function luatest.count(cb) return #pending[cb].calls end

function luatest.wait(cb, what)
  local calls = pending[cb].calls
  while #calls == 0 do
    current.waiting = cb
    current.what = what or 'a callback'
    coroutine.yield()
  end
  local args = table.remove(calls, 1)
  return table.unpack(args, 1, args.n)
end

function luatest.wait_until(fn, what)
  while not fn() do
    current.waiting = 'frame'
    current.what = what or 'a condition'
    coroutine.yield()
  end
end

-- Adds every test of a module (`require` name) in name order.
function luatest.add(module)
  local tests = require(module)
  local names = {}
  for name in pairs(tests) do names[#names + 1] = name end
  table.sort(names)
  for _, name in ipairs(names) do
    queue[#queue + 1] = { name = module .. '.' .. name, fn = tests[name] }
  end
end

local function finish(test)
  if test.failure then
    failed = failed + 1
    log('FAIL ' .. test.name .. ': ' .. test.failure)
  else
    passed = passed + 1
    log('ok ' .. test.name)
  end
  current = nil
end

local function start_next()
  index = index + 1
  local entry = queue[index]
  if not entry then
    finished = true
    log(string.format('result: %d passed, %d failed', passed, failed))
    log('done')
    return
  end
  current = { name = entry.name, deadline = now_ms() + luatest.timeout_ms }
  current.co = coroutine.create(entry.fn)
  resume(current)
end

-- Call once a frame (main.Update): starts the next test, wakes frame waits, times out.
function luatest.update()
  if finished then return end
  if current and coroutine.status(current.co) == 'suspended' and not current.failure then
    if now_ms() > current.deadline then
      current.failure = 'timed out waiting for ' .. current.what
    elseif current.waiting == 'frame' then
      current.waiting = nil
      resume(current)
    end
  end
  if current and (current.failure or coroutine.status(current.co) == 'dead') then finish(current) end
  if not current then start_next() end
end

return luatest
