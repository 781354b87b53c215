#pragma once
#include "CoroutineScheduler.h"
#include "PlayerConfig.h"
#include "Scene.h"
#include "Time.h"

namespace Engine {

// What the core and the facilities see of the running player: its configuration, clock,
// scene and frame-task scheduler, and whether it quits. The frame loop (Player)
// implements it; one context is current at a time, and the static facades (Time,
// Screen, FrameSettings, Application, SystemInfo) read the current one. Main thread
// only, but for RequestQuit.
class PlayerContext {
 public:
  // None while no player exists.
  static PlayerContext* Current();

  virtual PlayerConfig& config() = 0;
  virtual TimeState& time() = 0;
  virtual Scene& scene() = 0;
  virtual CoroutineScheduler& scheduler() = 0;
  // True from the start of the player's quit on.
  virtual bool quitting() const = 0;
  // Ends the run at the end of the frame; any thread.
  virtual void RequestQuit() = 0;

 protected:
  PlayerContext() = default;
  ~PlayerContext() = default;
  PlayerContext(const PlayerContext&) = delete;
  PlayerContext& operator=(const PlayerContext&) = delete;
  static void SetCurrent(PlayerContext* context);
};

}  // namespace Engine
