// The development statistics component: FPS over windows of more than 2 s and the two
// memory figures, read once per window.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/GUI.h"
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
  // A development build's scene carries it in a template.
  Statistic::RegisterType();
  const auto fields = Engine::AssetSource::ParseJson(R"({"components": [{"$type": "Statistic"}]})", nullptr);
  ASSERT_TRUE(fields);
  auto object = Engine::ObjectTemplate::FromFields("Stats", *fields)->Instantiate();
  auto stat = object->GetComponent<Statistic>();
  ASSERT_TRUE(stat);
  int heapReads = 0;
  stat->heapInUse = [&] {
    ++heapReads;
    return int64_t{5'500'000};
  };
  player.Step(0.25f);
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

  // One label in the immediate-mode pass, in green, at its place from the top left.
  const auto labels = Engine::GUI::Collect();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "Memory: " + std::to_string(stat->iToMemory) + "  Heap: 5M  FPS: 4");
  EXPECT_EQ(labels[0].position, (Engine::Rect{200, 0, 100, 500}));
  EXPECT_EQ(labels[0].style.fontSize, 20);
  EXPECT_EQ(labels[0].style.color, (Engine::Color{0, 1, 0, 1}));
  QuonCore::Native::NativeApi::Unload();
}

}  // namespace
