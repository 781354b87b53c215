/*
 * Loads built-in resources by path from a temporary directory and checks path matching, object
 * sharing and refusals. The fixture points a Player at that directory and fills it with small
 * files; the tests then go through the static BuiltinResources functions. Those functions share a
 * cache and the asset registry across tests, which is why both are emptied after each one.
 * Asynchronous loads also need the Player, since their results appear only when it steps a frame.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/RawAsset.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

// Members are destroyed in reverse order, so the player goes before the directory it reads from.
struct BuiltinResourcesTest : ::testing::Test {
  QuonTest::TempDir dir;
  std::unique_ptr<Player> player;
  void SetUp() override {
    PlayerConfig config;
    config.builtinPath = dir.path();
    player = std::make_unique<Player>(config);
    // The files are written after the Player is built, so a load must find them on disk at the
    // time of the call.
    QuonTest::WriteFile(dir / "Builtin/UI/Notify/NotifyView.prefab", R"({"children":[{"name":"Text"}]})");
    QuonTest::WriteFile(dir / "Builtin/Tex/bg.ppm", "P5 1 1 255 \x7f");
    QuonTest::WriteFile(dir / "Builtin/UI/Notify/icons.spriteatlas.json",
                        R"({"texture":{"$asset":"Builtin/Tex/bg"},"sprites":[{"name":"i","rect":[0,0,1,1]}]})");
    QuonTest::WriteFile(dir / "Builtin/Data/a.b.txt", "dotted");
    QuonTest::WriteFile(dir / "Builtin/Data/z.txt", "z text");
    QuonTest::WriteFile(dir / "Builtin/Data/z.bytes", "z bytes");
    QuonTest::WriteFile(dir / "Builtin/Data/broken.asset", "{");
  }
  // The tests reuse the same paths in different directories; an object left in the cache would
  // answer for a file of an earlier test.
  void TearDown() override {
    BuiltinResources::ClearCache();
    AssetRegistry::Clear();
  }
  // Turns a failed load into "none", so a missing file and a wrong match both show up as a plain
  // text difference.
  std::string Text(const std::string& path) {
    auto raw = BuiltinResources::Load<RawAsset>(path);
    return raw ? std::string(raw->text()) : "none";
  }
};

}  // namespace

TEST_F(BuiltinResourcesTest, PathsWithoutExtensionFindTheirFiles) {
  auto view = BuiltinResources::Load<ObjectTemplate>("Builtin/UI/Notify/NotifyView");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->root().children.at(0).name, "Text");
  // Compares pointers, not contents; view keeps the first object alive during the second load.
  EXPECT_EQ(view, BuiltinResources::Load("Builtin/UI/Notify/NotifyView"));  // the same object while it lives

  // A reference inside a built-in description names another built-in path.
  auto atlas = BuiltinResources::Load<SpriteAtlas>("Builtin/UI/Notify/icons");
  ASSERT_NE(atlas, nullptr);
  // For a description both .json and the type extension before it may be left out, so the short
  // and the longer path must reach one object.
  EXPECT_EQ(atlas, BuiltinResources::Load("Builtin/UI/Notify/icons.spriteatlas"));
  EXPECT_EQ(atlas->GetSprite("i")->texture, BuiltinResources::Load("Builtin/Tex/bg"));
  EXPECT_EQ(atlas->GetSprite("i")->texture->format(), TextureFormat::Alpha8);

  EXPECT_EQ(Text("Builtin/Data/a.b"), "dotted");  // only the last extension is dropped
  EXPECT_EQ(Text("Builtin/Data/a"), "none");
  // z.bytes sorts before z.txt, so the bare name picks it; giving the extension selects the other
  // file.
  EXPECT_EQ(Text("Builtin/Data/z"), "z bytes");  // the first match by file name
  EXPECT_EQ(Text("Builtin/Data/z.txt"), "z text");
}

TEST_F(BuiltinResourcesTest, BadPathsAndBadFilesGiveNone) {
  // Builtin/./Data/z would reach an existing file if the file system resolved it, yet the path is
  // refused for its form. The last path is well formed and its file exists, but the content is not
  // valid JSON.
  for (const char* path : {"", "Builtin/Missing", "../escape", "/abs/path", "Builtin//UI", "Builtin/./Data/z",
                           "Builtin\\Data\\z", "Builtin/Data/broken"}) {
    EXPECT_EQ(BuiltinResources::Load(path), nullptr) << path;
  }
}

TEST_F(BuiltinResourcesTest, AsyncLoadAnswersInALaterFrameWithTheSameObject) {
  auto request = BuiltinResources::LoadAsync("Builtin/UI/Notify/NotifyView");
  // Once the workers are idle the file work is over, so a request that is still not done shows
  // that completion waits for the frame step.
  WorkerPool::Shared().WaitIdle();
  EXPECT_FALSE(request->isDone());
  player->Step(0.02f);
  ASSERT_TRUE(request->isDone());
  ASSERT_NE(request->asset(), nullptr);
  EXPECT_EQ(request->asset(), BuiltinResources::Load("Builtin/UI/Notify/NotifyView"));
  auto missing = BuiltinResources::LoadAsync("Builtin/None");
  WorkerPool::Shared().WaitIdle();
  player->Step(0.02f);
  // A failed load finishes as well; callers must test the asset and not just isDone().
  EXPECT_TRUE(missing->isDone());
  EXPECT_EQ(missing->asset(), nullptr);
}
