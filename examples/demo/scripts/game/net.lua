-- The network screen: a TCP connection to the game server (`quon serve game`, whose
-- address scripts/demo.sh puts into app.json's meta-data GAME_SERVER as HOST:PORT) and
-- the round trip of a "ping" echoed by it, measured once a second.
local SysApi = QuonCore.Api.SysApi
local Net = QuonCore.Network
local kit = require 'game.kit'
local screens = require 'game.screens'
local shots = require 'game.shots'
local net = {}

local INTERVAL_MS = 1000

local setState, setRtt, setSeen
local client = nil
local connected = false
local sentAt = nil   -- time of the ping in flight
local nextPing = 0
local samples = {}   -- the last round trips, milliseconds

local function log(text) print('net: ' .. text) end

local function describe()
  local best, sum = math.huge, 0
  for _, v in ipairs(samples) do
    best = math.min(best, v)
    sum = sum + v
  end
  return string.format('往返 %d ms', samples[#samples]),
    string.format('最近 %d 次: 平均 %.1f ms, 最快 %d ms', #samples, sum / #samples, best)
end

local function connect()
  local address = SysApi.GetAppMetaData('GAME_SERVER') or ''
  local host, port = address:match('^([^:]+):(%d+)$')
  if host == nil then
    setState('没有游戏服务器 (app.json 未设置 GAME_SERVER)', 'bad')
    log('answer none (no game server configured)')
    shots.Take('net')
    return
  end
  setState('正在连接 ' .. address .. ' …', 'muted')
  local target = Net.ServerAddress.New()
  target:AddIpOrDomain(host)
  target:AddPort(tonumber(port))
  client = Net.TcpClient.New(false)
  client:SetCallback(function(event, data)
    if event == Net.TcpEventType.CONNECT_SUCCESS then
      connected = true
      client:SetNoDelay(true)
      setState('已连接 ' .. address, 'good')
      log('connected to ' .. address)
    elseif event == Net.TcpEventType.ON_MESSAGE then
      if sentAt and data:sub(1, 5) == 'ping ' then
        samples[#samples + 1] = SysApi.GetTimeMS() - sentAt
        if #samples > 10 then table.remove(samples, 1) end
        sentAt = nil
        local now, summary = describe()
        setRtt(now, 'gold')
        setSeen(summary)
        log(string.format('answer rtt %d ms', samples[#samples]))
        shots.Take('net')
      end
    elseif event == Net.TcpEventType.CONNECT_FAIL or event == Net.TcpEventType.ON_DISCONNECT or
      event == Net.TcpEventType.ON_EXCEPTION then
      connected, sentAt = false, nil
      setState('游戏服务器不在 ' .. address .. ' (未连接)', 'bad')
      log('answer none (not connected, event ' .. event .. ')')
      shots.Take('net')
    end
  end)
  client:Connect(target)
end

function net.Build()
  local root = kit.Page('NetScreen', '网络 · 游戏服务器', function() screens.Show('lobby') end)
  local panel = kit.Panel(root, 'Panel', 0, -20, 820, 440)
  kit.Icon(panel, 'Icon', 'signal', 0, 130, 96)
  local _, state = kit.Label(panel, 'State', '', 'body', 0, 50, 760, 44, 4, 'muted')
  local _, rtt = kit.Label(panel, 'Rtt', '往返 -- ms', 'title', 0, -30, 760, 70, 4, 'muted')
  local _, seen = kit.Label(panel, 'Seen', '', 'small', 0, -100, 760, 40, 4, 'muted')
  setState, setRtt, setSeen = state, rtt, seen
  log('shown')
  connect()
  return root
end

function net.Update()
  if not connected or sentAt ~= nil then return end
  local now = SysApi.GetTimeMS()
  if now >= nextPing then
    sentAt, nextPing = now, now + INTERVAL_MS
    client:Send('ping ' .. now)
  end
end

return net
