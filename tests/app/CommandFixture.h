#pragma once
// Tests that run `quon` commands one after another in a temporary folder, with a data
// directory of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QuonProcess.h"
#include "TempDir.h"

namespace QuonTest {

struct CommandFixture : ::testing::Test {
  TempDir dir;
  int runs = 0;

  void SetUp() override { ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1); }

  // The exit status and the output of one call, run in `dir`.
  std::pair<int, std::string> Quon(const std::vector<std::string>& args) {
    QuonProcess p(args, dir.path(), dir / ("out" + std::to_string(++runs)));
    const int status = p.Wait(std::chrono::seconds(60)).value_or(-1);
    return {status, p.Output()};
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Replaces the first `from` in the file by `to`.
  static void Replace(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = Read(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << path;
    WriteFile(path, text.replace(at, from.size(), to));
  }
};

}  // namespace QuonTest
