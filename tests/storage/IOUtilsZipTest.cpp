/*
 * Extracts small archives made on the spot and checks the result code, the resulting folder tree
 * and, for the task form, the exact list of (code, percent) reports. Most tests run the blocking
 * form and the task form on the same archive and expect the same code from both. The fixture ties
 * them to a player over a temporary folder: a task is started, the player is stepped frame by
 * frame, and the reports gather in a vector owned by the test. Extraction goes entry by entry and
 * ends at the first one refused, so files written before it stay and later ones never appear.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>

#include "LogCapture.h"
#include "TempDir.h"
#include "ZipFixtures.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "engine/player/Player.h"
#include "storage/IOUtils.h"
#include "storage/ZipExtractor.h"

using namespace ZipFixtures;
using QuonCore::Resource::ResourceOperationError;
using QuonCore::Resource::ResourceOperationErrorName;
using QuonCore::Util::IOUtils;
namespace fs = std::filesystem;

namespace {

using Progress = std::vector<std::pair<ResourceOperationError, int32_t>>;

// Runs while the fixture's members are being built, so the folder exists before the player is
// given its path.
Engine::PlayerConfig WithData(const std::string& data) {
  fs::create_directories(data);
  Engine::PlayerConfig config;
  config.persistentDataPath = data;
  return config;
}

// Descriptors of this process that refer to `path`.
int OpenDescriptors(const std::string& path) {
  int count = 0;
  std::error_code ec;
  // Linux keeps one symbolic link here for each open descriptor, pointing at the file. The match
  // is on text, so `path` must be spelled as the kernel reports it. A link that cannot be read
  // gives an empty path and is not counted.
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link;
    if (fs::read_symlink(fd.path(), link) == path) ++count;
  }
  return count;
}

// The member order is needed: `data` is built from `tmp` and `player` from `data`. Destruction
// runs the other way, so the folder is deleted last.
struct IOUtilsZip : ::testing::Test {
  QuonTest::TempDir tmp;
  const std::string data = tmp / "data";
  Engine::Player player{WithData(data)};
  QuonTest::LogCapture log;

  void SetUp() override {
    IOUtils::ResetForTests();
    QuonCore::GlobalDefine::Init({});
    // Relative names in the tests count on this folder, so a mismatch stops the test before
    // anything is written elsewhere.
    ASSERT_EQ(QuonCore::GlobalDefine::persistentDataPath(), data);
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
  }
  void TearDown() override {
    QuonCore::CoroutineMgr::Release();
    QuonCore::GlobalDefine::ResetForTests();
  }

  // A path beside the data folder, not in it, for tests that do not rely on relative names.
  std::string P(const std::string& name) const { return tmp / name; }
  void Frame() { player.Step(1.0f / 30); }

  // Starts the frame task and records every report.
  Engine::Coroutine StartAsync(const std::string& zip, const std::string& dir, Progress& seen) {
    // The task runs up to its first wait inside this call, so `seen` may already hold a report on
    // return. It is captured by reference and must outlive the task.
    return QuonCore::CoroutineMgr::StartInternal(
        IOUtils::ExtractZipAsync([&seen](ResourceOperationError e, int32_t p) { seen.emplace_back(e, p); }, zip, dir));
  }
  // One entry takes one frame, so 100 frames are plenty for these archives and a stuck task fails
  // instead of hanging. The ASSERT leaves only this helper; the caller's checks still run.
  void RunToEnd(const Engine::Coroutine& task) {
    for (int i = 0; i < 100 && task.IsRunning(); ++i) Frame();
    ASSERT_FALSE(task.IsRunning());
  }
};

}  // namespace

TEST_F(IOUtilsZip, ExtractsEveryEntryOverwritingFilesAndResolvingAgainstThePersistentFolder) {
  // The length is needed: without it the leading zero byte would end the string and leave it
  // empty.
  const std::string binary("\0\x01\x02\xFF", 4);
  // Two names need tidying: "a/../inside.txt" becomes "inside.txt" and "./dot/x.txt" becomes
  // "dot/x.txt". The folder entry has no files, so "empty/" appears only if folder entries are
  // created themselves.
  MakeZip(data + "/in.zip", {Folder("empty"), File("a/b/c.txt", "deep"), StoredFile("top.bin", binary),
                             File("a/../inside.txt", "stays inside"), File("./dot/x.txt", "x")});
  // 27 bytes stand where 4 will be written, so a write that did not shorten the file would leave
  // the old tail behind.
  QuonTest::WriteFile(data + "/out/top.bin", "an older and longer content");

  EXPECT_EQ(IOUtils::ExtractZip("in.zip", "out"), ResourceOperationError::None);
  EXPECT_EQ(Tree(data + "/out"),
            (std::set<std::string>{"a/", "a/b/", "a/b/c.txt", "dot/", "dot/x.txt", "empty/", "inside.txt", "top.bin"}));
  EXPECT_EQ(ReadBytes(data + "/out/a/b/c.txt"), "deep");
  EXPECT_EQ(ReadBytes(data + "/out/top.bin"), binary);
  EXPECT_EQ(ReadBytes(data + "/out/inside.txt"), "stays inside");
  for (const auto& m : log.Messages()) EXPECT_NE(m.type, Engine::LogType::Error) << m.text;
}

TEST_F(IOUtilsZip, ArchiveFailuresHaveTheirOwnCodes) {
  QuonTest::WriteFile(P("text.zip"), "this is not a zip archive at all");
  QuonTest::WriteFile(P("empty.zip"), "");
  MakeZip(P("whole.zip"), {File("a.txt", std::string(4000, 'a')), File("b.txt", "b")});
  // A zip file is read from the record at its end. The first 100 bytes lack it, so opening fails
  // before any entry is looked at.
  WriteBytes(P("cut.zip"), ReadBytes(P("whole.zip")).substr(0, 100));
  struct Case {
    const char* what;
    std::string zip;
    ResourceOperationError expected;
  } cases[] = {
      {"empty path", "", ResourceOperationError::InvalidParameter},
      {"missing file", P("missing.zip"), ResourceOperationError::FileNotExist},
      {"a folder", P(""), ResourceOperationError::FileNotExist},
      {"not a zip", P("text.zip"), ResourceOperationError::FileOpenError},
      {"an empty file", P("empty.zip"), ResourceOperationError::FileOpenError},
      {"truncated", P("cut.zip"), ResourceOperationError::FileOpenError},
  };
  fs::create_directories(P("out"));
  // Both forms must give the same code. As no entry was reached, the task reports once, at 0
  // percent, and the output folder stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IOUtils::ExtractZip(c.zip, P("out")), c.expected);
    Progress seen;
    RunToEnd(StartAsync(c.zip, P("out"), seen));
    EXPECT_EQ(seen, (Progress{{c.expected, 0}}));
    EXPECT_TRUE(fs::is_empty(P("out")));
  }
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "ExtractZip " + P("text.zip") + " " + P("out") + " Error "));
}

TEST_F(IOUtilsZip, HostileEntriesAreRefusedAndNothingLandsOutside) {
  const std::string absolute = P("absolute.txt");
  // Covers parent steps with either separator, absolute paths, a drive prefix, and "a/..", which
  // resolves to the output folder itself. The array borrows the text of `absolute`, which must
  // stay alive through the loop.
  const char* names[] = {"../evil.txt",    "a/../../evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt",
                         absolute.c_str(), "\\abs.txt",        "C:/evil.txt",  "a/.."};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string box = P("box");
    fs::remove_all(box);
    // The output lies two levels below `box`, so "../evil.txt" would land at box/deep/evil.txt,
    // where Tree(box) would show it.
    const std::string out = box + "/deep/out";
    MakeZip(P("hostile.zip"), {File("first.txt", "1"), File(name, "evil"), File("after.txt", "2")});

    EXPECT_EQ(IOUtils::ExtractZip(P("hostile.zip"), out), ResourceOperationError::ZipExtractError);
    EXPECT_EQ(Tree(box), (std::set<std::string>{"deep/", "deep/out/", "deep/out/first.txt"}));
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(P("evil.txt")));

    fs::remove_all(box);
    Progress seen;
    RunToEnd(StartAsync(P("hostile.zip"), out, seen));
    // One of three entries done is 100 / 3, rounded down to 33. The failure repeats that figure,
    // as the refused entry adds no progress.
    EXPECT_EQ(seen, (Progress{{ResourceOperationError::None, 33}, {ResourceOperationError::ZipExtractError, 33}}));
    EXPECT_EQ(Tree(box), (std::set<std::string>{"deep/", "deep/out/", "deep/out/first.txt"}));
  }
}

// Trees the packing tools refuse: a symbolic link, two entries for one path.
TEST_F(IOUtilsZip, LinkEntriesAndSecondEntriesForAPathAreRefused) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string sameName;  // entries named this are renamed to the first's name ("" for none)
  };
  const Case cases[] = {
      {"a link", {File("first.txt", "1"), Link("link", "/etc/passwd"), File("after.txt", "2")}, ""},
      {"one name twice",
       {File("first.txt", "1"), File("firsX.txt", "second copy"), File("after.txt", "2")},
       "firsX.txt"},
      {"one path spelled two ways", {File("first.txt", "1"), File("./first.txt", "second copy")}, ""},
      {"one path with either separator", {File("a/first.txt", "1"), File("a\\first.txt", "second copy")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = P("out");
    fs::remove_all(out);
    fs::create_directories(out);
    MakeZip(P("tree.zip"), c.entries);
    // Both names are nine bytes long, so the swap leaves the lengths and offsets in the archive
    // valid.
    if (!c.sameName.empty()) ReplaceBytes(P("tree.zip"), c.sameName, "first.txt");
    EXPECT_EQ(IOUtils::ExtractZip(P("tree.zip"), out), ResourceOperationError::ZipExtractError);
    for (const auto& path : Tree(out)) {
      EXPECT_TRUE(path.find("first.txt") != std::string::npos || path == "a/") << path;
      if (!fs::is_directory(out + "/" + path)) {
        // "1" is the first entry's content; "second copy" here would mean that the later entry had
        // overwritten it.
        EXPECT_EQ(ReadBytes(out + "/" + path), "1") << path;
      }
    }
  }
}

// Whether the folder existed (each file staged and renamed) or the extraction created it
// (new files written in place), a damaged entry leaves neither a partial nor a temporary
// file and never replaces what was stored.
TEST_F(IOUtilsZip, AChecksumFailureKeepsTheFileItWouldHaveReplaced) {
  const std::string fresh = "FRESH-CONTENT-THAT-IS-DAMAGED";
  // Stored without compression, the content sits in the archive byte for byte, so it can be found
  // and altered. The entry still reads to its end, and only the checksum tells that it is wrong.
  MakeZip(P("crc.zip"), {File("ok.txt", "ok"), StoredFile("victim.txt", fresh), File("later.txt", "later")});
  CorruptStoredContent(P("crc.zip"), fresh);
  struct Case {
    const char* what;
    bool storedBefore;  // out/victim.txt holds "stored before"
  } cases[] = {{"into an existing folder", true}, {"into a folder the extraction creates", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(P("out"));
    if (c.storedBefore) QuonTest::WriteFile(P("out/victim.txt"), "stored before");
    // ok.txt comes before the damaged entry and stays; later.txt comes after it and is not reached
    // in either case.
    const std::set<std::string> expected =
        c.storedBefore ? std::set<std::string>{"ok.txt", "victim.txt"} : std::set<std::string>{"ok.txt"};

    EXPECT_EQ(IOUtils::ExtractZip(P("crc.zip"), P("out")), ResourceOperationError::ZipCrcError);
    EXPECT_EQ(Tree(P("out")), expected);
    if (c.storedBefore) {
      EXPECT_EQ(ReadBytes(P("out/victim.txt")), "stored before");
    }

    // The blocking run left ok.txt behind, so the folder is put back to its starting state for the
    // task form.
    fs::remove_all(P("out"));
    if (c.storedBefore) QuonTest::WriteFile(P("out/victim.txt"), "stored before");
    Progress seen;
    RunToEnd(StartAsync(P("crc.zip"), P("out"), seen));
    EXPECT_EQ(seen, (Progress{{ResourceOperationError::None, 33}, {ResourceOperationError::ZipCrcError, 33}}));
    EXPECT_EQ(Tree(P("out")), expected);
  }
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "victim.txt"));
  EXPECT_STREQ(ResourceOperationErrorName(ResourceOperationError::ZipCrcError), "ZipCrcError");
}

// A fresh folder where a file turns up meanwhile: the file is replaced only by a
// verified entry, as in any folder.
TEST_F(IOUtilsZip, AFreshFolderStillStagesANameAlreadyTaken) {
  const std::string fresh = "FRESH-CONTENT-THAT-IS-DAMAGED";
  MakeZip(P("crc.zip"), {StoredFile("victim.txt", fresh)});
  CorruptStoredContent(P("crc.zip"), fresh);
  MakeZip(P("good.zip"), {File("victim.txt", "verified")});
  QuonTest::WriteFile(P("out/victim.txt"), "stored before");
  using QuonCore::Util::ZipExtractor;
  // The order of the two archives matters, as they share one folder: the damaged one must leave
  // "stored before" in place, and the good one then replaces it.
  for (const auto& [zip, expected, content] :
       {std::tuple{P("crc.zip"), ResourceOperationError::ZipCrcError, "stored before"},
        std::tuple{P("good.zip"), ResourceOperationError::None, "verified"}}) {
    SCOPED_TRACE(zip);
    std::string error;
    // Passing Folder::Fresh although victim.txt is already there sets up the case directly,
    // without having to time a second writer.
    const auto extractor =
        ZipExtractor::Open(zip, P("out"), error, ZipExtractor::Reading::IntoMemory, ZipExtractor::Folder::Fresh);
    ASSERT_TRUE(extractor) << error;
    EXPECT_EQ(extractor->ExtractEntry(0, error), expected) << error;
    EXPECT_EQ(ReadBytes(P("out/victim.txt")), content);
    // A lone victim.txt also shows that no temporary file was left, after failure and success
    // alike.
    EXPECT_EQ(Tree(P("out")), (std::set<std::string>{"victim.txt"}));
  }
}

TEST_F(IOUtilsZip, DamagedEntriesAndBlockedTargetsAreExtractErrors) {
  MakeZip(P("header.zip"), {File("ok.txt", "ok"), File("broken.txt", "b")});
  // Only the header in front of the entry's data is damaged. The archive still opens and ok.txt is
  // extracted, so the error belongs to the entry and not to the archive.
  CorruptLocalHeader(P("header.zip"), "broken.txt");
  EXPECT_EQ(IOUtils::ExtractZip(P("header.zip"), P("out1")), ResourceOperationError::ZipExtractError);
  EXPECT_EQ(Tree(P("out1")), (std::set<std::string>{"ok.txt"}));

  // A file entry where a folder is stored, and a folder entry where a file is.
  QuonTest::WriteFile(P("out2/taken/keep.txt"), "keep");
  QuonTest::WriteFile(P("out2/file"), "keep too");
  // The third entry needs "file" as its parent folder, but a file has that name. In each case the
  // tree must come out unchanged, with no temporary file added.
  for (const auto& entry : {File("taken", "x"), Folder("file"), File("file/below.txt", "x")}) {
    SCOPED_TRACE(entry.name);
    MakeZip(P("blocked.zip"), {entry});
    EXPECT_EQ(IOUtils::ExtractZip(P("blocked.zip"), P("out2")), ResourceOperationError::ZipExtractError);
    EXPECT_EQ(ReadBytes(P("out2/taken/keep.txt")), "keep");
    EXPECT_EQ(ReadBytes(P("out2/file")), "keep too");
    EXPECT_EQ(Tree(P("out2")), (std::set<std::string>{"file", "taken/", "taken/keep.txt"}));
  }
}

TEST_F(IOUtilsZip, ALinkInTheFolderCannotCarryEntriesOutside) {
  fs::create_directories(P("outside"));
  fs::create_directories(P("out/inner"));
  fs::create_directory_symlink(P("outside"), P("out/escape"));
  fs::create_directory_symlink(P("out/inner"), P("out/alias"));

  // "alias" leads to out/inner, so its entry is written there. "escape" leads out of the folder,
  // and its first entry ends the extraction.
  MakeZip(P("links.zip"), {File("alias/ok.txt", "inside"), File("escape/x.txt", "x"), File("escape/sub/y.txt", "y")});
  EXPECT_EQ(IOUtils::ExtractZip(P("links.zip"), P("out")), ResourceOperationError::ZipExtractError);
  EXPECT_EQ(ReadBytes(P("out/inner/ok.txt")), "inside");  // a link that stays inside is followed
  EXPECT_TRUE(fs::is_empty(P("outside")));
}

TEST_F(IOUtilsZip, AsyncReportsEachEntryOnItsOwnFrame) {
  MakeZip(P("four.zip"), {File("1.txt", "1"), File("d/2.txt", "2"), File("3.txt", "3"), File("4.txt", "4")});
  Progress seen;
  const auto task = StartAsync(P("four.zip"), P("out"), seen);
  EXPECT_EQ(seen, (Progress{{ResourceOperationError::None, 25}}));  // the first step runs at once
  Frame();
  // One more frame brings exactly one more entry: d/2.txt is there and 3.txt is not. With four
  // entries each adds 25 percent.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(fs::exists(P("out/d/2.txt")));
  EXPECT_FALSE(fs::exists(P("out/3.txt")));
  RunToEnd(task);
  EXPECT_EQ(seen, (Progress{{ResourceOperationError::None, 25},
                            {ResourceOperationError::None, 50},
                            {ResourceOperationError::None, 75},
                            {ResourceOperationError::None, 100}}));
  EXPECT_EQ(ReadBytes(P("out/4.txt")), "4");
}

TEST_F(IOUtilsZip, AnArchiveWithoutEntriesStillReportsOneHundred) {
  // With no entries there is no count to work out a percentage from, yet a caller waiting for 100
  // must still get it, once. The output folder is created all the same.
  MakeEmptyZip(P("empty.zip"));
  EXPECT_EQ(IOUtils::ExtractZip(P("empty.zip"), P("out")), ResourceOperationError::None);
  Progress seen;
  RunToEnd(StartAsync(P("empty.zip"), P("out2"), seen));
  EXPECT_EQ(seen, (Progress{{ResourceOperationError::None, 100}}));
  EXPECT_TRUE(fs::is_directory(P("out2")));
}

TEST_F(IOUtilsZip, AsyncFailureEndsWithTheLastProgress) {
  const std::string fresh = "THIRD-ENTRY-CONTENT";
  MakeZip(P("crc.zip"), {File("1.txt", "1"), File("2.txt", "2"), StoredFile("3.txt", fresh), File("4.txt", "4")});
  CorruptStoredContent(P("crc.zip"), fresh);
  Progress seen;
  RunToEnd(StartAsync(P("crc.zip"), P("out"), seen));
  // Entries one and two bring 25 and 50. The third fails its checksum, so 50 is repeated with the
  // error code and the fourth entry is never started.
  EXPECT_EQ(seen, (Progress{{ResourceOperationError::None, 25},
                            {ResourceOperationError::None, 50},
                            {ResourceOperationError::ZipCrcError, 50}}));
  EXPECT_FALSE(fs::exists(P("out/3.txt")));
  EXPECT_FALSE(fs::exists(P("out/4.txt")));
}

TEST_F(IOUtilsZip, AsyncClosesTheArchiveWhenItEndsOrIsStopped) {
  MakeZip(P("four.zip"), {File("1.txt", "1"), File("2.txt", "2"), File("3.txt", "3"), File("4.txt", "4")});
  Progress seen;
  const auto stopped = StartAsync(P("four.zip"), P("out"), seen);
  // The task is waiting after its first entry and keeps the archive open between frames, hence one
  // descriptor.
  EXPECT_EQ(OpenDescriptors(P("four.zip")), 1);
  QuonCore::CoroutineMgr::StopInternal(stopped);
  // Stopping must release the archive, and this frame must bring no further report, so `seen`
  // stays at the one from the start.
  Frame();
  EXPECT_EQ(OpenDescriptors(P("four.zip")), 0);
  EXPECT_EQ(seen.size(), 1u);

  RunToEnd(StartAsync(P("four.zip"), P("out"), seen));
  EXPECT_EQ(OpenDescriptors(P("four.zip")), 0);
}
