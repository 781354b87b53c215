-- Entry module of the demo game. The framework runs `require 'main'` once the launch
-- update is done and then calls main.Update(dt) every frame, main.LateUpdate() after
-- the frame's updates and main.FixedUpdate() on each fixed step.
main = {}

local game = require 'game.state'
local banner = require 'game.banner'
local uidemo = require 'game.uidemo'
local shots = require 'game.shots'

local announced = false

function main.Update(dt)
  if not announced then
    -- One line per launch, so the log shows which script version is running.
    announced = true
    print(banner.Text(game))
  end
  game.Advance(dt)
  uidemo.Update(dt)
  shots.Update()
end

function main.LateUpdate()
  game.lateFrames = game.lateFrames + 1
end

function main.FixedUpdate()
  game.fixedSteps = game.fixedSteps + 1
end

return main
