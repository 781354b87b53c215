#include "Player.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "engine/animation/PlayableGraph.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequestManager.h"

namespace Engine {
namespace {
Player* g_current = nullptr;
std::string g_lastUrl;
const std::string kEmpty;
}  // namespace

Player::Player(PlayerConfig config)
    : config_(std::move(config)),
      graphs_(std::make_unique<PlayableGraphSet>()),
      scene_(std::make_unique<Scene>()),
      web_(std::make_shared<WebRequestManager>()) {
  previous_ = g_current;
  g_current = this;
  time_.fixedDeltaTime = config_.fixedDeltaTime;
  time_.startTicks = Clock::NowTicks();
  audio_ = std::make_unique<AudioSystem>(config_.audio);
  preferences_.Open(config_.preferencesPath);
}

Player::~Player() {
  Quit();
  g_current = previous_;
}

Player* Player::Current() { return g_current; }

void Player::CallHook(Component& c, void (Component::*hook)(), const char* name) {
  try {
    (c.*hook)();
  } catch (const std::exception& e) {
    Log::Write(LogType::Exception, std::string(name) + ": " + e.what());
  } catch (...) {
    Log::Write(LogType::Exception, std::string(name) + ": unknown exception");
  }
}

void Player::Step(float unscaledDelta) {
  if (quitDone_) return;
  unscaledDelta = std::max(0.0f, unscaledDelta);
  time_.frameCount += 1;
  time_.unscaledDeltaTime = unscaledDelta;
  time_.deltaTime = std::min(unscaledDelta, time_.maximumDeltaTime) * time_.timeScale;
  time_.unscaledTime += unscaledDelta;
  time_.time += time_.deltaTime;

  // Requests change state only here, so a frame sees each of them the same throughout.
  web_->Poll();
  audio_->Update();

  scene_->VisitComponents([this](Component& c) {
    if (!c.started_ && c.isActiveAndEnabled()) {
      c.started_ = true;
      CallHook(c, &Component::Start, "Start");
    }
  });

  if (time_.fixedDeltaTime > 0) {
    time_.fixedAccumulator += time_.deltaTime;
    int steps = 0;
    const int maxSteps = static_cast<int>(time_.maximumDeltaTime / time_.fixedDeltaTime) + 1;
    while (time_.fixedAccumulator >= time_.fixedDeltaTime && steps < maxSteps) {
      time_.fixedAccumulator -= time_.fixedDeltaTime;
      ++steps;
      scene_->VisitComponents([this](Component& c) {
        if (c.started_ && c.isActiveAndEnabled()) CallHook(c, &Component::FixedUpdate, "FixedUpdate");
      });
    }
    if (steps == maxSteps) time_.fixedAccumulator = 0;
  }

  scene_->VisitComponents([this](Component& c) {
    if (c.started_ && c.isActiveAndEnabled()) CallHook(c, &Component::Update, "Update");
  });
  double realTime = static_cast<double>(Clock::NowTicks() - time_.startTicks) / Clock::kTicksPerSecond;
  scheduler_.RunFramePhase(time_.frameCount, time_.time, realTime);
  graphs_->EvaluateFrame(time_.deltaTime, time_.unscaledDeltaTime);
  scene_->VisitComponents([this](Component& c) {
    if (c.started_ && c.isActiveAndEnabled()) CallHook(c, &Component::LateUpdate, "LateUpdate");
  });
  scheduler_.RunEndOfFramePhase();
  if (frameEnd_) frameEnd_();
  scene_->Compact();
}

void Player::Quit() {
  if (quitDone_) return;
  quitDone_ = true;
  Player* saved = g_current;
  g_current = this;
  scene_->VisitComponents([this](Component& c) { CallHook(c, &Component::OnApplicationQuit, "OnApplicationQuit"); });
  scheduler_.StopEverything();
  scene_->DestroyAll();
  scheduler_.StopEverything();
  web_->Shutdown();
  preferences_.Save();
  g_current = saved;
}

void Player::RequestQuit() {
  {
    std::lock_guard lock(wakeMutex_);
    quitRequested_ = true;
  }
  wake_.notify_all();
}

double Player::TargetFrameInterval() const {
  if (config_.vSyncCount > 0) return std::min(config_.vSyncCount, 4) / 60.0;
  if (config_.targetFrameRate > 0) return 1.0 / config_.targetFrameRate;
  return 1.0 / 30.0;
}

void Player::Run(const RunOptions& options) {
  using clock = std::chrono::steady_clock;
  const bool paced = options.maxFrames < 0;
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
    if (paced && frames == 0) delta = static_cast<float>(TargetFrameInterval());
    last = frameStart;
    Step(delta);
    ++frames;
    if (paced) {
      auto next = frameStart +
                  std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(TargetFrameInterval()));
      std::unique_lock lock(wakeMutex_);
      wake_.wait_until(lock, next, [this] { return quitRequested_.load(); });
    }
  }
  Quit();
}

