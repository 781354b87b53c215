#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleBuilder.h"
#include "engine/core/Clock.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "resource/AssetBundleMgr.h"
#include "resource/BundleInfo.h"
#include "resource/ResourceDefine.h"
#include "storage/IOUtils.h"

namespace QuonTest {

using Files = std::vector<std::pair<std::string, std::string>>;

inline std::string WavText() {
  const auto w = Engine::WriteWav16(std::vector<float>{0.25f, -0.25f}, 1, 8000);
  return std::string(w.begin(), w.end());
}

// A player on a manual clock, the frame-task host, and a build tree and an update tree
// below a temporary folder; frames step 50 ms of game and real time each.
struct ResourceFixture : ::testing::Test {
  Engine::ManualClock clock;
  TempDir dir;
  std::unique_ptr<Engine::Player> player;
  std::string build, update;

  void SetUp() override {
    Engine::Clock::SetBackend(&clock);
    player = std::make_unique<Engine::Player>(Config());
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    QuonCore::Util::IOUtils::ResetForTests();
    build = dir / "build/";
    update = dir / "update/";
    QuonCore::Resource::ResourceDefine::ASSET_BUILD_FOLDER = build;
    QuonCore::Resource::ResourceDefine::ASSET_UPDATE_FOLDER = update;
  }

  // The player's configuration; suites that need a built-in folder give one.
  virtual Engine::PlayerConfig Config() { return {}; }

  void TearDown() override {
    QuonCore::Resource::AssetBundleMgr::Release();
    QuonCore::Resource::AssetBundleMgr::SetExpiredTime(30);
    QuonCore::Resource::AssetBundleMgr::SetLoadInterval(1);
    QuonCore::Resource::AssetBundleMgr::SetConcurrentCount(10);
    QuonCore::CoroutineMgr::Release();
    player.reset();
    Engine::Clock::SetBackend(nullptr);
    Engine::AssetBundle::CloseAll(false);
    Engine::AssetRegistry::Clear();
  }

  // One frame as the launch runs it: the bundle manager's step, then the player's.
  void Frame() {
    // Worker reads land before the frame polls them, whether started last frame or by
    // the manager's step just now: answers then never depend on worker timing.
    Engine::WorkerPool::Shared().WaitIdle();
    QuonCore::Resource::AssetBundleMgr::Update();
    Engine::WorkerPool::Shared().WaitIdle();
    clock.AdvanceMilliseconds(50);
    player->Step(0.05f);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until `done` holds; false after `limit` frames.
  bool RunUntil(const std::function<bool()>& done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  void AdvanceSeconds(double s) { clock.AdvanceMilliseconds(s * 1000); }

  static void WriteBundle(const std::string& folder, const std::string& name, const Files& files) {
    Engine::BundleBuilder b(name);
    std::string error;
    for (const auto& [path, content] : files) {
      ASSERT_TRUE(b.AddFile(path, std::vector<uint8_t>(content.begin(), content.end()), &error)) << error;
    }
    ASSERT_TRUE(b.WriteTo(folder + name, &error)) << error;
  }

  static QuonCore::Resource::AssetBundleRef Entry(const std::string& name, std::vector<int32_t> deps = {},
                                                  bool persist = false) {
    QuonCore::Resource::AssetBundleRef r;
    r.bundleName = name;
    r.dependArray = std::move(deps);
    r.persistFlag = persist;
    return r;
  }

  void WriteTable(const std::vector<QuonCore::Resource::AssetBundleRef>& table) {
    using QuonCore::Resource::BundleInfo;
    using QuonCore::Resource::ResourceDefine;
    Engine::BundleBuilder b(ResourceDefine::BUNDLE_BUNDLE_INFO);
    b.Add(Engine::AssetSource::FromSerialized(ResourceDefine::ASSET_BUNDLE_INFO, BundleInfo::kTypeName, "",
                                              BundleInfo::ToFields(table)));
    std::string error;
    ASSERT_TRUE(b.WriteTo(build + ResourceDefine::BUNDLE_BUNDLE_INFO, &error)) << error;
  }

  // Runs the manager's Init to its end; the launch results it reported.
  std::vector<QuonCore::GameLaunchResult> Init() {
    std::vector<QuonCore::GameLaunchResult> results;
    auto handle = QuonCore::CoroutineMgr::StartInternal(
        QuonCore::Resource::AssetBundleMgr::Init([&results](QuonCore::GameLaunchResult r) { results.push_back(r); }));
    EXPECT_TRUE(RunUntil([&handle] { return !handle.IsRunning(); }));
    return results;
  }
};

}  // namespace QuonTest
