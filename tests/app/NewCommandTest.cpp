// `quon new` as a process: the game it writes runs offline at once, and its scripts and
// content are edited in place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CommandFixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using NewCommandTest = QuonTest::CommandFixture;

bool HasErrorOrWarning(const std::string& output) {
  return output.find("[Error]") != std::string::npos || output.find("[Warning]") != std::string::npos;
}

TEST_F(NewCommandTest, NewGameRunsOfflineAndPicksUpEditsOnTheNextRun) {
  auto [made, madeOut] = Quon({"new", "g", "--name", "Tiny Game"});
  ASSERT_EQ(made, 0) << madeOut;
  EXPECT_NE(Read(dir / "g/app.json").find("\"com.example.tinygame\""), std::string::npos);

  auto [first, firstOut] = Quon({"run", "g", "--until", "game ready"});
  EXPECT_EQ(first, 0) << firstOut;
  EXPECT_FALSE(HasErrorOrWarning(firstOut)) << firstOut;

  // A script edit and a content edit, each seen by the next run with no other command.
  Replace(dir / "g/scripts/main.lua", "print('game ready')",
          "print('title is ' .. screen:FindChild('Title'):GetComponent('Text').text)");
  Replace(dir / "g/content/ui.bundle/assets/resources/UI/Main.prefab", "\"Tiny Game\"", "\"Renamed\"");
  auto [second, secondOut] = Quon({"run", "g", "--until", "title is Renamed"});
  EXPECT_EQ(second, 0) << secondOut;
  EXPECT_FALSE(HasErrorOrWarning(secondOut)) << secondOut;

  // The button on the screen answers a tap at its centre (screen 1280x720, button 60 below the centre, y up).
  QuonTest::WriteFile(dir / "tap.txt", "wait \"title is\"\n5 tap 640 300\n");
  auto [tapped, tappedOut] = Quon({"run", "g", "--input", dir / "tap.txt", "--until", "start tapped 1"});
  EXPECT_EQ(tapped, 0) << tappedOut;
}

TEST_F(NewCommandTest, RefusesAFolderInUseAndBadArguments) {
  fs::create_directories(dir / "used");
  QuonTest::WriteFile(dir / "used/notes.txt", "mine");
  QuonTest::WriteFile(dir / "afile", "x");
  fs::create_directories(dir / "empty");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"new", "used"}, 1, "exists and is not an empty folder"},
      {{"new", "afile"}, 1, "exists and is not an empty folder"},
      {{"new", "fresh", "--identifier", "nodots"}, 2, "not a reverse-domain name"},
      {{"new"}, 2, "usage: quon new"},
  };
  for (const auto& c : cases) {
    auto [status, output] = Quon(c.args);
    EXPECT_EQ(status, c.status) << c.args.back() << ": " << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
  EXPECT_EQ(Read(dir / "used/notes.txt"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "used"), fs::directory_iterator()), 1);
  EXPECT_EQ(Read(dir / "afile"), "x");
  EXPECT_FALSE(fs::exists(dir / "fresh"));
  // An empty folder is taken.
  auto [status, output] = Quon({"new", "empty"});
  EXPECT_EQ(status, 0) << output;
  EXPECT_TRUE(fs::is_regular_file(dir / "empty/scripts/main.lua"));
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
  }
}

}  // namespace
