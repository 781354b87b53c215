#pragma once
#include <memory>

#include "HttpTestSupport.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/core/Clock.h"
#include "network/HttpMgr.h"

namespace QuonHttpTest {

// A player with CoroutineMgr running, as the framework has it; optionally on a manual
// clock so time-outs can expire without waiting.
struct HttpFixture : ::testing::Test {
  QuonTest::TempDir tmp;
  Engine::ManualClock manualClock;
  std::unique_ptr<Engine::Player> player;

  void Boot(bool manualTime = false) {
    if (manualTime) Engine::Clock::SetBackend(&manualClock);
    Engine::PlayerConfig config;
    config.persistentDataPath = tmp / "data";
    std::filesystem::create_directories(config.persistentDataPath);
    player = std::make_unique<Engine::Player>(config);
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
  }
  void SetUp() override { Boot(); }
  void TearDown() override {
    Assets::Source::Utility::HttpMgr::httpMgrInstance().Clear();
    QuonCore::CoroutineMgr::Release();
    player.reset();
    Engine::Clock::SetBackend(nullptr);
  }
  bool Until(const std::function<bool()>& done) { return StepUntil(*player, done); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) player->Step(1.0f / 60);
  }
};

}  // namespace QuonHttpTest
