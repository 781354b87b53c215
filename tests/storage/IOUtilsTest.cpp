/*
 * Exercises IOUtils on plain files in a temporary folder, from joining paths to copying, moving
 * and asynchronous reads and writes. Apart from the path table, each test builds a small tree,
 * makes its calls, and checks the return values together with the disk or the captured log.
 * Synchronous calls are checked at once, but asynchronous ones must be driven: ThreadMgr::Update
 * delivers finished reads and Player::Step runs queued writes. The fixture prepares the coroutine
 * and time state they share, and waits for pool work at the end so that none runs on into the next
 * test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "LogCapture.h"
#include "TempDir.h"
#include "ZipFixtures.h"
#include "core/CacheBuffer.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/ThreadMgr.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "storage/IOUtils.h"

using QuonCore::Util::IOUtils;
using QuonTest::WriteFile;
using ZipFixtures::ReadBytes;
using ZipFixtures::Tree;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Plain files only: no package content folder is configured.
struct IOUtilsTest : ::testing::Test {
  // Declared first and so destroyed last, after the player and the log capture.
  QuonTest::TempDir tmp;
  Engine::Player player{Engine::PlayerConfig{}};
  QuonTest::LogCapture log;

  void SetUp() override {
    IOUtils::ResetForTests();
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
  }
  void TearDown() override {
    QuonCore::CoroutineMgr::Release();
    QuonCore::Util::Thread::ThreadMgr::Release();
    // A read started without a callback gives a test nothing to wait for, so a worker could still
    // be using the temporary folder here.
    Engine::WorkerPool::Shared().WaitIdle();
  }
  std::string P(const std::string& name) const { return tmp / name; }
  bool Logged(const std::string& text) const { return log.Contains(Engine::LogType::Error, text); }
};

}  // namespace

// An absolute path, including a jar: one, is returned without the folder. A relative path is
// appended with exactly one slash, whether or not the folder ends in one, and backslashes in both
// parts become forward slashes. If either part is empty, the other comes back as it is.
TEST(IOUtilsPath, GetAbsolutePath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* expected;
  } cases[] = {
      {"a\\b.txt", "C:\\data", "C:/data/a/b.txt"},
      {"/x", "/root", "/x"},
      {"", "/root/", "/root/"},
      {"y", "", "y"},
      {"y", "/root/", "/root/y"},
      {"jar:file:///app.apk!/assets/x", "/root", "jar:file:///app.apk!/assets/x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IOUtils::GetAbsolutePath(c.path, c.dir), c.expected) << c.path << " under " << c.dir;
  }
}

TEST_F(IOUtilsTest, ExistsAndFileExistsTellFilesFromFolders) {
  WriteFile(P("dir/f.txt"), "x");
  // A path of blanks counts as empty. For plain files a folder satisfies Exists but not
  // FileExists, unlike folders inside a package.
  struct Case {
    std::string path;
    bool exists;
    bool fileExists;
  } cases[] = {
      {"", false, false},           {" \t ", false, false},
      {P("dir/f.txt"), true, true}, {P("dir\\f.txt"), true, true},  // backslashes are separators
      {P("dir"), true, false},      {P("dir/missing"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IOUtils::Exists(c.path), c.exists) << c.path;
    EXPECT_EQ(IOUtils::FileExists(c.path), c.fileExists) << c.path;
  }
}

TEST_F(IOUtilsTest, GetBinaryAssetTellsAnEmptyFileFromAMissingOne) {
  WriteFile(P("empty"), "");
  // The length is given because a string built from the bare literal would stop at the zero byte
  // and hold only "a".
  WriteFile(P("data.bin"), std::string("a\0b", 3));
  fs::create_directories(P("folder"));
  // An empty plain file yields an empty array, where an empty package asset yields none.
  EXPECT_EQ(IOUtils::GetBinaryAsset(P("empty")), Bytes());
  EXPECT_EQ(IOUtils::GetBinaryAsset(P("data.bin")), Bytes({'a', 0, 'b'}));
  EXPECT_EQ(IOUtils::GetBinaryAsset(P("missing")), std::nullopt);
  EXPECT_EQ(IOUtils::GetBinaryAsset(P("folder")), std::nullopt);
  EXPECT_EQ(IOUtils::GetBinaryAsset(""), std::nullopt);
  for (const auto& m : log.Messages()) EXPECT_NE(m.type, Engine::LogType::Error) << m.text;  // missing is no error
  EXPECT_EQ(IOUtils::GetTextAsset(P("data.bin")), std::string("a\0b", 3));
}

TEST_F(IOUtilsTest, GetBinaryAssetIntoABufferReusesItOrTakesAPooledOne) {
  const std::string content(300, 'q');
  WriteFile(P("f"), content);
  int32_t length = -1;

  // Filled with 7 so that bytes the read should leave alone can be recognised afterwards.
  Bytes large(1000, 7);
  const uint8_t* before = large.data();
  ASSERT_TRUE(IOUtils::GetBinaryAsset(P("f"), large, length));
  EXPECT_EQ(length, 300);
  EXPECT_EQ(large.data(), before);  // long enough: read in place
  EXPECT_EQ(std::string(large.begin(), large.begin() + length), content);
  // Index 300 is the first position after the file's content and must keep its old value.
  EXPECT_EQ(large[300], 7);

  Bytes small(10, 7);
  ASSERT_TRUE(IOUtils::GetBinaryAsset(P("f"), small, length));
  EXPECT_EQ(length, 300);
  int32_t bucket = 0;
  QuonCore::BlockQueue<Bytes>* queue = nullptr;
  // Asks the cache which buffer size serves 300 bytes instead of fixing that number here; the
  // queue it also returns is not needed.
  QuonCore::CacheBuffer::GetPreset(300, bucket, queue);
  EXPECT_EQ(small.size(), static_cast<size_t>(bucket));  // a pooled buffer, longer than the file
  EXPECT_EQ(std::string(small.begin(), small.begin() + length), content);

  // A failed read must also reset length, which still holds 300 from the read before, so that a
  // caller cannot mistake old bytes for the file.
  EXPECT_FALSE(IOUtils::GetBinaryAsset(P("missing"), small, length));
  EXPECT_EQ(length, 0);
}

TEST_F(IOUtilsTest, GetFilesListsOnlyTheFilesDirectlyInAFolder) {
  WriteFile(P("d/b.txt"), "");
  WriteFile(P("d/a.txt"), "");
  WriteFile(P("d/sub/deep.txt"), "");
  // Sorted by name although b.txt was created first; sub and the file inside it are left out.
  const std::vector<std::string> expected{P("d/a.txt"), P("d/b.txt")};
  EXPECT_EQ(IOUtils::GetFiles(P("d")), expected);
  // The trailing slash must not be doubled in the returned paths.
  EXPECT_EQ(IOUtils::GetFiles(P("d/")), expected);
  EXPECT_EQ(IOUtils::GetFiles(P("missing")), std::nullopt);
  EXPECT_TRUE(Logged("GetFiles " + P("missing") + " Error "));
}

TEST_F(IOUtilsTest, DeleteRemovesFilesAndWholeFoldersButNotWhatLinksPointTo) {
  WriteFile(P("f.txt"), "x");
  WriteFile(P("d/sub/g.txt"), "x");
  WriteFile(P("kept/h.txt"), "x");
  // Deleting the link must remove the link itself and not follow it into kept.
  fs::create_directory_symlink(P("kept"), P("link"));

  EXPECT_FALSE(IOUtils::Delete(""));
  // What counts is that nothing is left at the path, so a missing one is a success; an empty path
  // is refused.
  EXPECT_TRUE(IOUtils::Delete(P("missing")));
  EXPECT_TRUE(IOUtils::Delete(P("f.txt")));
  EXPECT_TRUE(IOUtils::Delete(P("d")));
  EXPECT_TRUE(IOUtils::Delete(P("link")));
  // Compares everything that remains, with folders marked by a trailing slash, so both leftovers
  // and extra removals would show.
  EXPECT_EQ(Tree(tmp.path()), (std::set<std::string>{"kept/", "kept/h.txt"}));
}

// A length of 0 can mean an empty file, a folder, a missing path or an empty one, so callers
// cannot use it to test for existence.
TEST_F(IOUtilsTest, GetFileLengthCountsPlainFilesOnly) {
  WriteFile(P("f"), "12345");
  fs::create_directories(P("d"));
  EXPECT_EQ(IOUtils::GetFileLength(P("f")), 5);
  EXPECT_EQ(IOUtils::GetFileLength(P("d")), 0);
  EXPECT_EQ(IOUtils::GetFileLength(P("missing")), 0);
  EXPECT_EQ(IOUtils::GetFileLength(""), 0);
}

TEST_F(IOUtilsTest, CreateFolderMakesParentsAndReportsAFileInTheWay) {
  EXPECT_TRUE(IOUtils::CreateFolder(P("a/b/c")));
  EXPECT_TRUE(fs::is_directory(P("a/b/c")));
  // A folder that is already there counts as success, so callers need not check first.
  EXPECT_TRUE(IOUtils::CreateFolder(P("a/b/c")));
  EXPECT_FALSE(IOUtils::CreateFolder(""));
  WriteFile(P("file"), "x");
  // Here file is a plain file, so no folder can be made below it.
  EXPECT_FALSE(IOUtils::CreateFolder(P("file/sub")));
  EXPECT_TRUE(Logged("CreateFolder Error " + P("file/sub")));
}

TEST_F(IOUtilsTest, ClearFolderEmptiesButKeepsTheFolderAndLinkTargets) {
  WriteFile(P("c/f.txt"), "x");
  WriteFile(P("c/sub/deep/g.txt"), "x");
  WriteFile(P("outside/o.txt"), "x");
  // A link among the contents: it has to go, while o.txt in the folder it points to has to stay.
  fs::create_directory_symlink(P("outside"), P("c/link"));
  EXPECT_TRUE(IOUtils::ClearFolder(P("c")));
  EXPECT_TRUE(fs::is_directory(P("c")));
  EXPECT_TRUE(fs::is_empty(P("c")));
  EXPECT_TRUE(fs::exists(P("outside/o.txt")));
  // Unlike Delete, a missing folder is a failure here, since there is no folder to keep.
  EXPECT_FALSE(IOUtils::ClearFolder(P("missing")));
  EXPECT_FALSE(IOUtils::ClearFolder(""));
}

TEST_F(IOUtilsTest, CopyFileTruncatesTheDestinationAndCreatesItsFolder) {
  WriteFile(P("src.txt"), "new");
  // Longer than the new content on purpose: without truncation the result would be "newuch longer
  // old content".
  WriteFile(P("dst.txt"), "a much longer old content");
  EXPECT_TRUE(IOUtils::CopyFile(P("src.txt"), P("dst.txt")));
  EXPECT_EQ(ReadBytes(P("dst.txt")), "new");
  EXPECT_TRUE(IOUtils::CopyFile(P("src.txt"), P("x/y/z.txt")));
  EXPECT_EQ(ReadBytes(P("x/y/z.txt")), "new");

  EXPECT_FALSE(IOUtils::CopyFile(P("missing"), P("never.txt")));
  // A missing source must be noticed before the destination is created, or an empty never.txt
  // would be left behind.
  EXPECT_FALSE(fs::exists(P("never.txt")));
  EXPECT_FALSE(IOUtils::CopyFile("", P("never.txt")));
  fs::create_directories(P("adir"));
  EXPECT_FALSE(IOUtils::CopyFile(P("src.txt"), P("adir")));
  EXPECT_TRUE(Logged("CopyFile Error " + P("src.txt") + " " + P("adir") + " "));
}

TEST_F(IOUtilsTest, CopyDirectoryMergesIntoAnExistingFolder) {
  // This file exists on both sides and the source wins; only-here.txt exists only in the
  // destination and must survive the merge.
  WriteFile(P("src/same.txt"), "from source");
  WriteFile(P("src/a/b/deep.txt"), "deep");
  WriteFile(P("dst/same.txt"), "old");
  WriteFile(P("dst/only-here.txt"), "kept");
  EXPECT_TRUE(IOUtils::CopyDirectory(P("src"), P("dst")));
  EXPECT_EQ(ReadBytes(P("dst/same.txt")), "from source");
  EXPECT_EQ(ReadBytes(P("dst/a/b/deep.txt")), "deep");
  EXPECT_EQ(ReadBytes(P("dst/only-here.txt")), "kept");

  EXPECT_FALSE(IOUtils::CopyDirectory(P("src/same.txt"), P("dst2")));  // not a folder
  EXPECT_FALSE(IOUtils::CopyDirectory(P("missing"), P("dst2")));
  EXPECT_FALSE(IOUtils::CopyDirectory(P("src"), ""));
}

// The destination lies inside the tree being walked, so a walk that picked up its own output would
// copy backup into itself again and again.
TEST_F(IOUtilsTest, CopyDirectoryIntoItsOwnSubfolderCopiesEachFileOnce) {
  WriteFile(P("src/f.txt"), "f");
  WriteFile(P("src/sub/g.txt"), "g");
  EXPECT_TRUE(IOUtils::CopyDirectory(P("src"), P("src/backup")));
  EXPECT_EQ(Tree(P("src")), (std::set<std::string>{"backup/", "backup/f.txt", "backup/sub/", "backup/sub/g.txt",
                                                   "f.txt", "sub/", "sub/g.txt"}));
  // This time backup exists before the walk starts, so listing the source beforehand would not be
  // enough; the destination itself has to be left out.
  EXPECT_TRUE(IOUtils::CopyDirectory(P("src"), P("src/backup")));  // again: the copies are not copied
  EXPECT_FALSE(fs::exists(P("src/backup/backup")));
}

TEST_F(IOUtilsTest, MoveFileReplacesFilesAndMovesFoldersWhole) {
  WriteFile(P("a.txt"), "new");
  WriteFile(P("b.txt"), "old");
  EXPECT_TRUE(IOUtils::MoveFile(P("a.txt"), P("b.txt")));
  EXPECT_EQ(ReadBytes(P("b.txt")), "new");
  EXPECT_FALSE(fs::exists(P("a.txt")));

  WriteFile(P("d/sub/x.txt"), "x");
  // The parents moved and moved/here do not exist yet, so the move has to create them.
  EXPECT_TRUE(IOUtils::MoveFile(P("d"), P("moved/here/d2")));
  EXPECT_EQ(ReadBytes(P("moved/here/d2/sub/x.txt")), "x");
  EXPECT_FALSE(fs::exists(P("d")));

  // A missing source is reported as success and creates nothing, whereas CopyFile fails for one.
  EXPECT_TRUE(IOUtils::MoveFile(P("missing"), P("elsewhere")));
  EXPECT_FALSE(fs::exists(P("elsewhere")));
  EXPECT_FALSE(IOUtils::MoveFile("", P("elsewhere")));

  // Both folders hold a file, so a refused move can be shown to have left source and destination
  // as they were.
  WriteFile(P("full/keep.txt"), "k");
  WriteFile(P("other/y.txt"), "y");
  EXPECT_FALSE(IOUtils::MoveFile(P("other"), P("full")));  // onto a folder with content
  EXPECT_TRUE(Logged("MoveFile " + P("other") + " " + P("full") + " Error "));
  EXPECT_EQ(ReadBytes(P("full/keep.txt")), "k");
  EXPECT_EQ(ReadBytes(P("other/y.txt")), "y");
}

TEST_F(IOUtilsTest, ReadAsyncDeliversOnTheMainThreadAfterTheWorker) {
  WriteFile(P("r.bin"), "payload");
  struct Result {
    std::string path;
    std::optional<Bytes> data;
    std::thread::id thread;
  };
  // Needs no lock because the callbacks run on the test's own thread, which the recorded thread
  // ids confirm at the end.
  std::vector<Result> results;
  auto record = [&](const std::string& path, const std::optional<Bytes>& data) {
    results.push_back({path, data, std::this_thread::get_id()});
  };
  IOUtils::ReadAsync(P("r.bin"), record);
  IOUtils::ReadAsync(P("missing"), record);
  // Neither the empty path nor the read without a callback adds a result, which is why the loop
  // below waits for two and not four.
  IOUtils::ReadAsync("", record);
  IOUtils::ReadAsync(P("r.bin"), nullptr);
  EXPECT_TRUE(results.empty());  // never within the call
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       results.size() < 2 && std::chrono::steady_clock::now() < end;) {
    QuonCore::Util::Thread::ThreadMgr::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(results.size(), 2u);
  // The two reads run on the worker pool side by side and may finish in either order.
  if (results[0].path != P("r.bin")) std::swap(results[0], results[1]);
  EXPECT_EQ(results[0].path, P("r.bin"));
  EXPECT_EQ(results[0].data, ToBytes("payload"));
  EXPECT_EQ(results[1].path, P("missing"));
  EXPECT_EQ(results[1].data, std::nullopt);
  for (const Result& r : results) EXPECT_EQ(r.thread, std::this_thread::get_id());
}

TEST_F(IOUtilsTest, WriteAsyncWritesInTheNextFrameAndReports) {
  std::vector<std::pair<std::string, bool>> reports;
  auto record = [&](const std::string& path, bool ok) { reports.emplace_back(path, ok); };
  WriteFile(P("w/out.bin"), "a much longer old content");
  IOUtils::WriteAsync(P("w/out.bin"), ToBytes("new"), record);
  IOUtils::WriteAsync(P("new/folder/f.bin"), ToBytes("f"), record);
  // A folder stands where the file should go, so this write fails and is reported with false.
  fs::create_directories(P("adir"));
  IOUtils::WriteAsync(P("adir"), ToBytes("x"), record);
  // A write without data or with an empty path is dropped without a report, so five calls lead to
  // three reports.
  IOUtils::WriteAsync(P("ignored"), std::nullopt, record);
  IOUtils::WriteAsync("", ToBytes("x"), record);
  // Right after the calls the old content must still be there, since nothing is written before a
  // frame runs.
  EXPECT_EQ(ReadBytes(P("w/out.bin")), "a much longer old content");
  EXPECT_TRUE(reports.empty());

  // The writes run from the next-frame queue, whose time budget may carry some of them
  // over to later frames on a busy machine.
  for (int frame = 0; frame < 300 && reports.size() < 3; ++frame) player.Step(1.0f / 30);
  EXPECT_EQ(ReadBytes(P("w/out.bin")), "new");
  EXPECT_EQ(ReadBytes(P("new/folder/f.bin")), "f");
  EXPECT_FALSE(fs::exists(P("ignored")));
  // Unlike the pooled reads, queued writes report in the order they were requested, even if they
  // spread over several frames.
  const std::vector<std::pair<std::string, bool>> expected{
      {P("w/out.bin"), true}, {P("new/folder/f.bin"), true}, {P("adir"), false}};
  EXPECT_EQ(reports, expected);
  EXPECT_TRUE(Logged("WriteAsync " + P("adir") + " error "));
}
