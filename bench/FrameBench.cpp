// Cost of an idle frame: Player::Step with the framework booted (the CoroutineMgr
// hook plus a component that calls CoreMain::Update, as GameMain does), CoreMain::Update
// alone, and an empty Player::Step as the baseline (with one empty component as a
// second reference for the engine's per-component cost).
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "BenchReport.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "launch/CoreMain.h"
#include "engine/Log.h"
#include "engine/Player.h"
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

void BM_CoreMainUpdate(benchmark::State& state) {
  Booted booted;
  for (auto _ : state) QuonCore::CoreMain::Update();
}

#define QUON_FRAME_BENCH(fn) BENCHMARK(fn)->Repetitions(5)->ReportAggregatesOnly(true)
QUON_FRAME_BENCH(BM_Step_Empty);
QUON_FRAME_BENCH(BM_Step_OneEmptyComponent);
QUON_FRAME_BENCH(BM_Step_CoroutineMgrOnly);
QUON_FRAME_BENCH(BM_Step_IdleFrame);
QUON_FRAME_BENCH(BM_CoreMainUpdate);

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
  std::printf("summary: idle frame: Step %.0f ns vs empty Step %.0f ns, framework adds %.0f ns (%.4f%% of a 33.3 ms frame)\n",
              idle->realNs, empty->realNs, idle->realNs - empty->realNs,
              (idle->realNs - empty->realNs) / 33.333e6 * 100);
  std::printf("summary: idle frame: CoroutineMgr component adds %.0f ns (an empty component %.0f ns); CoreMain::Update "
              "alone %.1f ns\n",
              mgr->realNs - empty->realNs, component->realNs - empty->realNs, update->realNs);
}

}  // namespace

int main(int argc, char** argv) { return QuonBench::RunAndSummarise(argc, argv, Summarise); }
