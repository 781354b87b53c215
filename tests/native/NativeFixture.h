#pragma once
// A player with the scheduler and the loaded plugin, as the framework's start-up leaves
// them, for the native bridge's tests.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "PluginHost.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "engine/player/Player.h"
#include "native/NativeApi.h"

namespace QuonNativeTest {

struct NativeFixture : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  std::thread::id mainThread = std::this_thread::get_id();

  void SetUp() override {
    UseTestPlugin();
    ASSERT_EQ(Control("reset"), 1) << LastError();
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    QuonCore::Native::NativeApi::Load();
  }
  void TearDown() override {
    QuonCore::Native::NativeApi::Unload();
    QuonCore::CoroutineMgr::Release();
    QuonCore::GlobalDefine::ResetForTests();
    Control("reset");
  }
  void Frame() { player.Step(1.0f / 30); }
  // Runs frames until `done` (answers from the library's threads arrive when they do);
  // the bound only stops a hang.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      Frame();
      std::this_thread::yield();
    }
    return true;
  }
};

}  // namespace QuonNativeTest
