// The bundle manager's frame step against the table size, and asynchronous loads of
// 1,000 small assets (one per bundle file) against plain reads of the same files.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/BundleBuilder.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "resource/AssetBundleMgr.h"
#include "resource/BundleInfo.h"
#include "resource/ResourceDefine.h"

namespace {

namespace fs = std::filesystem;
using namespace QuonCore::Resource;

constexpr int kAssets = 1000;
constexpr size_t kAssetBytes = 1024;

struct Env {
  std::string root;
  std::unique_ptr<Engine::Player> player;

  Env() {
    root = (fs::temp_directory_path() / ("quon-bench-resource-" + std::to_string(::getpid()))).string();
    fs::create_directories(root + "/build");
    fs::create_directories(root + "/update");
    player = std::make_unique<Engine::Player>(Engine::PlayerConfig{});
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    ResourceDefine::ASSET_BUILD_FOLDER = root + "/build/";
    ResourceDefine::ASSET_UPDATE_FOLDER = root + "/update/";
    // The small bundles the load benchmarks open.
    for (int i = 0; i < kAssets; ++i) {
      Engine::BundleBuilder b(Name(i));
      const std::string text(kAssetBytes, static_cast<char>('a' + i % 26));
      b.AddFile(Asset(i), std::vector<uint8_t>(text.begin(), text.end()), nullptr);
      b.WriteTo(ResourceDefine::ASSET_BUILD_FOLDER + Name(i), nullptr);
    }
  }
  ~Env() {
    AssetBundleMgr::Release();
    QuonCore::CoroutineMgr::Release();
    player.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  static std::string Name(int i) { return "small" + std::to_string(i) + ".bundle"; }
  static std::string Asset(int i) { return "assets/resources/item" + std::to_string(i) + ".txt"; }

  void Frame(float dt = 0.1f) {
    AssetBundleMgr::Update();
    player->Step(dt);
  }

  // A table of `n` entries (the first kAssets are the files above) and the manager on it.
  void InitWithTable(int n) {
    AssetBundleMgr::Release();
    std::vector<AssetBundleRef> table(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) table[static_cast<size_t>(i)].bundleName = Name(i);
    Engine::BundleBuilder b(ResourceDefine::BUNDLE_BUNDLE_INFO);
    b.Add(Engine::AssetSource::FromSerialized(ResourceDefine::ASSET_BUNDLE_INFO, BundleInfo::kTypeName, "",
                                              BundleInfo::ToFields(table)));
    b.WriteTo(ResourceDefine::ASSET_BUILD_FOLDER + ResourceDefine::BUNDLE_BUNDLE_INFO, nullptr);
    QuonCore::CoroutineMgr::StartInternal(AssetBundleMgr::Init(nullptr));
    while (!AssetBundleMgr::isInited()) {
      Engine::WorkerPool::Shared().WaitIdle();
      Frame();
    }
  }
};

// Made by main and gone before it returns: the manager, the player and the worker
// pool must not be torn down by static destructors in whatever order they run.
Env* g_env = nullptr;
bool g_failed = false;  // a figure could not be measured
Env& E() { return *g_env; }

// Nothing queued: the step is a counter, a pass over an empty queue and, every 30
// frames, a sweep over the open bundles (none).
void BM_UpdateIdle(benchmark::State& state, int table) {
  E().InitWithTable(table);
  for (auto _ : state) AssetBundleMgr::Update();
  state.counters["table"] = table;
}

// 1,000 queued requests for 1,000 bundles, frame tasks not stepped: every pass walks the
// window at the front of the queue.
void BM_UpdateQueued(benchmark::State& state, int table) {
  E().InitWithTable(table);
  for (int i = 0; i < kAssets; ++i) {
    AssetBundleMgr::LoadAsync("p", "missing" + std::to_string(i), "x", nullptr);  // refused: not in the table
    AssetBundleMgr::LoadAsync("p", Env::Name(i), Env::Asset(i), nullptr);
  }
  AssetBundleMgr::Update();
  Engine::WorkerPool::Shared().WaitIdle();
  for (auto _ : state) AssetBundleMgr::Update();
  state.counters["table"] = table;
  state.counters["queued"] = static_cast<double>(AssetBundleMgr::OperationCount());
  AssetBundleMgr::Release();
}

// Through the manager: 1,000 LoadAsync calls, frames run back to back until every
// answer is in, with a concurrency window of `window`.
void BM_ManagerAsyncLoad(benchmark::State& state, int window) {
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    E().InitWithTable(kAssets);
    AssetBundleMgr::SetConcurrentCount(window);
    int answered = 0, failed = 0;
    state.ResumeTiming();
    for (int i = 0; i < kAssets; ++i) {
      AssetBundleMgr::LoadAsync(Env::Asset(i), Env::Name(i), Env::Asset(i),
                                [&](const std::string&, const AssetObject& obj, LoadErrorCode, const LoadArg&) {
                                  ++answered;
                                  failed += obj ? 0 : 1;
                                });
    }
    while (answered < kAssets) {
      E().Frame();
      ++frames;
    }
    state.PauseTiming();
    if (failed) state.SkipWithError("a load failed");
    AssetBundleMgr::Release();
    Engine::AssetBundle::CloseAll(false);
    Engine::AssetRegistry::Clear();
    state.ResumeTiming();
  }
  AssetBundleMgr::SetConcurrentCount(10);
  state.SetItemsProcessed(state.iterations() * kAssets);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

// The engine alone: all 1,000 opens in flight at once on the worker pool, each asset
// loaded as its bundle arrives.
void BM_EngineAsyncLoad(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::shared_ptr<Engine::BundleOpenRequest>> requests;
    requests.reserve(kAssets);
    for (int i = 0; i < kAssets; ++i) {
      requests.push_back(Engine::AssetBundle::OpenAsync(ResourceDefine::ASSET_BUILD_FOLDER + Env::Name(i)));
    }
    std::vector<std::shared_ptr<Engine::Object>> assets(kAssets);
    for (int left = kAssets; left > 0;) {
      E().player->Step(0.02f);
      for (int i = 0; i < kAssets; ++i) {
        if (!requests[static_cast<size_t>(i)] || !requests[static_cast<size_t>(i)]->isDone()) continue;
        auto bundle = requests[static_cast<size_t>(i)]->assetBundle();
        assets[static_cast<size_t>(i)] = bundle ? bundle->LoadAsset(Env::Asset(i)) : nullptr;
        requests[static_cast<size_t>(i)].reset();
        --left;
      }
    }
    benchmark::DoNotOptimize(assets.data());
    state.PauseTiming();
    Engine::AssetBundle::CloseAll(false);
    Engine::AssetRegistry::Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}

// The synchronous path of the manager, for scale.
void BM_ManagerSyncLoad(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    E().InitWithTable(kAssets);
    state.ResumeTiming();
    for (int i = 0; i < kAssets; ++i) {
      LoadErrorCode e = LoadErrorCode::None;
      benchmark::DoNotOptimize(AssetBundleMgr::Load(Env::Name(i), Env::Asset(i), e));
    }
    state.PauseTiming();
    AssetBundleMgr::Release();
    Engine::AssetRegistry::Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}

// The baseline: the same 1,000 files read whole with stdio on the calling thread.
void BM_PlainFileRead(benchmark::State& state) {
  E();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    for (int i = 0; i < kAssets; ++i) {
      std::FILE* f = std::fopen((ResourceDefine::ASSET_BUILD_FOLDER + Env::Name(i)).c_str(), "rb");
      if (!f) {
        state.SkipWithError("missing file");
        return;
      }
      std::fseek(f, 0, SEEK_END);
      buffer.resize(static_cast<size_t>(std::ftell(f)));
      std::rewind(f);
      benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
      std::fclose(f);
    }
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}

void PrintFlatness(const QuonBench::Collector& c, const char* label, const std::string& small,
                   const std::string& large) {
  const auto* a = c.Find(small);
  const auto* b = c.Find(large);
  if (!a || !b || a->realNs <= 0) {
    std::printf("summary: %s: not measured\n", label);
    return;
  }
  std::printf("summary: %s: %.1f ns vs %.1f ns per frame step, ratio %.3g\n", label, b->realNs, a->realNs,
              b->realNs / a->realNs);
}

void PerLoad(const QuonBench::Collector& c, const char* label, const std::string& name) {
  const auto* f = c.Find(name);
  const auto* base = c.Find("BM_PlainFileRead");
  if (!f || !base || f->itemsPerSecond <= 0 || base->itemsPerSecond <= 0) {
    std::printf("summary: %s: not measured\n", label);
    return;
  }
  std::printf("summary: %s: %.2f us per load vs %.2f us per plain file read, ratio %.3g\n", label,
              1e6 / f->itemsPerSecond, 1e6 / base->itemsPerSecond, base->itemsPerSecond / f->itemsPerSecond);
}

// One LoadAsync at a time at real 30 fps pacing (each frame sleeps to its slot), with
// the resource poll interval at `pollMs`: frames and ms from the call to the callback.
// With `open` the bundle is in the manager's cache already (a synchronous Load opened
// it); otherwise the load opens it. The read itself (a 1 KiB bundle from the page cache)
// takes microseconds, so the figure is the manager's own latency.
struct Paced {
  std::vector<double> ms, frames;
};
Paced PacedLoads(int pollMs, bool open, int loads) {
  const int32_t saved = ResourceDefine::pollMilliseconds;
  ResourceDefine::pollMilliseconds = pollMs;
  E().InitWithTable(kAssets);
  Paced p;
  const auto slot =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 30));
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < loads; ++i) {
    bool done = false;
    int frames = 0;
    std::chrono::steady_clock::time_point end;
    if (open) {
      LoadErrorCode error = LoadErrorCode::None;
      if (!AssetBundleMgr::Load(Env::Name(i), Env::Asset(i), error)) {
        p.frames.clear();  // not measured
        break;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    AssetBundleMgr::LoadAsync(Env::Asset(i), Env::Name(i), Env::Asset(i),
                              [&](const std::string&, const AssetObject&, LoadErrorCode, const LoadArg&) {
                                done = true;
                                end = std::chrono::steady_clock::now();
                              });
    while (!done && frames < 300) {
      next += slot;
      std::this_thread::sleep_until(next);
      E().Frame(1.0f / 30);
      ++frames;
    }
    p.frames.push_back(frames);
    p.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  AssetBundleMgr::Release();
  Engine::AssetBundle::CloseAll(false);
  Engine::AssetRegistry::Clear();
  ResourceDefine::pollMilliseconds = saved;
  return p;
}

void PrintPaced() {
  using QuonBench::Spread;
  using QuonBench::SpreadText;
  for (int pollMs : {100, 0}) {
    for (bool open : {false, true}) {
      const Paced p = PacedLoads(pollMs, open, 15);
      const char* what = open ? "of an open bundle" : "opening its bundle";
      if (p.frames.empty()) {
        std::printf("summary: LoadAsync %s at 30 fps, RESOURCE_POLL_MS %d: not measured (the bundle did not open)\n",
                    what, pollMs);
        g_failed = true;
        continue;
      }
      std::printf("summary: LoadAsync of a 1 KiB asset %s at 30 fps, RESOURCE_POLL_MS %d: %s; %s%s\n", what, pollMs,
                  SpreadText("frames", Spread::Of(p.frames), "%.0f").c_str(),
                  SpreadText("ms", Spread::Of(p.ms), "%.1f").c_str(),
                  pollMs == 0 && open ? " (goal: within 2 frames of the request)" : "");
    }
  }
}

void Summarise(const QuonBench::Collector& c) {
  PrintPaced();
  PrintFlatness(c, "AssetBundleMgr.Update idle, table 10,000 vs 100", "BM_UpdateIdle/100", "BM_UpdateIdle/10000");
  PrintFlatness(c, "AssetBundleMgr.Update, 1,000 queued, table 10,000 vs 1,000", "BM_UpdateQueued/1000",
                "BM_UpdateQueued/10000");
  PerLoad(c, "async load through AssetBundleMgr, window 10", "BM_ManagerAsyncLoad/10");
  PerLoad(c, "async load through AssetBundleMgr, window 1000", "BM_ManagerAsyncLoad/1000");
  PerLoad(c, "engine async open + load, all in flight", "BM_EngineAsyncLoad");
  PerLoad(c, "sync load through AssetBundleMgr", "BM_ManagerSyncLoad");
}

}  // namespace

int main(int argc, char** argv) {
  // Registered by name (not by argument) so the summary finds each size's figures.
  // Wall time throughout: the loads run partly on worker threads.
  auto aggregate = [](benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
  };
  for (int n : {100, 1000, 10000}) {
    aggregate(benchmark::RegisterBenchmark(("BM_UpdateIdle/" + std::to_string(n)).c_str(),
                                           [n](benchmark::State& s) { BM_UpdateIdle(s, n); }));
  }
  for (int n : {1000, 10000}) {
    aggregate(benchmark::RegisterBenchmark(("BM_UpdateQueued/" + std::to_string(n)).c_str(),
                                           [n](benchmark::State& s) { BM_UpdateQueued(s, n); }));
  }
  for (int w : {10, 1000}) {
    aggregate(
        benchmark::RegisterBenchmark(("BM_ManagerAsyncLoad/" + std::to_string(w)).c_str(), [w](benchmark::State& s) {
          BM_ManagerAsyncLoad(s, w);
        })->Unit(benchmark::kMillisecond));
  }
  aggregate(benchmark::RegisterBenchmark("BM_EngineAsyncLoad", BM_EngineAsyncLoad)->Unit(benchmark::kMillisecond));
  aggregate(benchmark::RegisterBenchmark("BM_ManagerSyncLoad", BM_ManagerSyncLoad)->Unit(benchmark::kMillisecond));
  aggregate(benchmark::RegisterBenchmark("BM_PlainFileRead", BM_PlainFileRead)->Unit(benchmark::kMillisecond));
  Env env;
  g_env = &env;
  const int status = QuonBench::RunAndSummarise(argc, argv, Summarise);
  if (status == 0 && g_failed) return 1;
  g_env = nullptr;
  return status;
}
