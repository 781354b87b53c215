-- Event reports to the local event-log server (tests/lua/eventlog_server.py), which
-- checks each form body and token and writes what it decoded into the data folder.
local t = require('luatest')
local SysApi = QuonCore.Api.SysApi
local EventLogMgr = Game.Utils.EventLogMgr

local DIR = 'luatest/eventlog/'

-- What the server decoded from the report of `event`: status line and fields.
local function received(event)
  local path = DIR .. event .. '.txt'
  t.wait_until(function() return SysApi.Exists(path) end, 'the report ' .. event)
  local f = SysApi.OpenRead(path)
  local status = f:ReadLine()
  local fields = {}
  for line in f:ReadToEnd():gmatch('[^\n]+') do
    local key, value = line:match('^([^=]+)=(.*)$')
    fields[key] = value
  end
  f:Close()
  return status, fields
end

local tests = {}

function tests.reports_reach_the_server_with_their_fields()
  local ext = '{"chanel": "c1", "server": "s1&test=1=x", "test": 1, "review": "0"}'
  EventLogMgr.Inst:EmitEvent('luatest_login', ext)
  EventLogMgr.Inst:EmitEvent('luatest_plain', nil)
  local status, login = received('luatest_login')
  t.eq(status, 'ok', 'the server accepted the report')
  t.eq(login.event_id, 'luatest_login', 'event')
  t.eq(login.channel, 'c1', 'channel')
  -- An "&" or "=" in a value does not forge a field.
  t.eq(login.server, 's1&test=1=x', 'server')
  t.eq(login.test, '1', 'test')
  t.eq(login.review, '0', 'review')
  t.eq(login.other, ext, 'the extra information as given')
  t.eq(login.bundle_name, 'com.quon.luatest', 'application')
  t.eq(login.app_version, '1.0.0', 'version')
  t.ok(#login.udid > 0, 'a device identifier')

  local status2, plain = received('luatest_plain')
  t.eq(status2, 'ok', 'the report without extra information')
  t.eq(plain.other, nil, 'no extra field')
  t.eq(plain.channel, '', 'default channel')
  t.eq(plain.test, '0', 'default test')
  t.eq(plain.udid, login.udid, 'the same device identifier')
  t.eq(plain.tid, login.tid, 'the same session')
  -- The device identifier is kept for the next launch.
  local config = SysApi.OpenRead('EventLogConfig.json')
  t.ok(config, 'EventLogConfig.json in the data folder')
  t.ok(config:ReadToEnd():find('"udid":"' .. login.udid .. '"', 1, true), 'holds the identifier')
  config:Close()
end

-- The server refuses it: the client logs the failure with the server's message.
function tests.a_refused_report_is_logged()
  local errors = t.callback()
  SysApi.SetErrorLogHandler(errors)
  EventLogMgr.Inst:EmitEvent('luatest_refused', '')
  t.eq(received('luatest_refused'), 'ok', 'the report itself was sound')
  local message = t.wait(errors, 'the logged failure')
  SysApi.SetErrorLogHandler(nil)
  t.ok(message:find('EventLogMgr PostToServer Failed', 1, true), 'failure logged: ' .. message)
  t.ok(message:find('event_id=luatest_refused&', 1, true), 'with the body')
  t.ok(message:find('msg->refused by the test server', 1, true), "with the server's message")
end

return tests
