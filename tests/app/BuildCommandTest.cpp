// From `quon new` to a patched release with the tools alone: `quon build` makes the
// shipped game, `quon patch make` the patch between two builds, `quon serve content`
// serves it, and the shipped game installs it at its launch.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "CommandFixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using BuildCommandTest = QuonTest::CommandFixture;

// The server is started before either build, because the shipped game has to carry the server's
// address and that address is known only once the server has printed it. The same game folder `g`
// is then built twice, as v1 and, after an edit, as v2, and only v1 is run.
TEST_F(BuildCommandTest, ShippedBuildsPatchFromOneVersionToTheNext) {
  ASSERT_EQ(Quon({"new", "g"}).first, 0);
  fs::create_directories(dir / "served/android/1.0");
  QuonTest::QuonProcess server({"serve", "content", dir / "served"}, dir.path(), dir / "server.log");
  ASSERT_TRUE(server.WaitForOutput("listening on", 60s)) << server.Output();
  std::smatch port;
  // The match object keeps iterators into the searched string, so the output needs a named string
  // that outlives `port`. No port is asked for on the command line, so it is read from the output,
  // with group 1 holding the digits.
  const std::string listening = server.Output();
  ASSERT_TRUE(std::regex_search(listening, port, std::regex("127\\.0\\.0\\.1:(\\d+)")));
  const std::string url = "http://127.0.0.1:" + port[1].str();

  auto [built, builtOut] = Quon({"build", "g", "v1", "--server", url});
  ASSERT_EQ(built, 0) << builtOut;
  // The scripts must reach the package inside data.yfs and not as a loose folder, which the
  // listing below confirms by finding main.lua.
  EXPECT_FALSE(fs::exists(dir / "v1/package/develop"));
  EXPECT_FALSE(fs::exists(dir / "v1/scripts"));
  auto [listed, listing] = Quon({"yfs", "ls", dir / "v1/package/Android/Script/data.yfs"});
  EXPECT_EQ(listed, 0);
  EXPECT_NE(listing.find("main.lua"), std::string::npos) << listing;

  // Version 2 changes a script; the patch 1 -> 2 and the remote configuration are served.
  Replace(dir / "g/scripts/main.lua", "print('game ready')", "print('version two ready')");
  ASSERT_EQ(Quon({"build", "g", "v2", "--server", url, "--version", "2"}).first, 0);
  auto [patched, patchOut] = Quon({"patch", "make", dir / "v1/package", dir / "v2/package", dir / "served/android/1.0",
                                   "--version", "2", "--url-base", url + "/android/1.0", "--patch-list",
                                   dir / "served/android/1.0/patchlist.json", "--product", "vrdo", "--key", "1.0"});
  ASSERT_EQ(patched, 0) << patchOut;
  // This file comes from the v2 build, so the installed v1 game is told about version 2 by the
  // server and not by its own package.
  fs::copy_file(dir / "v2/package/Android/Update/update.json", dir / "served/android/1.0/update.json");

  // The awaited text is printed only by version 2's script, so v1 can reach it only after
  // installing the patch.
  auto [ran, runOut] = Quon({"run", "v1", "--until", "version two ready"});
  EXPECT_EQ(ran, 0) << runOut;
  EXPECT_EQ(runOut.find("[Error]"), std::string::npos) << runOut;
  EXPECT_NE(server.Output().find("GET /android/1.0/patch_2.zip 200"), std::string::npos) << server.Output();
}

TEST_F(BuildCommandTest, RefusesWhatCannotShip) {
  ASSERT_EQ(Quon({"new", "g"}).first, 0);
  QuonTest::WriteFile(dir / "used/keep.txt", "mine");
  // Status 2 goes with a malformed option value, status 1 with a game or folder that the command
  // refuses after reading well-formed arguments.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"build", "g", "out"}, 1, "has no \"urlupdate\""},
      {{"build", "g", "used", "--server", "http://h:1"}, 1, "exists and is not an empty folder"},
      {{"build", "nothing", "out", "--server", "http://h:1"}, 1, "app.json"},
      {{"build", "g", "out", "--server", "h:1"}, 2, "is not an address"},
      {{"build", "g", "out", "--server", "http://h:1", "--version", "0"}, 2, "not a positive integer"},
  };
  for (const auto& c : cases) {
    auto [status, output] = Quon(c.args);
    EXPECT_EQ(status, c.status) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
  // The cases aimed at `out` share that folder, so one check after the loop catches a leftover
  // from any of them.
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(Read(dir / "used/keep.txt"), "mine");
  // A content mistake names its place and stops the build.
  QuonTest::WriteFile(dir / "g/content/ui.bundle/assets/resources/UI/Main.prefab",
                      "{\"components\": [{\"$type\": \"Buton\"}]}");
  auto [status, output] = Quon({"build", "g", "out", "--server", "http://h:1"});
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("Main.prefab:1:27: unknown component type \"Buton\""), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
