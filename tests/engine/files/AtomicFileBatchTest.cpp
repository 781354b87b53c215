/*
 * Checks that a batch of file replacements takes effect together at Commit, and that a batch
 * destroyed without it leaves the folder as it was. Each test works in its own temporary folder,
 * adds new contents, and then compares file contents and the number of entries, which would reveal
 * a leftover temporary.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "engine/files/AtomicFile.h"

namespace fs = std::filesystem;
using Engine::AtomicFileBatch;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The span only borrows the text. The tests pass temporaries that die at the end of the Add
// statement, so Add must be done with the bytes when it returns.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Counts folders as well as files, at every depth.
size_t EntriesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

TEST(AtomicFileBatch, ReplacesEveryTargetOnlyAtCommitKeepingModes) {
  QuonTest::TempDir dir;
  fs::create_directories(dir / "sub");
  QuonTest::WriteFile(dir / "a.txt", "old a");
  chmod((dir / "a.txt").c_str(), 0600);
  AtomicFileBatch batch;
  std::string error;
  ASSERT_TRUE(batch.Add(dir / "a.txt", Bytes("new a"), error)) << error;
  ASSERT_TRUE(batch.Add(dir / "sub/b.txt", Bytes("new b"), error)) << error;
  EXPECT_EQ(batch.size(), 2u);
  EXPECT_EQ(Read(dir / "a.txt"), "old a");  // nothing replaced before the commit
  EXPECT_FALSE(fs::exists(dir / "sub/b.txt"));
  ASSERT_TRUE(batch.Commit(error)) << error;
  EXPECT_EQ(batch.size(), 0u);
  EXPECT_EQ(Read(dir / "a.txt"), "new a");
  EXPECT_EQ(Read(dir / "sub/b.txt"), "new b");
  struct stat st {};
  ASSERT_EQ(stat((dir / "a.txt").c_str(), &st), 0);
  // The mask drops the file type bits; 0600 was set on the old file and must carry over to its
  // replacement.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(EntriesIn(dir.path()), 3u);  // a.txt, sub, sub/b.txt: no temporaries left
}

TEST(AtomicFileBatch, ABatchNotCommittedOrAFailedAddLeavesEverythingAsItWas) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "a.txt", "old a");
  std::string error;
  {
    AtomicFileBatch batch;
    ASSERT_TRUE(batch.Add(dir / "a.txt", Bytes("new a"), error));
    ASSERT_TRUE(batch.Add(dir / "c.txt", Bytes("new c"), error));
    // The target's folder does not exist, so this Add fails while two good ones are already
    // pending.
    EXPECT_FALSE(batch.Add(dir / "missing/d.txt", Bytes("d"), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
  }
  EXPECT_EQ(Read(dir / "a.txt"), "old a");
  EXPECT_FALSE(fs::exists(dir / "c.txt"));
  // Only a.txt remains: the pending contents went away with the batch.
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}
