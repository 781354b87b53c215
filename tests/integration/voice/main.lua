-- Voice fixture: records three seconds from the microphone, saves the recording as AMR
-- and as MP3, then plays the AMR file back through a pooled player until its end.
local Api = QuonCore.Api.AudioApi
local E = QuonCore.Audio.AudioOperError
local R = QuonCore.Audio.AudioPlayResult

main = {}
local state = { phase = "start", t = 0, saved = 0 }

local function saved(kind)
  return function(path, ok)
    print("voice: saved " .. kind .. " " .. tostring(ok) .. " " .. path)
    state[kind] = path
    state.saved = state.saved + 1
  end
end

function main.Update(dt)
  state.t = state.t + dt
  if state.phase == "start" then
    print("voice: start record " .. Api.StartRecord(5, 8000))
    state.phase, state.t = "recording", 0
  elseif state.phase == "recording" and state.t >= 3 then
    local result = Api.EndRecord()
    print("voice: end record " .. result)
    assert(result == E.None, "the recording failed")
    assert(Api.SaveRecord(1, saved("amr")) == E.None)
    assert(Api.SaveRecord(2, saved("mp3")) == E.None)
    state.phase = "saving"
  elseif state.phase == "saving" and state.saved == 2 then
    state.phase = "playing"
    local player = Api.CreateAudioPlayer()
    player:Play(state.amr, false, function(result)
      if result == R.Start then
        print(string.format("voice: playback start %.2f s", player:GetAudioLength()))
      elseif result == R.End then
        print(string.format("voice: playback end at %.2f s", player:GetPlayTime()))
      else
        print("voice: playback failed " .. result)
      end
    end)
  end
end

function main.LateUpdate() end
function main.FixedUpdate() end
print("voice: fixture loaded")
