/*
 * Boots GameMain on a bare scene with the real plugin library loaded and checks the start-up and
 * release sequence, worker file reads, the choice of persistent folder and the canvas scaling. The
 * fixture resets the plugin and listens to the steps CoreMain reports; tests then configure the
 * plugin through HostControl, create a Player, call Boot and step frames. The plugin, CoreMain and
 * GlobalDefine hold state outside the fixture, so configuration has to come before Boot and is
 * undone afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../storage/ZipFixtures.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GlobalDefine.h"
#include "core/MD5.h"
#include "core/ReadFileTask.h"
#include "core/ThreadMgr.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/CanvasScaler.h"
#include "launch/CoreMain.h"
#include "launch/GameMain.h"
#include "native/binding/NativeLibrary.h"

namespace {

using Control = int (*)(const char*, const char*);

Control PluginControl() { return reinterpret_cast<Control>(QuonCore::Native::NativeLibrary::Bind("HostControl")); }

struct LaunchTest : ::testing::Test {
  QuonTest::TempDir dir;
  std::vector<std::string> steps;

  void SetUp() override {
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    // A failed assertion in SetUp makes gtest skip the test body, so no test calls through a null
    // control function.
    ASSERT_NE(PluginControl(), nullptr);
    PluginControl()("reset", "{}");
    QuonCore::CoreMain::SetStepListener([this](std::string_view s) { steps.emplace_back(s); });
  }
  void TearDown() override {
    // The listener captures this fixture, so it must be removed before the fixture is destroyed.
    QuonCore::CoreMain::SetStepListener(nullptr);
    QuonCore::GlobalDefine::ResetForTests();
  }

  Engine::PlayerConfig Config(const std::string& persistent) {
    Engine::PlayerConfig config;
    config.persistentDataPath = persistent;
    config.screenWidth = 2340;
    config.screenHeight = 1080;
    return config;
  }

  static std::shared_ptr<GameMain> Boot() {
    auto canvas = Engine::GameObject::Create("Canvas");
    canvas->AddComponent<Engine::CanvasScaler>();
    auto go = Engine::GameObject::Create("GameMain");
    return go->AddComponent<GameMain>();
  }
};

}  // namespace

TEST_F(LaunchTest, InitAndReleaseRunInTheirFixedOrders) {
  {
    // The inner scope destroys the player before the checks below, so they see the state after a
    // complete shutdown.
    Engine::Player player(Config(dir.path()));
    Boot();
    EXPECT_TRUE(QuonCore::CoreMain::isRunning());
    for (int i = 0; i < 5; ++i) player.Step(1.0f / 30);
    player.Quit();
  }
  EXPECT_FALSE(QuonCore::CoreMain::isRunning());
  // Release is not the mirror image of start-up: NetworkMgr, AudioMgr and UIMgr go in the order
  // they came. The plugin, loaded first, is unloaded before the log handler goes, and the Lua
  // environment is disposed last. The five frames stepped in between add no entry.
  const std::vector<std::string> expected = {
      "NativeApi.Load", "CoroutineMgr.Init", "GlobalDefine.Init", "LogHandler.Init", "NetworkMgr.Init", "AudioMgr.Init",
      "UIMgr.Init", "GameTime.UpdateFrameTime", "ResourceMgr.Init", "ResHelper.Init",
      // quit
      "AnimManager.Release", "LuaCleaner.Clean", "AssetBundleUpdateMgr.Release", "ResHelper.Release",
      "NetworkMgr.Release", "AudioMgr.Release", "UIMgr.Release", "ThreadMgr.Release", "ResourceMgr.Release",
      "CoroutineMgr.Release", "NativeApi.Unload", "LogHandler.Release", "LuaEnv.Dispose"};
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Log"));
  EXPECT_EQ(QuonCore::CoroutineMgr::instance(), nullptr);
}

TEST_F(LaunchTest, WorkerTasksReadPackageFilesFromTheFirstFrame) {
  using namespace QuonCore::Util::Thread;
  // The readers are static and may be left over from an earlier test in the process. With both
  // cleared, the tasks can succeed only if the boot installs readers again.
  ReadFileTask::SetReader(nullptr);  // as before any start-up
  CalcFileMD5Task::SetReader(nullptr);
  // A zip package, which only the plugin can read.
  const std::string package = dir / "package.zip";
  ZipFixtures::MakeZip(package, {ZipFixtures::File("Android/a.txt", "alpha")});
  ASSERT_EQ(PluginControl()("configure", ("{\"packagePath\": \"" + package + "\"}").c_str()), 1);
  Engine::PlayerConfig config = Config(dir / "data");
  config.packageContentPath = package;
  {
    Engine::Player player(config);
    Boot();
    std::optional<std::vector<uint8_t>> read, md5;
    int answers = 0;
    // Both tasks are queued before the first Step, which is the earliest point at which game code
    // could ask for a file.
    ThreadMgr::Run(ReadFileTask::Get(package + "/Android/a.txt", [&](const std::string&, const auto& data) {
      read = data;
      ++answers;
    }));
    ThreadMgr::Run(
        std::make_shared<CalcFileMD5Task>(package + "/Android/a.txt", [&](const std::string&, const auto& d) {
          md5 = d;
          ++answers;
        }));
    // The workers run in real time, so each frame sleeps 1 ms to let them progress. If a task is
    // never answered, the loop gives up after 600 frames and the empty optional fails its
    // comparison below.
    for (int i = 0; i < 600 && answers < 2; ++i) {
      player.Step(1.0f / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(read, std::vector<uint8_t>({'a', 'l', 'p', 'h', 'a'}));
    EXPECT_EQ(md5, QuonCore::MD5::Compute(std::vector<uint8_t>({'a', 'l', 'p', 'h', 'a'})));
    player.Quit();
  }
  // Takes the zip back out of the plugin's configuration, since its file vanishes with this test's
  // folder.
  PluginControl()("configure", "{\"packagePath\": null}");
}

TEST_F(LaunchTest, PersistentRootAndItsFallback) {
  {
    Engine::Player player(Config(dir.path()));
    Boot();
    EXPECT_EQ(QuonCore::GlobalDefine::persistentDataPath(), dir.path());
    EXPECT_EQ(QuonCore::GlobalDefine::screenWidth(), 2340);
    // With no height configured in the plugin the result is 540, half of the 1080 screen height
    // from Config; the second boot gets the plugin's 400 instead.
    EXPECT_EQ(QuonCore::GlobalDefine::keyboardHeight(), 540);
  }
  // A persistent folder where "Log/" cannot be made (a file is in the way): the
  // plugin's internal storage path is used.
  QuonTest::WriteFile(dir / "blocked/Log", "file");
  std::string internal = dir / "internal";
  PluginControl()("configure", ("{\"internalStoragePath\":\"" + internal + "\",\"keyboardHeight\":400}").c_str());
  {
    Engine::Player player(Config(dir / "blocked"));
    Boot();
    EXPECT_EQ(QuonCore::GlobalDefine::persistentDataPath(), internal);
    EXPECT_EQ(QuonCore::GlobalDefine::keyboardHeight(), 400);
  }
}

TEST_F(LaunchTest, NoUsableRootIsReportedAndTheLaunchGoesOn) {
  QuonTest::LogCapture log;
  // The folder "missing" is not created, and after the reset in SetUp no internal storage path is
  // configured either, so the fallback of the previous test is not available.
  Engine::Player player(Config(dir / "missing"));
  Boot();
  player.Step(1.0f / 30);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "OnInitCallback PersistPathError"));
  EXPECT_TRUE(QuonCore::CoreMain::isRunning());
  // ResHelper.Init is the last start-up step, so finding it at the end shows that the error cut
  // nothing short.
  EXPECT_EQ(steps.back(), "ResHelper.Init");
}

TEST_F(LaunchTest, CanvasScalerMatchesHeightOnlyWhenTheScreenIsWider) {
  struct Case {
    // The reference is 1280x720, a ratio of about 1.78. 2340x1080 is about 2.17, wider, so height
    // is matched (1); 1024x768 is about 1.33 and gives 0; an equal ratio also gives 0.
    int w, h;
    float factor;
  } cases[] = {{2340, 1080, 1}, {1024, 768, 0}, {1280, 720, 0}};
  for (const auto& c : cases) {
    Engine::Player player(Engine::PlayerConfig{});
    auto canvas = Engine::GameObject::Create("Canvas");
    auto scaler = canvas->AddComponent<Engine::CanvasScaler>();
    scaler->referenceResolution = {1280, 720};
    // Starts at neither 0 nor 1, so each expected value proves that the reset wrote it.
    scaler->matchWidthOrHeight = 0.5f;
    QuonCore::GlobalDefine::UpdateScreenSize(c.w, c.h);
    GameMain::ResetCanvasScalerScreenMatchMode();
    EXPECT_EQ(scaler->matchWidthOrHeight, c.factor) << c.w << "x" << c.h;
  }
}
