-- Entry module of the demo game's reduced build: its one screen (game.ondemand) fills
-- in as its content arrives on demand.
main = {}

local game = require 'game.state'
local banner = require 'game.banner'
local ondemand = require 'game.ondemand'
local shots = require 'game.shots'

local announced = false

function main.Update(dt)
  if not announced then
    announced = true
    print(banner.Text(game))
    ondemand.Start()
  end
  ondemand.Update()
  game.Advance(dt)
  shots.Update()
end

function main.LateUpdate()
  game.lateFrames = game.lateFrames + 1
end

function main.FixedUpdate()
  game.fixedSteps = game.fixedSteps + 1
end

return main
