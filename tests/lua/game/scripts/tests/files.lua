-- File operations of the system API, relative to the data folder, as a save game uses them.
local t = require('luatest')
local SysApi = QuonCore.Api.SysApi

local tests = {}

function tests.handles_write_append_and_read_lines()
  t.ok(SysApi.CreateFolder('luatest/save'), 'create folder')
  local f = t.ok(SysApi.CreateText('luatest/save/notes.txt'), 'text handle')
  f:WriteLine('第一行')
  f:Close()
  local a = SysApi.AppendText('luatest/save/notes.txt')
  a:WriteLine('second')
  a:Close()
  local r = SysApi.OpenRead('luatest/save/notes.txt')
  t.eq(r:ReadLine(), '第一行', 'first line')
  t.eq(r:ReadLine(), 'second', 'appended line')
  r:Close()
  t.eq(SysApi.GetFileLength('luatest/save/notes.txt'), #'第一行\nsecond\n', 'length in bytes')
end

function tests.binary_bytes_survive_a_round_trip()
  local bytes = '\0\1\2\255\r\n'
  t.ok(SysApi.CreateFolder('luatest/save'), 'create folder')
  local w = SysApi.CreateBinary('luatest/save/slot.bin')
  w:Write('text')  -- a binary handle takes bytes only
  w:WriteAllByte(bytes)
  w:Close()
  local r = SysApi.OpenBinary('luatest/save/slot.bin')
  t.eq(r:ReadAllByte(), bytes, 'bytes read back')
  r:Close()
end

function tests.copy_move_and_delete()
  t.ok(SysApi.CreateFolder('luatest/tree/a'), 'folder')
  local f = SysApi.CreateText('luatest/tree/a/one.txt')
  f:WriteLine('1')
  f:Close()
  t.ok(SysApi.CopyDirectory('luatest/tree/a', 'luatest/tree/b'), 'copy folder')
  t.ok(SysApi.Exists('luatest/tree/b/one.txt'), 'copied file')
  t.ok(SysApi.Move('luatest/tree/b/one.txt', 'luatest/tree/b/two.txt'), 'move')
  t.ok(not SysApi.Exists('luatest/tree/b/one.txt') and SysApi.Exists('luatest/tree/b/two.txt'), 'moved')
  t.ok(SysApi.Copy('luatest/tree/b/two.txt', 'luatest/tree/c.txt'), 'copy file')
  t.ok(SysApi.Delete('luatest/tree/c.txt') and not SysApi.Exists('luatest/tree/c.txt'), 'delete')
  t.ok(not SysApi.Copy('luatest/tree/none.txt', 'luatest/tree/d.txt'), 'copy of a missing file')
  t.eq(SysApi.GetFileLength('luatest/tree/none.txt'), 0, 'length of a missing file')
end

function tests.asynchronous_text_and_bytes()
  local written = t.callback()
  SysApi.WriteTextAsync('luatest/async/a.txt', 'hello 世界', written)
  local path, ok = t.wait(written, 'the text write')
  t.ok(ok, 'text written')
  t.eq(path:sub(-#'luatest/async/a.txt'), 'luatest/async/a.txt', 'answer names the path')
  local read = t.callback()
  SysApi.ReadTextAsync('luatest/async/a.txt', read)
  local _, text = t.wait(read, 'the text read')
  t.eq(text, 'hello 世界', 'text read back')

  SysApi.WriteAsync('luatest/async/b.bin', '\0\1\2\255', written)
  t.ok(select(2, t.wait(written, 'the bytes write')), 'bytes written')
  SysApi.ReadAsync('luatest/async/b.bin', read)
  local _, data = t.wait(read, 'the bytes read')
  t.eq(data, '\0\1\2\255', 'bytes read back')
  t.eq(SysApi.GetByteArrayLength(data), 4, 'byte array length')

  SysApi.ReadTextAsync('luatest/async/missing.txt', read)
  local _, none = t.wait(read, 'the read of a missing file')
  t.eq(none, nil, 'a missing file reads as nil')
end

function tests.two_writes_answer_each_path()
  local written = t.callback()
  SysApi.WriteTextAsync('luatest/async/x.txt', 'x', written)
  SysApi.WriteTextAsync('luatest/async/y.txt', 'y', written)
  local seen = {}
  for _ = 1, 2 do
    local path, ok = t.wait(written, 'both writes')
    t.ok(ok, 'write of ' .. path)
    seen[path:match('[xy]%.txt$')] = true
  end
  t.ok(seen['x.txt'] and seen['y.txt'], 'both paths answered')
end

function tests.empty_paths_are_refused()
  t.ok(not SysApi.CreateFolder(''), 'folder')
  t.ok(not SysApi.Exists(''), 'exists')
  t.eq(SysApi.OpenRead(''), nil, 'handle')
  t.eq(SysApi.GetFileLength(''), -1, 'length')
end

return tests
