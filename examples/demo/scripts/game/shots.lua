-- One picture of each of the demo's screens, written once the screen has been laid out
-- and drawn: frames/SCREEN.png in the data folder (scripts/demo.sh collects them into
-- build/demo/frames/).
local SysApi = QuonCore.Api.SysApi
local shots = {}

local pending = {} -- screen name -> frames still to wait
local taken = {}

-- Asks for a picture of SCREEN a couple of frames from now (its layout and first draw);
-- asking again before then, or after, changes nothing.
function shots.Take(screen)
  if taken[screen] == nil and pending[screen] == nil then pending[screen] = 2 end
end

function shots.Update()
  for screen, frames in pairs(pending) do
    if frames > 0 then
      pending[screen] = frames - 1
    else
      pending[screen] = nil
      taken[screen] = true
      local path = 'frames/' .. screen .. '.png'
      if SysApi.CaptureScreenshot(path) then print('shots: ' .. path) end
    end
  end
end

return shots
