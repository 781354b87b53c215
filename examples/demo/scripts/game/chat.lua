-- The chat screen: a voice message recorded from the microphone (quon run --mic gives
-- it a WAV file or a tone), saved as AMR and played back. The level meter follows the
-- microphone while recording and the recording's own levels at the playing position
-- during playback.
local Audio = QuonCore.Api.AudioApi
local E = QuonCore.Audio.AudioOperError
local R = QuonCore.Audio.AudioPlayResult
local kit = require 'game.kit'
local screens = require 'game.screens'
local shots = require 'game.shots'
local chat = {}

local MAX_SECONDS = 10
local RATE = 8000

local setMeter, setStatus, setRecord, setMessage
local recording = false
local recordTime = 0
local levels = {} -- the recording's levels: {time, level} per frame, in time order
local saved = nil -- path of the AMR file
local player = nil
local playing = false

local function log(text) print('chat: ' .. text) end

local function toggleRecord()
  if playing then return end
  if not recording then
    local code = Audio.StartRecord(MAX_SECONDS, RATE)
    if code ~= E.None then
      setStatus('无法录音 (' .. tostring(code) .. ')', 'bad')
      log('record refused ' .. tostring(code))
      return
    end
    recording, recordTime, levels, saved = true, 0, {}, nil
    setRecord('停止录音')
    setStatus('录音中…', 'gold')
    log('recording')
    return
  end
  recording = false
  setRecord('按下录音')
  local code = Audio.EndRecord()
  -- A recording judged silent is kept all the same (its check looks at every 100th
  -- sample only, so a steady tone can pass for silence): it is saved like any other.
  if code == E.ZeroVoice then
    log('recording judged silent')
  elseif code ~= E.None then
    setStatus('录音失败 (' .. tostring(code) .. ')', 'bad')
    log('record failed ' .. tostring(code))
    return
  end
  setStatus('保存为 AMR…', 'muted')
  Audio.SaveRecord(1, function(path, ok)
    if not ok then
      setStatus('保存失败', 'bad')
      log('save failed')
      return
    end
    saved = path
    setMessage(string.format('语音消息  %.1f 秒  (AMR)', recordTime), 'text')
    setStatus('已保存: ' .. path:match('[^/]*$'), 'good')
    local peak = 0
    for _, v in ipairs(levels) do peak = math.max(peak, v[2]) end
    log(string.format('saved %s (%.1f s, peak level %.2f)', path:match('[^/]*$'), recordTime, peak))
  end)
end

local function play()
  if saved == nil or recording then return end
  player = player or Audio.CreateAudioPlayer()
  player:Play(saved, false, function(result)
    if result == R.Start then
      playing = true
      setStatus(string.format('播放中  %.1f 秒', player:GetAudioLength()), 'gold')
      log(string.format('playback start %.1f s', player:GetAudioLength()))
    elseif result == R.End then
      playing = false
      setMeter(0)
      setStatus('播放完毕', 'good')
      log('playback end')
    else
      playing = false
      setStatus('无法播放 (' .. tostring(result) .. ')', 'bad')
      log('playback failed ' .. tostring(result))
    end
  end)
end

function chat.Build()
  local root = kit.Page('ChatScreen', '聊天 · 语音消息', function() screens.Show('lobby') end)
  local panel = kit.Panel(root, 'Panel', 0, -20, 900, 520)
  local bubble = kit.Panel(panel, 'Message', -120, 160, 560, 80, 'row')
  kit.Icon(bubble, 'Icon', 'chat', -240, 0, 56)
  local _, message = kit.Label(bubble, 'Text', '还没有语音消息', 'body', 30, 0, 460, 60, 3, 'muted')
  setMessage = message
  kit.Label(panel, 'MeterLabel', '音量', 'small', -380, 50, 80, 40, 3, 'muted')
  setMeter = kit.Bar(panel, 'Meter', 40, 50, 720, 44)
  local _, status = kit.Label(panel, 'Status', '按下录音, 说一句话', 'body', 0, -40, 820, 44, 4, 'muted')
  setStatus = status
  local recordButton, record = kit.Button(panel, 'Record', '按下录音', -170, -160, 280, 84, toggleRecord, 'button', 'heading')
  setRecord = record
  kit.Icon(recordButton, 'Icon', 'mic', -104, 0, 48)
  local playButton = kit.Button(panel, 'Play', '播放', 170, -160, 280, 84, play, 'button_blue', 'heading')
  kit.Icon(playButton, 'Icon', 'play', -104, 0, 44)
  log('shown')
  return root
end

function chat.Update(dt)
  if recording then
    recordTime = recordTime + dt
    local level = Audio.GetRecordVolumn(RATE // 20) -- the last 50 ms
    setMeter(level)
    levels[#levels + 1] = {recordTime, level}
    setStatus(string.format('录音中  %.1f 秒', recordTime), 'gold')
  elseif playing and player then
    -- The level recorded last at or before the playing position.
    local at, level = player:GetPlayTime(), 0
    for _, v in ipairs(levels) do
      if v[1] > at then break end
      level = v[2]
    end
    setMeter(level)
    if level > 0.3 then shots.Take('chat') end
  end
end

return chat
