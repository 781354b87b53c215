// Cost of an idle frame: Player::Step with the framework booted (the CoroutineMgr
// hook plus a component that calls CoreMain::Update, as GameMain does), CoreMain::Update
// alone, and an empty Player::Step as the baseline (with one empty component as a
// second reference for the engine's per-component cost).
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "BenchReport.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"
#include "launch/CoreMain.h"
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

int main(int argc, char** argv) { return QuonBench::RunAndSummarise(argc, argv, Summarise); }
