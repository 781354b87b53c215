// Cost of a frame.
//
// The demo's frame: the demo game (examples/demo, run as a development folder: no
// content server) booted in this process as `quon run` boots it, stepped until its lobby
// screen is shown, then timed over blocks of frames. Each block times every
// Player::Step and, inside it, the scripts' own work (main.Update, main.LateUpdate,
// main.FixedUpdate, timed around the calls GameMain makes); the framework's cost of the
// frame is the rest. Printed per block, then the median, min and max over the blocks.
//
// The idle frame (Google Benchmark): Player::Step with the framework booted (the
// CoroutineMgr hook plus a component that calls CoreMain::Update, as GameMain does),
// CoreMain::Update alone, and an empty Player::Step as the baseline (with one empty
// component as a second reference for the engine's per-component cost).
//
//   bench_frame [--demo-only] [Google Benchmark flags]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "app/DevelopmentFolder.h"
#include "app/GameDirectory.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"
#include "launch/CoreMain.h"
#include "launch/GameMain.h"
#include "native/binding/NativeLibrary.h"

namespace {

constexpr float kDelta = 1.0f / 30;

// Separates the engine's cost of visiting a component from the work of its hooks.
class EmptyComponent : public Engine::Component {};

class CoreMainDriver : public Engine::Component {
 protected:
  void Update() override { QuonCore::CoreMain::Update(); }
};

// A scratch persistent folder so GlobalDefine finds a root, as on a device.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quon-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Boots the framework on a fresh player without the plugin library: its entry points
// then return 0, which every manager accepts.
struct Booted {
  ScratchDir dir;
  Engine::Player player{Config(dir.path())};
  Booted() {
    // The missing library is expected; its warning would only clutter the output.
    Engine::Log::SetConsoleLevel(Engine::LogType::Error);
    QuonCore::Native::NativeLibrary::SetPath("/nonexistent/libandroidplugin.so");
    QuonCore::CoreMain::Init(nullptr);
  }
  ~Booted() { QuonCore::CoreMain::Release(); }
  static Engine::PlayerConfig Config(const std::string& root) {
    Engine::PlayerConfig config;
    config.persistentDataPath = root;
    return config;
  }
};

void BM_Step_Empty(benchmark::State& state) {
  Engine::Player player{Engine::PlayerConfig{}};
  for (auto _ : state) player.Step(kDelta);
}

void BM_Step_OneEmptyComponent(benchmark::State& state) {
  Engine::Player player{Engine::PlayerConfig{}};
  Engine::GameObject::Create("Empty")->AddComponent<EmptyComponent>();
  for (auto _ : state) player.Step(kDelta);
}

void BM_Step_CoroutineMgrOnly(benchmark::State& state) {
  Engine::Player player{Engine::PlayerConfig{}};
  QuonCore::GameTime::UpdateFrameTime();
  QuonCore::CoroutineMgr::Init();
  for (auto _ : state) player.Step(kDelta);
  QuonCore::CoroutineMgr::Release();
}

void BM_Step_IdleFrame(benchmark::State& state) {
  Booted booted;
  Engine::GameObject::Create("CoreMainDriver")->AddComponent<CoreMainDriver>();
  for (auto _ : state) booted.player.Step(kDelta);
}

// The framework frame with `range(0)` empty components, four to an object: the engine's
// walks over them (Start check, Update, LateUpdate) should grow linearly and cost no
// reference counting.
void BM_Step_Components(benchmark::State& state) {
  Booted booted;
  Engine::GameObject::Create("CoreMainDriver")->AddComponent<CoreMainDriver>();
  const int64_t n = state.range(0);
  for (int64_t i = 0; i < n; i += 4) {
    auto object = Engine::GameObject::Create("Object");
    for (int64_t k = i; k < std::min(n, i + 4); ++k) object->AddComponent<EmptyComponent>();
  }
  for (auto _ : state) booted.player.Step(kDelta);
  state.counters["components"] = static_cast<double>(n);
}

void BM_CoreMainUpdate(benchmark::State& state) {
  Booted booted;
  for (auto _ : state) QuonCore::CoreMain::Update();
}

// --- The demo's frame -------------------------------------------------------

using Clock = std::chrono::steady_clock;
constexpr int kDemoBlocks = 7;
constexpr int kDemoFramesPerBlock = 3000;
// The login screen logs this once the SDK's account arrived (examples/demo/scripts/game/login.lua);
// the bench then enters the lobby as its button would. The lobby announces itself with
// the second line once it is up (game/uidemo.lua).
const char* const kLoggedIn = "login: account";
const char* const kLobbyShown = "uidemo: shown";

double NsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The demo as a development folder in a scratch directory: its app.json, builtin/,
// scripts/ and content/, and a package holding the development marker, the update
// configuration and the launch background; the content is built into the package.
bool MakeDemoFolder(const std::string& root, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path demo = fs::path(QUON_SOURCE_DIR) / "examples" / "demo";
  std::error_code ec;
  fs::create_directories(root, ec);
  for (const char* part : {"app.json", "builtin", "scripts", "content", "package"}) {
    fs::copy(demo / part, fs::path(root) / part, fs::copy_options::recursive, ec);
    if (ec) {
      error = "cannot copy " + (demo / part).string() + ": " + ec.message();
      return false;
    }
  }
  const std::string package = root + "/package";
  std::ofstream(package + "/" + QuonApp::DevelopmentFolder::kMarker).put('\n');
  const std::vector<uint8_t> background = QuonApp::DevelopmentFolder::LoadingBackground();
  std::ofstream(package + "/Android/loadingbg.ktx", std::ios::binary)
      .write(reinterpret_cast<const char*>(background.data()), static_cast<std::streamsize>(background.size()));
  bool rebuilt = false;
  return QuonApp::DevelopmentFolder::RefreshContent(root, package, rebuilt, error);
}

// Times one frame's calls into Lua: wraps a GameMain callback so the time spent in it
// is added to `spent`.
template <typename... Args>
std::function<void(Args...)> Timed(std::function<void(Args...)> inner, double& spent) {
  if (!inner) return inner;
  return [inner = std::move(inner), &spent](Args... args) {
    const auto start = Clock::now();
    inner(args...);
    spent += NsSince(start);
  };
}

// Boots the demo as `quon run` does (the boot scene: Canvas, InitCustomGameLoading,
// GameMain), steps it to its lobby, then times blocks of frames. False with the reason
// printed when the demo cannot be brought up.
bool MeasureDemoFrame() {
  ScratchDir scratch;
  std::string error;
  const std::string gameDir = scratch.path() + "/game";
  if (scratch.path().empty() || !MakeDemoFolder(gameDir, error)) {
    std::printf("summary: demo frame: not measured (%s)\n", error.empty() ? "no scratch folder" : error.c_str());
    return false;
  }
  auto game = QuonApp::GameDirectory::Open(gameDir, error);
  if (!game) {
    std::printf("summary: demo frame: not measured (%s)\n", error.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(scratch.path() + "/data", ec);
  std::filesystem::create_directories(scratch.path() + "/internal", ec);
  Engine::Log::SetConsoleLevel(Engine::LogType::Error);
  // The real plugin library, configured as `quon run` configures it.
  QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_LIBRARY);
  using Control = int (*)(const char*, const char*);
  if (auto control = reinterpret_cast<Control>(QuonCore::Native::NativeLibrary::Bind("HostControl"))) {
    const std::string facts = "{\"internalStoragePath\": \"" + scratch.path() + "/internal\", \"packagePath\": \"" +
                              game->packagePath + "\", \"externalStoragePath\": \"" + scratch.path() +
                              "/external\", \"packageInfo\": {\"packageName\": \"" + game->identifier +
                              "\", \"versionName\": \"" + game->versionName + "\"}}";
    control("configure", facts.c_str());
  }
  bool loggedIn = false, shown = false;
  std::string scriptError;
  const int subscription = Engine::Log::Subscribe([&](const Engine::LogMessage& m) {
    if (m.text.find(kLoggedIn) != std::string::npos) loggedIn = true;
    if (m.text.find(kLobbyShown) != std::string::npos) shown = true;
    if (m.type == Engine::LogType::Error && scriptError.empty()) scriptError = m.text;
  });
  bool measured = false;
  {
    Engine::PlayerConfig config;
    config.persistentDataPath = scratch.path() + "/data";
    config.packageContentPath = game->packagePath;
    config.builtinPath = game->builtinPath;
    config.preferencesPath = scratch.path() + "/prefs.json";
    config.identifier = game->identifier;
    config.version = game->versionName;
    config.screenWidth = game->screenWidth;
    config.screenHeight = game->screenHeight;
    config.vSyncCount = static_cast<int>(game->vSyncCount);
    config.targetFrameRate = game->targetFrameRate;
    Engine::Player player(config);
    auto gameMain = GameMain::CreateBootScene({game->referenceWidth, game->referenceHeight});
    gameMain->isLandscape = game->landscape;
    gameMain->looseScriptsPath = gameDir + "/scripts";
    gameMain->gameObject()->SetActive(true);

    // Up to the lobby, then a second of frames for its first layout, picture and tweens.
    const auto bootStart = Clock::now();
    int settle = 30;
    bool entered = false;
    while (settle > 0 && NsSince(bootStart) < 60e9 && !player.quitRequested()) {
      player.Step(kDelta);
      if (loggedIn && !entered && gameMain->luaEnv) {
        entered = true;
        const auto result = gameMain->luaEnv->DoString("require('game.screens').Show('lobby')", "bench");
        if (!result.ok() && scriptError.empty()) scriptError = result.error();
      }
      if (shown) --settle;
    }
    if (!shown) {
      std::printf("summary: demo frame: not measured (the lobby was not shown; first error: %s)\n",
                  scriptError.empty() ? "none" : scriptError.c_str());
    } else {
      double scripts = 0;
      gameMain->updateFunc = Timed(std::move(gameMain->updateFunc), scripts);
      gameMain->lateUpdateFunc = Timed(std::move(gameMain->lateUpdateFunc), scripts);
      gameMain->fixedUpdateFunc = Timed(std::move(gameMain->fixedUpdateFunc), scripts);
      // What the timing itself costs (two clock reads per timed call): taken off the
      // framework's figure, which would otherwise be charged for it.
      const auto calibrate = Clock::now();
      double sink = 0;
      for (int i = 0; i < 100000; ++i) sink += NsSince(Clock::now());
      const double clockPairNs = NsSince(calibrate) / 100000 / 2;
      benchmark::DoNotOptimize(sink);
      std::vector<double> frame, script, framework;
      for (int block = 0; block < kDemoBlocks; ++block) {
        scripts = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kDemoFramesPerBlock; ++i) player.Step(kDelta);
        const double total = NsSince(start) / kDemoFramesPerBlock;
        const double lua = scripts / kDemoFramesPerBlock;
        frame.push_back(total / 1000);
        script.push_back(lua / 1000);
        framework.push_back((total - lua - 3 * clockPairNs) / 1000);
        std::printf("demo frame block %d: Step %.2f us, scripts %.2f us, framework %.2f us\n", block + 1, frame.back(),
                    script.back(), framework.back());
      }
      using QuonBench::Spread;
      using QuonBench::SpreadText;
      size_t components = 0;
      player.scene().ForEachComponent([&](Engine::Component&) { ++components; });
      std::printf("demo scene: %zu objects, %zu components\n", player.scene().ObjectCount(), components);
      std::printf("summary: demo frame (lobby shown, %d frames per block): %s\n", kDemoFramesPerBlock,
                  SpreadText("us per Player::Step", Spread::Of(frame), "%.2f").c_str());
      std::printf("summary: demo frame, scripts' own work (main.Update, LateUpdate, FixedUpdate): %s\n",
                  SpreadText("us", Spread::Of(script), "%.2f").c_str());
      std::printf("summary: demo frame, framework cost (Step minus the scripts' work): %s (goal <= 5 us)\n",
                  SpreadText("us", Spread::Of(framework), "%.2f").c_str());
      measured = true;
    }
    player.Quit();
  }
  Engine::Log::Unsubscribe(subscription);
  return measured;
}

// Every repetition is reported, so that the summary can give the spread.
#define QUON_FRAME_BENCH(fn) BENCHMARK(fn)->Repetitions(5)
QUON_FRAME_BENCH(BM_Step_Empty);
QUON_FRAME_BENCH(BM_Step_OneEmptyComponent);
QUON_FRAME_BENCH(BM_Step_CoroutineMgrOnly);
QUON_FRAME_BENCH(BM_Step_IdleFrame);
QUON_FRAME_BENCH(BM_CoreMainUpdate);
QUON_FRAME_BENCH(BM_Step_Components)->Arg(64)->Arg(256)->Arg(1024);

void Summarise(const QuonBench::Collector& c) {
  const auto* empty = c.Find("BM_Step_Empty");
  const auto* component = c.Find("BM_Step_OneEmptyComponent");
  const auto* mgr = c.Find("BM_Step_CoroutineMgrOnly");
  const auto* idle = c.Find("BM_Step_IdleFrame");
  const auto* update = c.Find("BM_CoreMainUpdate");
  if (!empty || !component || !mgr || !idle || !update) {
    std::printf("summary: idle frame: not measured\n");
    return;
  }
  std::printf(
      "summary: idle frame: Step %.0f ns vs empty Step %.0f ns, framework adds %.0f ns (%.4f%% of a 33.3 ms frame)\n",
      idle->realNs, empty->realNs, idle->realNs - empty->realNs, (idle->realNs - empty->realNs) / 33.333e6 * 100);
  std::printf(
      "summary: idle frame: CoroutineMgr component adds %.0f ns (an empty component %.0f ns); CoreMain::Update "
      "alone %.1f ns\n",
      mgr->realNs - empty->realNs, component->realNs - empty->realNs, update->realNs);
  std::vector<double> framework;
  const auto* idleReps = c.Repetitions("BM_Step_IdleFrame");
  const auto* emptyReps = c.Repetitions("BM_Step_Empty");
  for (size_t i = 0; idleReps && emptyReps && i < std::min(idleReps->size(), emptyReps->size()); ++i)
    framework.push_back(((*idleReps)[i].realNs - (*emptyReps)[i].realNs) / 1000);
  std::printf(
      "summary: framework frame (booted, no Lua): %s (goal <= 2 us)\n",
      QuonBench::SpreadText("us per frame beyond an empty Step", QuonBench::Spread::Of(framework), "%.3f").c_str());
  // Cost per component at each size; linear when the figure stays flat.
  std::string perComponent;
  for (int n : {64, 256, 1024}) {
    const auto* reps = c.Repetitions("BM_Step_Components/" + std::to_string(n));
    if (!reps || !idleReps) continue;
    std::vector<double> v;
    for (size_t i = 0; i < std::min(reps->size(), idleReps->size()); ++i)
      v.push_back(((*reps)[i].realNs - (*idleReps)[i].realNs) / n);
    char label[16];
    std::snprintf(label, sizeof label, " %d: ", n);
    perComponent.append(label).append(QuonBench::SpreadText("ns", QuonBench::Spread::Of(v), "%.1f")).append(";");
  }
  std::printf("summary: frame cost per empty component (booted):%s\n", perComponent.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The demo first: it sets up the plugin library the idle-frame benchmarks then point away.
  const bool demoOnly = argc > 1 && std::strcmp(argv[1], "--demo-only") == 0;
  const bool demoMeasured = MeasureDemoFrame();
  std::fflush(stdout);
  if (demoOnly) return demoMeasured ? 0 : 1;
  const int status = QuonBench::RunAndSummarise(argc, argv, Summarise);
  return demoMeasured ? status : 1;
}
