/*
 * Owns the scene and its services and drives them frame by frame. Step runs one frame in a fixed
 * order: clocks, polling, Start, FixedUpdate, Update, coroutines, animation, LateUpdate, end of
 * frame. Run calls it in a loop, either paced by the steady clock or with constant deltas, and
 * finishes with Quit, after which Step does nothing. The current player is one process-wide
 * pointer that MakeCurrent mirrors into the services, so they switch together.
 */
#include "Player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "EngineComponentTypes.h"
#include "engine/animation/PlayableGraph.h"
#include "engine/core/Clock.h"
#include "engine/core/LocalWork.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/web/WebRequestManager.h"

namespace Engine {
namespace {
Player* g_current = nullptr;
}  // namespace

Player::Player(PlayerConfig config)
    : config_(std::move(config)),
      graphs_(std::make_unique<PlayableGraphSet>()),
      scene_(std::make_unique<Scene>()),
      web_(std::make_shared<WebRequestManager>()),
      audio_(std::make_unique<AudioSystem>(config_.audio)) {
  RegisterEngineComponentTypes();
  // The former player is kept for the destructor to put back, which works for players destroyed in
  // reverse order of creation. MakeCurrent publishes pointers to the member objects, so it has to
  // follow their construction.
  previous_ = g_current;
  MakeCurrent(this);
  time_.fixedDeltaTime = config_.fixedDeltaTime;
  time_.startTicks = Clock::NowTicks();
  preferences_.Open(config_.preferencesPath);
}

Player::~Player() {
  Quit();
  MakeCurrent(previous_);
}

Player* Player::Current() { return g_current; }

void Player::MakeCurrent(Player* player) {
  g_current = player;
  PlayerContext::SetCurrent(player);
  WebRequestManager::SetCurrent(player ? player->web_.get() : nullptr);
  AudioSystem::SetCurrent(player ? player->audio_.get() : nullptr);
  PlayableGraphSet::SetCurrent(player ? player->graphs_.get() : nullptr);
}

void Player::CallHook(Component& c, void (Component::*hook)(), const char* name) {
  try {
    (c.*hook)();
  } catch (const std::exception& e) {
    Log::Write(LogType::Exception, std::string(name) + ": " + e.what());
  } catch (...) {
    Log::Write(LogType::Exception, std::string(name) + ": unknown exception");
  }
}

namespace {
// A profiler sample of one phase of the frame, open until the next phase or the scope's end.
class Phase {
 public:
  explicit Phase(const char* name) { Profiler::BeginSample(name); }
  ~Phase() { Profiler::EndSample(); }
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;
  void Next(const char* name) {
    Profiler::EndSample();
    Profiler::BeginSample(name);
  }
};
}  // namespace

void Player::Step(float unscaledDelta) {
  if (quitDone_) return;
  unscaledDelta = std::max(0.0f, unscaledDelta);
  time_.frameCount += 1;
  time_.unscaledDeltaTime = unscaledDelta;
  // Only game time is capped and scaled. With a maximum of 0.1 and a scale of 0.5, a frame of 0.4
  // seconds gives a deltaTime of 0.05, while unscaledTime moves on by 0.4.
  time_.deltaTime = std::min(unscaledDelta, time_.maximumDeltaTime) * time_.timeScale;
  time_.unscaledTime += unscaledDelta;
  time_.time += time_.deltaTime;

  Phase frame("Player.Frame");
  // Requests change state only here, so a frame sees each of them the same throughout.
  {
    Phase poll("Player.Poll");
    web_->Poll();
    audio_->Update();
  }

  Phase phase("Player.Start");
  scene_->VisitComponents([this](Component& c) {
    if (!c.started_ && c.isActiveAndEnabled()) {
      // Set before the call, so a Start that throws is not tried again. A component that is
      // disabled now is passed over and can get its Start in a later frame.
      c.started_ = true;
      CallHook(c, &Component::Start, "Start");
    }
  });

  phase.Next("Player.FixedUpdate");
  if (time_.fixedDeltaTime > 0) {
    time_.fixedAccumulator += time_.deltaTime;
    int steps = 0;
    // Caps the catch-up work. With a maximum of 0.25, a step of 0.125 and a time scale of 4, a
    // long frame adds 1.0 but runs only 2 + 1 = 3 steps; the remaining 0.625 is then dropped, so
    // no backlog builds up.
    const int maxSteps = static_cast<int>(time_.maximumDeltaTime / time_.fixedDeltaTime) + 1;
    while (time_.fixedAccumulator >= time_.fixedDeltaTime && steps < maxSteps) {
      time_.fixedAccumulator -= time_.fixedDeltaTime;
      ++steps;
      scene_->VisitComponents([this](Component& c) {
        if (c.started_ && !(c.unusedHooks_ & Component::kFixedUpdateHook) && c.isActiveAndEnabled())
          CallHook(c, &Component::FixedUpdate, "FixedUpdate");
      });
    }
    if (steps == maxSteps) time_.fixedAccumulator = 0;
  }

  phase.Next("Player.Update");
  scene_->VisitComponents([this](Component& c) {
    if (c.started_ && !(c.unusedHooks_ & Component::kUpdateHook) && c.isActiveAndEnabled())
      CallHook(c, &Component::Update, "Update");
  });
  phase.Next("Player.Coroutines");
  scheduler_.RunFramePhase(time_.frameCount, time_.time, RealTime());
  phase.Next("Player.Animation");
  graphs_->EvaluateFrame(time_.deltaTime, time_.unscaledDeltaTime);
  phase.Next("Player.LateUpdate");
  scene_->VisitComponents([this](Component& c) {
    if (c.started_ && !(c.unusedHooks_ & Component::kLateUpdateHook) && c.isActiveAndEnabled())
      CallHook(c, &Component::LateUpdate, "LateUpdate");
  });
  phase.Next("Player.EndOfFrame");
  scheduler_.RunEndOfFramePhase();
  phase.Next("Player.FrameEnd");
  // The fixed point where a fixed-step frame lets its local work end: the next frame
  // takes every result over whether the work took a microsecond or a loaded second.
  if (time_.fixedStep) LocalWork::WaitIdle();
  if (frameEnd_) frameEnd_();
  scene_->Compact();
}

double Player::RealTime() const {
  // With a fixed step, real time is the sum of the frame deltas, so coroutine timing does not
  // depend on how fast the machine runs.
  if (time_.fixedStep) return time_.unscaledTime;
  return static_cast<double>(Clock::NowTicks() - time_.startTicks) / Clock::kTicksPerSecond;
}

int64_t Player::GameClock::NowTicks() {
  return static_cast<int64_t>(std::llround(time_.unscaledTime * static_cast<double>(Clock::kTicksPerSecond)));
}

void Player::SetFixedStep(bool on) {
  if (time_.fixedStep == on) return;
  time_.fixedStep = on;
  audio_->SetClock(on ? &gameClock_ : nullptr);
}

void Player::Quit() {
  if (quitDone_) return;
  quitDone_ = true;
  Player* saved = g_current;
  MakeCurrent(this);
  scene_->VisitComponents([this](Component& c) { CallHook(c, &Component::OnApplicationQuit, "OnApplicationQuit"); });
  scheduler_.StopEverything();
  scene_->DestroyAll();
  // Stopped a second time for anything scheduled while the objects were being destroyed.
  scheduler_.StopEverything();
  web_->Shutdown();
  preferences_.Save();
  MakeCurrent(saved);
}

void Player::RequestQuit() {
  {
    // The lock closes the gap between Run's check of the flag and its wait; without it the
    // notification could fall in between and Run would sleep out the frame interval.
    std::lock_guard lock(wakeMutex_);
    quitRequested_ = true;
  }
  wake_.notify_all();
}

double Player::TargetFrameInterval() const {
  // Counts refreshes at 60 Hz and wins over targetFrameRate: 1 gives 1/60 second, 2 gives 1/30,
  // and 4 or more gives 1/15.
  if (config_.vSyncCount > 0) return std::min(config_.vSyncCount, 4) / 60.0;
  if (config_.targetFrameRate > 0) return 1.0 / config_.targetFrameRate;
  return 1.0 / 30.0;
}

void Player::Run(const RunOptions& options) {
  using clock = std::chrono::steady_clock;
  const bool paced = options.maxFrames < 0;
  SetFixedStep(!paced);
  auto start = clock::now();
  auto last = start;
  int64_t frames = 0;
  while (!quitRequested_ && !(options.stopFlag && options.stopFlag->load())) {
    if (options.maxFrames >= 0 && frames >= options.maxFrames) break;
    auto frameStart = clock::now();
    double elapsed = std::chrono::duration<double>(frameStart - start).count();
    if (options.maxSeconds >= 0 && elapsed >= options.maxSeconds) break;
    float delta = paced ? static_cast<float>(std::chrono::duration<double>(frameStart - last).count())
                        : static_cast<float>(TargetFrameInterval());
    // The first frame has no earlier one to measure from, so its measured delta would be close to
    // zero.
    if (paced && frames == 0) delta = static_cast<float>(TargetFrameInterval());
    last = frameStart;
    Step(delta);
    ++frames;
    if (paced) {
      // Counted from the start of the frame, so the time spent in Step is part of the interval; a
      // frame that overran does not wait.
      auto next = frameStart +
                  std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(TargetFrameInterval()));
      std::unique_lock lock(wakeMutex_);
      wake_.wait_until(lock, next, [this] { return quitRequested_.load(); });
    }
  }
  Quit();
}

}  // namespace Engine