// --- static facades --------------------------------------------------------

static TimeState& T() {
  static TimeState fallback;
  return g_current ? g_current->time() : fallback;
}

float Time::deltaTime() { return T().deltaTime; }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime; }
double Time::time() { return T().time; }
double Time::unscaledTime() { return T().unscaledTime; }
double Time::realtimeSinceStartup() {
  return static_cast<double>(Clock::NowTicks() - T().startTicks) / Clock::kTicksPerSecond;
}
int64_t Time::frameCount() { return T().frameCount; }
float Time::timeScale() { return T().timeScale; }
void Time::set_timeScale(float value) { T().timeScale = std::max(0.0f, value); }
float Time::fixedDeltaTime() { return T().fixedDeltaTime; }
void Time::set_fixedDeltaTime(float value) { T().fixedDeltaTime = value; }

int Screen::width() { return g_current ? g_current->config().screenWidth : 0; }
int Screen::height() { return g_current ? g_current->config().screenHeight : 0; }
void Screen::SetResolution(int width, int height) {
  if (!g_current) return;
  g_current->config().screenWidth = width;
  g_current->config().screenHeight = height;
}

int FrameSettings::vSyncCount() { return g_current ? g_current->config().vSyncCount : 0; }
void FrameSettings::set_vSyncCount(int value) {
  if (g_current) g_current->config().vSyncCount = std::clamp(value, 0, 4);
}
int FrameSettings::targetFrameRate() { return g_current ? g_current->config().targetFrameRate : -1; }
void FrameSettings::set_targetFrameRate(int value) {
  if (g_current) g_current->config().targetFrameRate = value;
}

const std::string& Application::persistentDataPath() {
  return g_current ? g_current->config().persistentDataPath : kEmpty;
}
const std::string& Application::packageContentPath() {
  return g_current ? g_current->config().packageContentPath : kEmpty;
}
const std::string& Application::builtinPath() { return g_current ? g_current->config().builtinPath : kEmpty; }
const std::string& Application::platform() { return g_current ? g_current->config().platform : kEmpty; }
const std::string& Application::version() { return g_current ? g_current->config().version : kEmpty; }
const std::string& Application::identifier() { return g_current ? g_current->config().identifier : kEmpty; }
std::optional<std::string> Application::metaData(const std::string& key) {
  if (!g_current || key.empty()) return std::nullopt;
  const auto& values = g_current->config().metaData;
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}
bool Application::isPlaying() { return g_current && !g_current->quitting(); }
void Application::Quit() {
  if (g_current) g_current->RequestQuit();
}
void Application::OpenURL(const std::string& url) {
  g_lastUrl = url;
  Log::Info("Application.OpenURL " + url);
}
const std::string& Application::lastOpenedUrl() { return g_lastUrl; }

}  // namespace Engine
