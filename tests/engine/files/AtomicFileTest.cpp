/*
 * Checks the functions and writers that replace a file as a whole: success swaps in the full
 * contents and keeps the target's mode, while failure leaves the target and its folder untouched.
 * The tests work on real files in a temporary folder and list it afterwards to catch leftover
 * temporaries. They also pin down the naming pattern of those temporaries and the memory used when
 * copying a very large file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"
#include "engine/files/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Peak resident memory of this process, which Linux reports in KiB. The peak never falls, so the
// difference between two readings shows how far the work in between raised it.
long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

TEST(AtomicFile, ACopyReplacesTheTargetWholeOrNotAtAll) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "from", "new bytes");
  QuonTest::WriteFile(dir / "to", "old");
  ::chmod((dir / "to").c_str(), 0600);
  std::string error;
  ASSERT_TRUE(Engine::CopyFileReplacing(dir / "from", dir / "to", error)) << error;
  EXPECT_EQ(ReadAll(dir / "to"), "new bytes");
  // The target's own 0600 is kept, not the mode of the source.
  EXPECT_EQ(fs::status(dir / "to").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  for (const char* from : {"missing", "."}) {  // nothing to read, a folder
    SCOPED_TRACE(from);
    error.clear();
    EXPECT_FALSE(Engine::CopyFileReplacing(dir / from, dir / "to", error));
    EXPECT_FALSE(error.empty());
    // Still the result of the first copy: neither failure emptied or removed the target.
    EXPECT_EQ(ReadAll(dir / "to"), "new bytes");
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"from", "to"}));  // no temporary left
}

TEST(AtomicFile, ATargetThatIsNotARegularFileIsRefusedTouchingNothing) {
  QuonTest::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  QuonTest::WriteFile(dir / "file", "plain");
  fs::create_symlink(dir / "fifo", dir / "link");  // followed: it names the FIFO
  using Writer = bool (*)(const fs::path&, std::string&);
  // Wraps four entry points in one signature so that each meets the same targets. The copy reads
  // the plain file beside the target, so its source is valid and the refusal must come from the
  // target.
  const std::pair<const char*, Writer> writers[] = {
      {"WriteFileReplacing",
       [](const fs::path& p, std::string& e) {
         const uint8_t b = 'x';
         return Engine::WriteFileReplacing(p, std::span(&b, 1), e);
       }},
      {"CopyFileReplacing",
       [](const fs::path& p, std::string& e) { return Engine::CopyFileReplacing(p.parent_path() / "file", p, e); }},
      {"AtomicFileWriter", [](const fs::path& p, std::string& e) { return Engine::AtomicFileWriter().Open(p, e); }},
      {"AtomicFileBatch", [](const fs::path& p, std::string& e) { return Engine::AtomicFileBatch().Open(p, e); }},
  };
  for (const auto& [name, write] : writers) {
    for (const char* target : {"fifo", "folder", "link"}) {
      SCOPED_TRACE(std::string(name) + " " + target);
      std::string error;
      EXPECT_FALSE(write(dir / target, error));
      EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    }
  }
  // symlink_status looks at the entry itself without following it, so a link replaced by a file
  // would show here.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);  // no temporary
}

TEST(AtomicFile, TemporaryNamesAreTheWritersOwnAndNoGameFileMatches) {
  QuonTest::TempDir dir;
  // What the writer really leaves: a temporary held open while the file is written.
  const std::string longName(250, 'n');
  // The 250-character name is legal by itself, but the 6 characters before it and 15 after it
  // would make 271, over the usual Linux limit of 255. The writer has to shorten it and still
  // match the pattern.
  for (const std::string& target : {std::string("data.yfs"), longName}) {
    // Destroyed at the end of each round without a commit, which removes its temporary; that is
    // why the second round also finds exactly one entry.
    Engine::AtomicFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(dir / target, error)) << error;
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(dir.path())) made.push_back(e.path().filename());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(Engine::IsReplacingTemporaryName(made[0])) << made[0];
  }
  for (const char* name : {".quon~data.yfs.Ab12Cd.quontmp", ".quon~a.000000.quontmp"})
    EXPECT_TRUE(Engine::IsReplacingTemporaryName(name)) << name;
  // Hidden files a game keeps (the old shape of this writer's names among them).
  for (const char* name : {".profile.backup", ".settings.player", ".game.config", ".draft.ABC123", ".data.yfs.Ab12Cd",
                           ".quon~.Ab12Cd.quontmp", ".quon~x.Ab-2Cd.quontmp", ".quon~x.Ab12Cd.quontm",
                           "quon~x.Ab12Cd.quontmp", ".quon~xAb12Cdx.quontmp"}) {
    // The later names each break one part of the pattern: an empty target name, a '-' among the
    // six characters, a cut suffix, no leading dot, or no dot before the six characters.
    EXPECT_FALSE(Engine::IsReplacingTemporaryName(name)) << name;
  }
}

// An entry over 2 GiB (a package's bundle, say) is copied whole and streamed.
TEST(AtomicFile, AFileOver2GiBIsCopiedWholeWithoutHoldingItInMemory) {
  QuonTest::TempDir dir;
  // 2 GiB plus 4099 bytes: too large for a signed 32-bit count, and not a multiple of 4096, so the
  // copy also has to handle a short last piece.
  constexpr uint64_t kSize = (uint64_t{2} << 30) + 4096 + 3;
  std::error_code ec;
  // If the query fails, `available` is the largest possible value, so the test runs instead of
  // being skipped.
  if (fs::space(dir.path(), ec).available < 3 * kSize) GTEST_SKIP() << "needs " << 3 * kSize << " free bytes";
  {
    const int fd = ::open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize - 3)), 0);  // sparse: reads as zeros
    // The only bytes that are not zero sit at the very end, so a copy that stopped early or
    // misplaced its tail would be noticed.
    ASSERT_EQ(::pwrite(fd, "end", 3, static_cast<off_t>(kSize - 3)), 3);
    ::close(fd);
  }
  const long before = PeakKiB();
  std::string error;
  ASSERT_TRUE(Engine::CopyFileReplacing(dir / "big", dir / "copy", error)) << error;
  // The allowed growth is 256 MiB, an eighth of what holding the file would take.
  EXPECT_LT(PeakKiB() - before, 256 * 1024) << "the copy held the file in memory";
  ASSERT_EQ(fs::file_size(dir / "copy"), kSize);
  char tail[3] = {};
  const int fd = ::open((dir / "copy").c_str(), O_RDONLY);
  ASSERT_EQ(::pread(fd, tail, 3, static_cast<off_t>(kSize - 3)), 3);
  ::close(fd);
  EXPECT_EQ(std::string(tail, 3), "end");
}
