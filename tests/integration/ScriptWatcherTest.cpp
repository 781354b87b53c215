/*
 * Checks that a watcher over a script folder reports the Lua files added, edited or removed since
 * it was last asked, subfolders included.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "launch/ScriptWatcher.h"

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

TEST(ScriptWatcherTest, SeesAddedChangedAndRemovedLuaFilesOnly) {
  QuonTest::TempDir dir;
  const std::string root = dir / "scripts";
  fs::create_directories(root + "/ui");
  QuonTest::WriteFile(root + "/main.lua", "return 1");
  QuonTest::WriteFile(root + "/ui/login.lua", "return 2");
  ScriptWatcher watcher(root);
  // Construction takes the first snapshot, so files already there are not changes.
  EXPECT_EQ(watcher.Changed(), Files{});

  // An edit of the same size is told by its time; notes beside the scripts are not scripts.
  QuonTest::WriteFile(root + "/ui/login.lua", "return 3");
  // Both writes may carry the same time, so this one is moved five seconds on by hand.
  fs::last_write_time(root + "/ui/login.lua", fs::last_write_time(root + "/main.lua") + std::chrono::seconds(5));
  QuonTest::WriteFile(root + "/ui/notes.txt", "x");
  QuonTest::WriteFile(root + "/ui/shop.lua", "return 4");
  EXPECT_EQ(watcher.Changed(), (Files{root + "/ui/login.lua", root + "/ui/shop.lua"}));
  // Each call is the baseline for the next, so a change is reported once.
  EXPECT_EQ(watcher.Changed(), Files{});

  fs::remove(root + "/main.lua");
  EXPECT_EQ(watcher.Changed(), Files{root + "/main.lua"});
}
