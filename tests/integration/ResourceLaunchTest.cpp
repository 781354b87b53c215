/*
 * Builds a small game whose bundles all ship in its package, boots it through GameMain and checks
 * loading, bundle expiry and the reporting of broken content. SetUp lays out the package and
 * built-in folders and installs the manual clock; a test may damage files next, and only then
 * calls Boot. From there RunUntil drives frames until a logged message or a state appears. Time
 * moves only through Frame, so expiry does not depend on the speed of the machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "GameBoot.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "app/BundleCommand.h"
#include "core/GlobalDefine.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "engine/ui/CanvasScaler.h"
#include "launch/GameMain.h"
#include "native/binding/NativeLibrary.h"
#include "resource/AssetBundleMgr.h"
#include "resource/ResourceMgr.h"
#include "update/UpdateMgr.h"

using namespace QuonCore::Resource;
using Engine::LogType;
namespace fs = std::filesystem;

namespace {

using Control = int (*)(const char*, const char*);

const auto& kSources = QuonTest::kFixtureBundleSources;

// A fixture game (package, built-in folder, content built as `quon bundle build` does)
// booted through GameMain on a manual clock.
struct ResourceLaunchTest : ::testing::Test {
  QuonTest::TempDir dir;
  Engine::ManualClock clock;
  std::unique_ptr<Engine::Player> player;
  std::string pkg, assets;

  void SetUp() override {
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    auto control = reinterpret_cast<Control>(QuonCore::Native::NativeLibrary::Bind("HostControl"));
    ASSERT_NE(control, nullptr);
    control("reset", "{}");
    pkg = dir / "game/package";
    assets = pkg + "/Android/AssetBundle/";
    control("configure", ("{\"packagePath\":\"" + pkg + "\"}").c_str());
    for (const auto& [name, text] : kSources) QuonTest::WriteFile(dir / ("src/" + name), text);
    std::string error;
    // The build writes straight into the package's bundle folder, so everything is present locally
    // and no content server is needed.
    ASSERT_TRUE(QuonApp::BuildContent(dir / "src", assets, error)) << error;
    QuonTest::WriteFile(pkg + "/Android/Update/update.json",
                        R"({"product": "vrdo", "version": 2, "appversion": "1.0.0"})");
    QuonTest::WriteFile(dir / "game/builtin/Builtin/UI/Screen/BlackBorderView.prefab",
                        R"({"name": "BlackBorderView"})");
    fs::create_directories(dir / "data");
    Engine::Clock::SetBackend(&clock);
  }
  void TearDown() override {
    // The player is null when no Boot took place, or when a test has already called TearDown
    // itself, so TearDown can run twice.
    if (player) player->Quit();
    player.reset();
    Engine::Clock::SetBackend(nullptr);
    UpdateMgr::Reset();
    QuonCore::GlobalDefine::ResetForTests();
  }

  void Boot() { player = QuonTest::BootGame(dir / "data", pkg, dir / "game/builtin"); }
  // Waiting for the shared pool first means that work queued in the previous frame is finished
  // before this Step, whatever the machine's speed. The clock moves by 50 ms, the same amount the
  // step is given.
  void Frame() {
    Engine::WorkerPool::Shared().WaitIdle();
    clock.AdvanceMilliseconds(50);
    player->Step(0.05f);
  }
  // 300 frames amount to 15 s on the manual clock, though they take far less real time. The
  // condition is evaluated again for the result, so it must have no side effects.
  bool RunUntil(const std::function<bool()>& done, int limit = 300) {
    for (int i = 0; i < limit && !done(); ++i) Frame();
    return done();
  }
};

}  // namespace

TEST_F(ResourceLaunchTest, AFixtureGameReachesCompletedAndLoadsThroughTheFacade) {
  QuonTest::LogCapture log;
  Boot();
  ASSERT_TRUE(RunUntil([&log] { return log.Contains(LogType::Log, "OnInitCallback Completed"); }));
  EXPECT_TRUE(UpdateMgr::isStarted());
  EXPECT_FALSE(log.Contains(LogType::Error, "找不到资源"));
  auto* canvas = Engine::GameObject::Find("Canvas");
  ASSERT_TRUE(canvas);
  EXPECT_TRUE(canvas->transform()->Find("BlackBorderView"));
  EXPECT_TRUE(fs::exists(dir / "data/Android/Update/update.json"));  // first run seeded the update tree

  // Synchronous: the dependency opens first and the cross-bundle reference resolves.
  LoadErrorCode error = LoadErrorCode::None;
  auto main = std::dynamic_pointer_cast<Engine::ObjectTemplate>(ResourceMgr::Load("UI/Main.prefab", error));
  ASSERT_TRUE(main);
  EXPECT_EQ(error, LoadErrorCode::None);
  EXPECT_TRUE(AssetBundleMgr::GetOpenBundle("base.bundle"));
  EXPECT_TRUE(main->root().components.at(0).fields["sprite"].assetAs<Engine::SpriteAtlas>());
  EXPECT_TRUE(main->Instantiate());

  // Both bundles expire once unused: ui first, then base, which only ui held.
  AssetBundleMgr::SetExpiredTime(5);
  // The open ui.bundle counts as a dependant of base.bundle, which keeps base from expiring before
  // it.
  EXPECT_GT(AssetBundleMgr::bundleRefArray()[AssetBundleMgr::GetBundleIndex("base.bundle")].dependCount, 0);
  // The variable main still holds the loaded prefab here, so a pointer kept by the caller does not
  // keep the bundle open.
  ASSERT_TRUE(RunUntil([] { return !AssetBundleMgr::GetOpenBundle("ui.bundle"); }));
  ASSERT_TRUE(RunUntil([] { return !AssetBundleMgr::GetOpenBundle("base.bundle"); }));

  // Asynchronous: the answer comes in a later frame and opens both again.
  std::string answer;
  // The path is given with a backslash, and the answer reports it with a forward slash. The
  // argument is wrapped as std::string because std::any_cast needs the exact type; a plain literal
  // would be stored as const char* and the cast would throw.
  ResourceMgr::LoadAsync(
      "UI\\Other.prefab",
      [&answer](const std::string& p, const AssetObject& o, LoadErrorCode e, const LoadArg& arg) {
        answer =
            p + ":" + LoadErrorCodeName(e) + ":" + (o ? o->name() : "none") + ":" + std::any_cast<std::string>(arg);
      },
      std::string("arg"));
  EXPECT_TRUE(answer.empty());
  ASSERT_TRUE(RunUntil([&answer] { return !answer.empty(); }));
  // The source of Other.prefab is an empty object, so the object's name "Other" does not come from
  // its content.
  EXPECT_EQ(answer, "UI/Other.prefab:None:Other:arg");
  EXPECT_TRUE(AssetBundleMgr::GetOpenBundle("ui.bundle"));
  // Other.prefab refers to nothing itself. Base opens all the same because dependencies belong to
  // the bundle, and Main.prefab in ui.bundle needs it.
  EXPECT_TRUE(AssetBundleMgr::GetOpenBundle("base.bundle"));
}

TEST_F(ResourceLaunchTest, ACatalogEntryWhoseBundleIsMissingFailsItsLoadsOnly) {
  // Removed after the build and before the boot, so the catalog still lists Lost.prefab while its
  // bundle is gone.
  fs::remove(assets + "lost.bundle");
  QuonTest::LogCapture log;
  Boot();
  ASSERT_TRUE(RunUntil([&log] { return log.Contains(LogType::Log, "OnInitCallback Completed"); }));
  LoadErrorCode error = LoadErrorCode::None;
  EXPECT_FALSE(ResourceMgr::Load("UI/Lost.prefab", error));
  // The two ways of loading report the same missing file differently: BundleOpenFail here,
  // BundleNotExist from the asynchronous load below.
  EXPECT_EQ(error, LoadErrorCode::BundleOpenFail);
  LoadErrorCode asyncError = LoadErrorCode::None;
  bool done = false;
  ResourceMgr::LoadAsync("UI/Lost.prefab",
                         [&](const std::string&, const AssetObject& o, LoadErrorCode e, const LoadArg&) {
                           // The flag is set only for an empty object, so an answer that carried
                           // one would leave the wait below to run out and fail.
                           done = !o;
                           asyncError = e;
                         });
  ASSERT_TRUE(RunUntil([&done] { return done; }));
  EXPECT_EQ(asyncError, LoadErrorCode::BundleNotExist);
  EXPECT_TRUE(ResourceMgr::Load("UI/Other.prefab", error));
}

TEST_F(ResourceLaunchTest, BrokenGamesReportTheirLaunchFailure) {
  struct Case {
    const char* what;
    // Runs between SetUp and Boot, so the launch meets the damage from its first read.
    std::function<void()> breakIt;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"no build update.json", [this] { fs::remove(pkg + "/Android/Update/update.json"); },
       "OnInitCallback BuildJsonNotFound"},
      {"unparsable build update.json",
       [this] { QuonTest::WriteFile(pkg + "/Android/Update/update.json", "{\"version\":"); },
       "OnInitCallback BuildJsonParseError"},
      {"unparsable updated update.json",
       [this] { QuonTest::WriteFile(dir / "data/Android/Update/update.json", "not json"); },
       "OnInitCallback UpdateJsonParseError"},
      {"no info bundle", [this] { fs::remove(assets + "bundleinfo.bundle"); }, "OnInitCallback InfoBundleNotExist"},
      {"damaged info bundle", [this] { QuonTest::WriteFile(assets + "bundleinfo.bundle", "QUONBNDL"); },
       "OnInitCallback InfoBundleNotExist"},
      {"no catalog bundle", [this] { fs::remove(assets + "resourceinfo.bundle"); },
       "OnInitCallback ResourceInfoLoadFail"},
  };
  for (const auto& c : cases) {
    // Every case needs a fresh game, so the fixture's set-up and tear-down are called by hand
    // within the loop. The first call repeats what gtest has already done, and gtest's own
    // TearDown later finds no player.
    SetUp();
    c.breakIt();
    QuonTest::LogCapture log;
    Boot();
    ASSERT_TRUE(RunUntil([&log, &c] { return log.Contains(LogType::Error, c.logged); }, 100)) << c.what;
    // Another 20 frames, one second on the clock, give a launch that wrongly carried on the chance
    // to log Completed or start the update manager.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(log.Contains(LogType::Log, "OnInitCallback Completed")) << c.what;
    EXPECT_FALSE(UpdateMgr::isStarted()) << c.what;
    TearDown();
    // Removing both folders keeps one case's damage out of the next, such as the broken
    // update.json under data, which SetUp does not rewrite.
    fs::remove_all(dir / "data");
    fs::remove_all(dir / "game");
  }
}
