// `quon api` as a process: the files it writes (definitions, the API and component references) and how it fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "QuonProcess.h"
#include "TempDir.h"

using namespace std::chrono_literals;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ApiCommandTest : ::testing::Test {
  QuonTest::TempDir dir;
  // Runs `quon api` to its end and returns the exit status. A process still running after 60 s
  // gives -1, which no test expects, and the QuonProcess destructor then kills it.
  int Api(const std::vector<std::string>& args, const std::string& output = "api.out") {
    std::vector<std::string> all{"api"};
    all.insert(all.end(), args.begin(), args.end());
    QuonTest::QuonProcess api(all, dir.path(), dir / output);
    return api.Wait(60s).value_or(-1);
  }
};

TEST_F(ApiCommandTest, WritesLuaDefinitionsToAFileOrStdout) {
  ASSERT_EQ(Api({"--lua-defs", dir / "quon.lua"}), 0);
  const std::string defs = Read(dir / "quon.lua");
  // rfind with position 0 can match at the start alone, so this is a prefix check.
  EXPECT_EQ(defs.rfind("---@meta\n", 0), 0u);
  EXPECT_NE(defs.find("---@class QuonCore.Api.SysApi\n"), std::string::npos);
  // Nothing else reaches stdout: "-" gives the same text, usable in a pipe.
  ASSERT_EQ(Api({"--lua-defs", "-"}, "stdout.lua"), 0);
  EXPECT_EQ(Read(dir / "stdout.lua"), defs);
  // The comparisons above have already run by now; without luac5.4 just the syntax check is left
  // out.
  if (std::system("command -v luac5.4 >/dev/null 2>&1") != 0) GTEST_SKIP() << "luac5.4 missing (scripts/bootstrap.sh)";
  EXPECT_EQ(std::system(("luac5.4 -p " + dir / "quon.lua").c_str()), 0);
}

// The page is the command's output: regenerate it with
//   quon api --components docs/components.md
TEST_F(ApiCommandTest, ComponentReferencePageIsUpToDate) {
  ASSERT_EQ(Api({"--components", dir / "components.md"}), 0);
  const std::string generated = Read(dir / "components.md");
  EXPECT_NE(generated.find("\n## Text\n"), std::string::npos);
  EXPECT_NE(generated.find("| `fontSize` | integer | `24` | point size |"), std::string::npos);
  EXPECT_EQ(Read(QUON_SOURCE_DIR "/docs/components.md"), generated)
      << "docs/components.md is out of date: run quon api --components docs/components.md";
}

// The page is the command's output: regenerate it with
//   quon api --reference docs/api-reference.md
TEST_F(ApiCommandTest, ApiReferencePageIsUpToDate) {
  ASSERT_EQ(Api({"--reference", dir / "api-reference.md"}), 0);
  const std::string generated = Read(dir / "api-reference.md");
  for (const char* expected : {"\n## Entry points\n", "| `main.Update(dt)` |", "\n## Callbacks and threads\n",
                               "\n## `QuonCore.Audio.AudioPlayer`\n",
                               "### `QuonCore.Api.AudioApi.EndRecord() -> QuonCore.Audio.AudioOperError`\n"}) {
    EXPECT_NE(generated.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(Read(QUON_SOURCE_DIR "/docs/api-reference.md"), generated)
      << "docs/api-reference.md is out of date: run quon api --reference docs/api-reference.md";
}

TEST_F(ApiCommandTest, BadUsageAndUnwritableTargetsFail) {
  EXPECT_EQ(Api({}), 2);
  EXPECT_EQ(Api({"--lua-defs"}), 2);
  EXPECT_EQ(Api({"--defs", dir / "x.lua"}), 2);
  EXPECT_EQ(Api({"--lua-defs", dir / "missing/folder/x.lua"}), 1);
  EXPECT_NE(Read(dir / "api.out").find("quon api: cannot write"), std::string::npos);
  {
    QuonTest::QuonProcess full({"api", "--lua-defs", "-"}, dir.path(), "/dev/full");  // a device that is always full
    EXPECT_EQ(full.Wait(60s).value_or(-1), 1);
  }
}

}  // namespace
