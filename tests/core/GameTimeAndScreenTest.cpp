/*
 * Checks the frame time and work-time watch, then the screen and keyboard sizes, against players
 * built with chosen settings. Timing runs on a manual clock, so the remaining time is exact. The
 * screen values are static state, which is reset at both ends of its test.
 */
#include <gtest/gtest.h>

#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "engine/player/Player.h"

using namespace QuonCore;

TEST(GameTime, FrameTimeFromSettings) {
  // With vSync off the target rate decides, and -1 gives 30 frames a second. Otherwise the vSync
  // count multiplies 33.33 ms and the target is ignored: 2 gives 66.67.
  struct Case {
    int vSync;
    int target;
    float ms;
  } cases[] = {{0, -1, 33.333332f}, {0, 60, 16.666666f}, {2, 60, 66.666664f}, {1, 120, 33.333332f}};
  for (const auto& c : cases) {
    Engine::PlayerConfig config;
    config.vSyncCount = c.vSync;
    config.targetFrameRate = c.target;
    Engine::Player player(config);
    GameTime::UpdateFrameTime();
    EXPECT_FLOAT_EQ(GameTime::frameTime(), c.ms) << c.vSync << "/" << c.target;
  }
}

TEST(GameTime, WatchRestartsOnANewFrameAndKeepsEarlierWorkOfTheSameFrame) {
  Engine::ManualClock clock;
  Engine::Clock::SetBackend(&clock);
  Engine::Player player(Engine::PlayerConfig{});
  GameTime::UpdateFrameTime();
  player.Step(0.033f);
  GameTime::Start();
  clock.AdvanceMilliseconds(10);
  GameTime::Stop();
  clock.AdvanceMilliseconds(50);  // not measured
  GameTime::Start();
  clock.AdvanceMilliseconds(5);
  // Both measured stretches count, 10 + 5 = 15 ms; the 50 ms between Stop and Start do not.
  EXPECT_NEAR(GameTime::remainTime(), 33.333332f - 15, 1e-3);
  player.Step(0.033f);
  GameTime::Start();
  EXPECT_NEAR(GameTime::remainTime(), 33.333332f, 1e-3);
  clock.AdvanceMilliseconds(40);
  // The value is not clamped: 40 ms of work leaves about -6.67.
  EXPECT_LT(GameTime::remainTime(), 0);
  Engine::Clock::SetBackend(nullptr);
}

TEST(GlobalDefine, OrientedScreenAndKeyboardHeight) {
  GlobalDefine::ResetForTests();
  // Landscape applies after the reset, so the longer side becomes the width.
  GlobalDefine::UpdateScreenSize(1080, 2340);
  EXPECT_EQ(GlobalDefine::screenWidth(), 2340);
  EXPECT_EQ(GlobalDefine::screenHeight(), 1080);
  GlobalDefine::UpdateKeyboardHeight();  // no plugin library bound in this test: its height reads 0
  // Half of the height 1080; in portrait below it is a third, 2340 / 3 = 780.
  EXPECT_EQ(GlobalDefine::keyboardHeight(), 540);

  Engine::PlayerConfig config;
  config.screenWidth = 1080;
  config.screenHeight = 2340;
  Engine::Player player(config);
  GlobalDefine::set_isLandscape(false);
  EXPECT_EQ(GlobalDefine::screenWidth(), 1080);
  EXPECT_EQ(GlobalDefine::screenHeight(), 2340);
  EXPECT_EQ(GlobalDefine::keyboardHeight(), 780);
  GlobalDefine::UpdateScreenSize(900, 900);
  EXPECT_EQ(GlobalDefine::screenWidth(), 900);
  EXPECT_EQ(GlobalDefine::screenHeight(), 900);
  GlobalDefine::ResetForTests();
}
