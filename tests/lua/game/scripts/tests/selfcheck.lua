-- The runner's own check (run_lua_suite.sh selfcheck): these tests fail on purpose, each
-- in another way, and the script compares what the runner reports.
local t = require('luatest')

t.timeout_ms = 2000

local tests = {}

function tests.a_passing_wait()
  local cb = t.callback()
  cb('early')  -- a call before the wait is kept
  t.eq(t.wait(cb), 'early', 'kept call')
  t.wait_until(function() return true end)
end

function tests.a_value_differs()
  t.eq(1 + 1, 3, 'sum')
end

function tests.an_error_is_raised()
  local missing = nil
  return missing.field
end

function tests.an_answer_never_comes()
  t.wait(t.callback(), 'an answer that never comes')
end

function tests.the_next_test_runs_after_a_time_out()
  t.ok(true)
end

return tests
