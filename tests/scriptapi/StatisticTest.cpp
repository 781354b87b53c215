// The development statistics component: FPS over windows of more than 2 s and the two
// memory figures, read once per window.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/GameObject.h"
#include "engine/Player.h"
#include "native/NativeApi.h"
#include "native/binding/NativeLibrary.h"
#include "scriptapi/Statistic.h"

namespace {

TEST(StatisticTest, CountsFramesPerWindowAndReadsMemoryOncePerWindow) {
  QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
  QuonCore::Native::NativeApi::Load();
  QuonTest::TempDir dir;
  Engine::PlayerConfig config;
  config.persistentDataPath = dir.path();
  config.screenWidth = 1000;
  Engine::Player player(config);
  auto stat = Engine::GameObject::Create("Statistic")->AddComponent<Statistic>();
  int heapReads = 0;
  stat->heapInUse = [&] {
    ++heapReads;
    return int64_t{5'500'000};
  };
  player.Step(0.25f);
  EXPECT_EQ(stat->style.fontSize, 20);
  EXPECT_EQ(stat->style.color, 0x00FF00FFu);
  // 2 s exactly is not past the window: nothing yet.
  for (int i = 1; i < 8; ++i) player.Step(0.25f);
  EXPECT_EQ(stat->frameCount, 8);
  EXPECT_EQ(heapReads, 0);
  EXPECT_EQ(stat->FPS, 0);
  player.Step(0.25f);  // 9 frames in 2.25 s
  EXPECT_EQ(stat->FPS, 4);
  EXPECT_EQ(stat->iMoniMemory, 5);
  EXPECT_GT(stat->iToMemory, 0);  // the host's used memory, through the plugin
  EXPECT_EQ(stat->frameCount, 0);
  EXPECT_EQ(stat->TimePass, 0);
  EXPECT_EQ(heapReads, 1);

  std::string drawn;
  Statistic::Rect rect;
  stat->OnGUI([&](const Statistic::Rect& r, const std::string& text, const Statistic::LabelStyle&) {
    rect = r;
    drawn = text;
  });
  EXPECT_EQ(drawn, "Memory: " + std::to_string(stat->iToMemory) + "  Heap: 5M  FPS: 4");
  EXPECT_EQ(rect.x, 200);
  EXPECT_EQ(rect.y, 0);
  EXPECT_EQ(rect.width, 100);
  EXPECT_EQ(rect.height, 500);
  QuonCore::Native::NativeApi::Unload();
}

}  // namespace
