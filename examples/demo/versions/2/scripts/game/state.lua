-- The demo's whole game state: how long it has run.
local state = {
  contentVersion = 2,
  seconds = 0,
  frames = 0,
  lateFrames = 0,
  fixedSteps = 0,
}

function state.Advance(dt)
  state.seconds = state.seconds + dt
  state.frames = state.frames + 1
end

return state
