#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Clock.h"
#include "engine/core/CoroutineScheduler.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scene.h"

namespace Engine {

class PlayableGraphSet;
class WebRequestManager;

struct PlayerConfig {
  std::string persistentDataPath;  // writable root of the game
  std::string packageContentPath;  // read-only package content (folder or .zip)
  std::string builtinPath;         // built-in resources folder
  std::string preferencesPath;     // file of the preferences store; empty keeps it in memory
  std::string identifier = "com.quon.game";
  std::string version = "1.0.0";
  std::string platform = "Android";
  std::map<std::string, std::string> metaData;  // the application manifest's meta-data values
  std::string deviceModel;                      // empty: the host's (SystemInfo)
  std::string deviceUniqueIdentifier;           // empty: derived from the host's machine id
  int internetReachability = -1;                // a NetworkReachability value; -1: the host's
  int screenWidth = 1920;
  int screenHeight = 1080;
  int vSyncCount = 0;
  int targetFrameRate = -1;
  float fixedDeltaTime = 0.02f;
  AudioConfig audio;  // mix format, mix file and microphone
};

struct TimeState {
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  double time = 0;
  double unscaledTime = 0;
  int64_t frameCount = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  double fixedAccumulator = 0;
  int64_t startTicks = 0;
};

// The player: owns the scene, the frame-task scheduler and the clock state, and runs
// the frame loop. One player is current at a time (the static facades Time, Screen,
// Application read it). Main thread only.
class Player {
 public:
  explicit Player(PlayerConfig config);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  static Player* Current();

  // One frame with the given unscaled delta in seconds: web-request poll, the audio mix
  // and the microphone up to the real-time clock, Start, fixed steps, Update, frame
  // tasks, animation graphs, LateUpdate, end-of-frame tasks.
  void Step(float unscaledDelta);
  // Calls every component's OnApplicationQuit, then destroys the scene and ends the
  // web requests still running (as aborted). Idempotent.
  void Quit();
  bool quitting() const { return quitDone_; }

  // Asked for by Application::Quit, or from another thread (a signal, a deadline): the
  // run loop stops at the frame's end, and a frame-pacing wait in progress ends at once.
  void RequestQuit();
  bool quitRequested() const { return quitRequested_.load(); }

  // Seconds one frame should last under the frame-rate settings (vertical-sync count
  // over a 60 Hz display, else the target rate, else 30 per second). A vertical-sync
  // count outside 0-4 is clamped, as FrameSettings does.
  double TargetFrameInterval() const;

  struct RunOptions {
    int64_t maxFrames = -1;  // stop after this many frames (fixed delta, no pacing)
    double maxSeconds = -1;  // stop after this much real time (paced)
    std::atomic<bool>* stopFlag = nullptr;
  };
  // Runs frames until an option, RequestQuit or the stop flag ends it, then quits.
  void Run(const RunOptions& options);

  // Called at the end of every frame, after the end-of-frame tasks: where a renderer
  // presents or captures the frame. Empty removes it.
  void SetFrameEndListener(std::function<void()> listener) { frameEnd_ = std::move(listener); }

  Scene& scene() { return *scene_; }
  CoroutineScheduler& scheduler() { return scheduler_; }
  TimeState& time() { return time_; }
  PlayerConfig& config() { return config_; }
  Preferences& preferences() { return preferences_; }
  WebRequestManager& web() { return *web_; }
  PlayableGraphSet& graphs() { return *graphs_; }
  AudioSystem& audio() { return *audio_; }

 private:
  void CallHook(Component& c, void (Component::*hook)(), const char* name);

  PlayerConfig config_;
  std::unique_ptr<PlayableGraphSet> graphs_;  // outlives the scene, whose components own graphs
  std::unique_ptr<Scene> scene_;
  CoroutineScheduler scheduler_;
  TimeState time_;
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

// Static views of the current player's clock.
class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static double time();
  static double unscaledTime();
  static double realtimeSinceStartup();
  static int64_t frameCount();
  static float timeScale();
  static void set_timeScale(float value);
  static float fixedDeltaTime();
  static void set_fixedDeltaTime(float value);
};

class Screen {
 public:
  static int width();
  static int height();
  // The host changes the display size (rotation, window resize).
  static void SetResolution(int width, int height);
};

class FrameSettings {
 public:
  static int vSyncCount();
  static void set_vSyncCount(int value);
  static int targetFrameRate();
  static void set_targetFrameRate(int value);
};

class Application {
 public:
  static const std::string& persistentDataPath();
  static const std::string& packageContentPath();
  static const std::string& builtinPath();
  static const std::string& platform();
  static const std::string& version();
  static const std::string& identifier();
  // A meta-data value of the application manifest; none when absent or for an empty key.
  static std::optional<std::string> metaData(const std::string& key);
  static bool isPlaying();
  static void Quit();
  // Headless: records the address and logs it.
  static void OpenURL(const std::string& url);
  static const std::string& lastOpenedUrl();
};

}  // namespace Engine
