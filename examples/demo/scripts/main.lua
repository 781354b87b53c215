-- Entry module of the demo game. The framework runs `require 'main'` once the launch
-- update is done and then calls main.Update(dt) every frame, main.LateUpdate() after
-- the frame's updates and main.FixedUpdate() on each fixed step.
main = {}

local game = require 'game.state'
local banner = require 'game.banner'
local screens = require 'game.screens'
local shots = require 'game.shots'

screens.Register('login', require 'game.login')
screens.Register('lobby', require 'game.uidemo')
screens.Register('chat', require 'game.chat')
screens.Register('hero', require 'game.hero')
screens.Register('net', require 'game.net')

local announced = false

function main.Update(dt)
  if not announced then
    -- One line per launch, so the log shows which script version is running.
    announced = true
    print(banner.Text(game))
    screens.Show('login')
  end
  game.Advance(dt)
  screens.Update(dt)
  shots.Update()
end

function main.LateUpdate()
  game.lateFrames = game.lateFrames + 1
end

function main.FixedUpdate()
  game.fixedSteps = game.fixedSteps + 1
end

return main
