/*
 * Drives the client's script start from end to end: Lua sources are written to a temporary folder,
 * packed into one archive below the persistent data folder, and run through GameMain on a player
 * that the test steps by hand. A test packs its scripts first if it has any, creates the player
 * from Config, boots, and then reads the results from the captured log and from the functions
 * GameMain holds. The last test needs no player and asks ScriptLoader directly. The loader is
 * reached through static functions, so the fixture releases it after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "LogCapture.h"
#include "TempDir.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/CanvasScaler.h"
#include "launch/CoreMain.h"
#include "launch/GameMain.h"
#include "launch/ScriptLoader.h"
#include "native/binding/NativeLibrary.h"
#include "storage/YfsPacker.h"

namespace {

using Engine::LogType;

// Update prints the three counters, so one log line tells how often the other two callbacks had
// run by then. Requiring 'game.counter' also shows that a module in a subfolder of the archive is
// found.
const char* kMain = R"(
local counter = require 'game.counter'
main = {}
function main.Update(dt)
  counter.frames = counter.frames + 1
  counter.time = counter.time + dt
  print("update " .. counter.frames .. " late " .. counter.late .. " fixed " .. counter.fixed)
end
function main.LateUpdate() counter.late = counter.late + 1 end
function main.FixedUpdate() counter.fixed = counter.fixed + 1 end
print("main loaded")
)";

const char* kCounter = "return { frames = 0, late = 0, fixed = 0, time = 0 }\n";

struct ScriptLaunchTest : ::testing::Test {
  QuonTest::TempDir dir;
  QuonTest::LogCapture log;

  void SetUp() override { QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS); }
  // An archive left in the loader would still be there for the next test, and the test that
  // expects no archive would find one.
  void TearDown() override { QuonCore::Resource::ScriptLoader::Release(); }

  // Writes each source under src, packs that folder and stores the archive where the client reads
  // it. A key is a path relative to src, so "game/counter.lua" becomes the module game.counter.
  // Sources of an earlier call stay in src and would be packed again, unless the test removes the
  // folder in between. A failed ASSERT leaves only this helper, not the calling test.
  void PackScripts(const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) QuonTest::WriteFile(dir / ("src/" + name), text);
    std::string error;
    auto archive = QuonCore::Resource::YfsPacker::Pack(dir / "src", {}, error);
    ASSERT_TRUE(archive) << error;
    QuonTest::WriteFile(dir / "data/Android/Script/data.yfs", std::string(archive->begin(), archive->end()));
  }

  // Boots the client and runs the script start as the launch update's completion does.
  std::shared_ptr<GameMain> Boot(Engine::Player&) {
    // The unnamed player parameter is not read; it makes the caller own a player before the first
    // object is created.
    Engine::GameObject::Create("Canvas")->AddComponent<Engine::CanvasScaler>();
    auto gameMain = Engine::GameObject::Create("GameMain")->AddComponent<GameMain>();
    // The entry script has run by the time this returns: the first test finds "main loaded" before
    // it steps a frame.
    gameMain->OnUpdateCompleted(false);
    return gameMain;
  }

  Engine::PlayerConfig Config() {
    // The test without an archive never calls PackScripts, so the folder may not exist yet; one
    // that does is accepted.
    std::filesystem::create_directories(dir / "data");
    Engine::PlayerConfig config;
    config.persistentDataPath = dir / "data";
    return config;
  }
};

}  // namespace

TEST_F(ScriptLaunchTest, EntryScriptFromThePackedArchiveRunsEveryFrame) {
  PackScripts({{"main.lua", kMain}, {"game/counter.lua", kCounter}});
  Engine::Player player(Config());
  auto gameMain = Boot(player);
  EXPECT_TRUE(log.Contains(LogType::Log, "main loaded"));
  EXPECT_TRUE(gameMain->updateFunc && gameMain->lateUpdateFunc && gameMain->fixedUpdateFunc);
  for (int i = 0; i < 5; ++i) player.Step(0.05f);  // 0.25 s: twelve 0.02 s fixed steps
  // The first 0.05 s frame holds two whole fixed steps and carries 0.01 s over. They run before
  // Update, while LateUpdate comes after it and so still counts 0.
  EXPECT_TRUE(log.Contains(LogType::Log, "update 1 late 0 fixed 2"));
  // By the fifth Update only the four earlier frames have had their LateUpdate.
  EXPECT_TRUE(log.Contains(LogType::Log, "update 5 late 4 fixed 12"));
  player.Quit();
  // The test's own shared pointer keeps the component alive, so this shows that quitting empties
  // the function, not that the object is gone.
  EXPECT_FALSE(gameMain->updateFunc);
}

TEST_F(ScriptLaunchTest, MissingFunctionsAreLeftOutAndScriptErrorsAreLogged) {
  PackScripts({{"main.lua", "main = { Update = function(dt) error('update broke') end }\n"}});
  Engine::Player player(Config());
  auto gameMain = Boot(player);
  // Update counts as found although calling it will fail. The two names that main lacks give empty
  // functions.
  EXPECT_TRUE(gameMain->updateFunc);
  EXPECT_FALSE(gameMain->lateUpdateFunc);
  EXPECT_FALSE(gameMain->fixedUpdateFunc);
  player.Step(0.05f);
  // A second step after the failing one shows that a script error does not end the frame loop.
  player.Step(0.05f);
  EXPECT_TRUE(log.Contains(LogType::Error, "update broke"));
}

TEST_F(ScriptLaunchTest, WithoutAnArchiveRequireFailsAndFramesGoOn) {
  Engine::Player player(Config());
  auto gameMain = Boot(player);
  EXPECT_TRUE(log.Contains(LogType::Error, "脚本压缩包没有加载"));
  EXPECT_TRUE(log.Contains(LogType::Error, "module 'main' not found"));
  EXPECT_FALSE(gameMain->updateFunc);
  // No expectation follows: the test passes if a frame without script functions simply returns.
  player.Step(0.05f);
}

TEST_F(ScriptLaunchTest, ModuleAndSchemaNames) {
  PackScripts({{"a/b.lua", "x"}, {"main.lua", "m"}, {"proto/login.pb", "pb"}});
  QuonCore::Resource::ScriptLoader::LoadYfs(dir / "data/Android/Script/data.yfs");
  using QuonCore::Resource::ScriptLoader;
  // A missing entry becomes "none", which tells it apart from an entry that exists.
  auto text = [](const std::optional<ScriptLoader::Bytes>& b) {
    return b ? std::string(b->begin(), b->end()) : "none";
  };
  // The module loader the client installs lends the archive's bytes; both forms agree.
  auto view = [](const std::optional<std::span<const uint8_t>>& b) {
    return b ? std::string(b->begin(), b->end()) : "none";
  };
  // Dots and slashes both lead into folders, so "a.b" and "a/b" find a/b.lua. An empty or unknown
  // name gives no value instead of an error.
  for (const auto& [module, expected] : {std::pair{"main", "m"}, std::pair{"a.b", "x"}, std::pair{"a/b", "x"},
                                         std::pair{"", "none"}, std::pair{"c", "none"}}) {
    EXPECT_EQ(text(ScriptLoader::GetLuaScript(module)), expected) << module;
    EXPECT_EQ(view(ScriptLoader::LuaScriptView(module)), expected) << module;
  }
  // Schemas are asked for with their extension and are found under proto/, not by module name.
  EXPECT_EQ(text(ScriptLoader::GetProtobuffer("login.pb")), "pb");
  EXPECT_EQ(text(ScriptLoader::GetProtobuffer("")), "none");
  // A second archive replaces the first.
  std::filesystem::remove_all(dir / "src");
  PackScripts({{"only.lua", "o"}});
  ScriptLoader::LoadYfs(dir / "data/Android/Script/data.yfs");
  EXPECT_EQ(text(ScriptLoader::GetLuaScript("only")), "o");
  EXPECT_EQ(text(ScriptLoader::GetLuaScript("main")), "none");
  // After the release a lookup finds nothing. The view helper copies the bytes within the call, so
  // no span is used after its archive has gone.
  ScriptLoader::Release();
  EXPECT_EQ(view(ScriptLoader::LuaScriptView("only")), "none");
}
