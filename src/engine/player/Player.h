#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Clock.h"
#include "engine/core/PlayerContext.h"
#include "engine/core/Preferences.h"

namespace Engine {

class PlayableGraphSet;
class WebRequestManager;

// The frame loop on top of the engine: owns the scene, the frame-task scheduler, the
// clock state and the facilities' per-player systems (web transfers, audio, animation
// graphs), and steps them each frame. One player is current at a time: the core's
// facades and the facilities' systems answer for it. Main thread only.
class Player final : public PlayerContext {
 public:
  explicit Player(PlayerConfig config);
  ~Player();

  static Player* Current();

  // One frame with the given unscaled delta in seconds: web-request poll, the audio mix
  // and the microphone up to the real-time clock, Start, fixed steps, Update, frame
  // tasks, animation graphs, LateUpdate, end-of-frame tasks. In fixed-step mode the
  // frame then waits for the local work in flight (LocalWork), so what it started is
  // taken over at the next frame however long the work took.
  void Step(float unscaledDelta);

  // Fixed-step mode (Run with maxFrames turns it on): real time (Time, WaitForSecondsRealtime,
  // the audio mix, the microphone) follows the frames' unscaled deltas instead of the
  // wall clock, and each frame waits for its local work. Set it before the first frame.
  void SetFixedStep(bool on);
  bool fixedStep() const { return time_.fixedStep; }
  // Calls every component's OnApplicationQuit, then destroys the scene and ends the
  // web requests still running (as aborted). Idempotent.
  void Quit();
  bool quitting() const override { return quitDone_; }

  // Asked for by Application::Quit, or from another thread (a signal, a deadline): the
  // run loop stops at the frame's end, and a frame-pacing wait in progress ends at once.
  void RequestQuit() override;
  bool quitRequested() const { return quitRequested_.load(); }

  // Seconds one frame should last under the frame-rate settings (vertical-sync count
  // over a 60 Hz display, else the target rate, else 30 per second). A vertical-sync
  // count outside 0-4 is clamped, as FrameSettings does.
  double TargetFrameInterval() const;

  struct RunOptions {
    int64_t maxFrames = -1;  // stop after this many frames (fixed-step mode, no pacing)
    double maxSeconds = -1;  // stop after this much real time (paced)
    std::atomic<bool>* stopFlag = nullptr;
  };
  // Runs frames until an option, RequestQuit or the stop flag ends it, then quits.
  void Run(const RunOptions& options);

  // Called at the end of every frame, after the end-of-frame tasks: where a renderer
  // presents or captures the frame. Empty removes it.
  void SetFrameEndListener(std::function<void()> listener) { frameEnd_ = std::move(listener); }

  Scene& scene() override { return *scene_; }
  CoroutineScheduler& scheduler() override { return scheduler_; }
  TimeState& time() override { return time_; }
  PlayerConfig& config() override { return config_; }
  Preferences& preferences() { return preferences_; }
  WebRequestManager& web() { return *web_; }
  PlayableGraphSet& graphs() { return *graphs_; }
  AudioSystem& audio() { return *audio_; }

 private:
  // Makes `player` (none: no player) the one the facades and the facilities answer for.
  static void MakeCurrent(Player* player);
  void CallHook(Component& c, void (Component::*hook)(), const char* name);
  double RealTime() const;

  // Game time as a clock: the audio system's in fixed-step mode.
  class GameClock final : public IClock {
   public:
    explicit GameClock(const TimeState& time) : time_(time) {}
    int64_t NowTicks() override;

   private:
    const TimeState& time_;
  };

  PlayerConfig config_;
  std::unique_ptr<PlayableGraphSet> graphs_;  // outlives the scene, whose components own graphs
  std::unique_ptr<Scene> scene_;
  CoroutineScheduler scheduler_;
  TimeState time_;
  GameClock gameClock_{time_};
  Preferences preferences_;
  std::shared_ptr<WebRequestManager> web_;
  std::unique_ptr<AudioSystem> audio_;
  Player* previous_ = nullptr;
  std::atomic<bool> quitRequested_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool quitDone_ = false;
  std::function<void()> frameEnd_;
};

}  // namespace Engine
