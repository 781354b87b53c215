/*
 * Tests YfsPacker against temporary folders: packing, unpacking, and the refusals on both sides. A
 * typical test writes files, packs them with Pack or PackToFile, then loads the bytes into a
 * DataYfs or hands the file path to UnpackFile, and compares the resulting folder with the source
 * map through Tree. Archives that need unusual names or layouts are built by the YfsFixtures
 * helpers instead, so the unpacking side can be tested on its own. Refusal tests check both the
 * returned result and a fragment of the error text, and several also check that nothing was left
 * on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "TempDir.h"
#include "YfsFixtures.h"
#include "engine/files/AtomicFile.h"
#include "storage/YfsChunkCodec.h"
#include "storage/YfsPacker.h"

using namespace YfsFixtures;
using QuonCore::Resource::UnpackResult;
using QuonCore::Resource::YfsPacker;
namespace fs = std::filesystem;

namespace {

// Sizes below are written relative to this, so the large files stay longer than one block if the
// codec's block size changes.
constexpr size_t kBlock = QuonCore::Resource::YfsChunkCodec::BLOCK_SIZE;

// Every regular file below `root` by forward-slash relative name.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Keyed by name, so the result compares directly with the maps of source files whatever order
  // the directory iterator yields.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Folders are left out, so an empty folder that unpacking leaves behind does not show up in a
    // comparison.
    if (!e.is_regular_file()) continue;
    std::string error;
    const auto bytes = YfsPacker::ReadFile(e.path(), error);
    // A file that cannot be read is kept as "?" rather than dropped, so the comparison shows its
    // name with the wrong content instead of a missing entry.
    out[fs::relative(e.path(), root).generic_string()] = bytes ? std::string(bytes->begin(), bytes->end()) : "?";
  }
  return out;
}

// Packs in memory and loads the result. It uses EXPECT because ASSERT returns from a void function
// only; on failure it returns null, so callers must check the pointer before using it.
std::unique_ptr<DataYfs> PackAndLoad(const fs::path& dir, const std::vector<std::string>& deleted = {}) {
  std::string error;
  auto bytes = YfsPacker::Pack(dir, deleted, error);
  EXPECT_TRUE(bytes) << error;
  return bytes ? DataYfs::Load(*bytes) : nullptr;
}

}  // namespace

TEST(YfsPacker, AFolderRoundTripsThroughTheArchive) {
  QuonTest::TempDir src, out;
  // The names and contents cover the awkward cases: an empty file, nested folders, UTF-8 names,
  // and binary data with a zero byte, whose explicit length of 5 stops the string from ending at
  // that zero.
  const std::map<std::string, std::string> files = {
      {"main.lua", "require 'game.ui.login'\n"},
      {"game/ui/login.lua", Text(40000)},
      {"game/empty.lua", ""},
      {"proto/login.pb", std::string("\x08\x96\x01\x00\xff", 5)},
      {"界面/登录.lua", "return '登录'"},
      {"big/noise.bin", Noise(kBlock * 2 + 12345)},  // spans three chunks
      {"big/script.lua", Text(kBlock + 1)},
  };
  for (const auto& [name, bytes] : files) QuonTest::WriteFile(src / name, bytes);

  std::string error;
  auto packed = YfsPacker::Pack(src.path(), {}, error);
  ASSERT_TRUE(packed) << error;
  // Goes through the disk rather than loading the packed bytes directly, so writing and reading
  // the archive file are part of the round trip.
  ASSERT_TRUE(Engine::WriteFileReplacing(out / "data.yfs", *packed, error)) << error;
  auto fromDisk = YfsPacker::ReadFile(out / "data.yfs", error);
  ASSERT_TRUE(fromDisk) << error;
  auto archive = DataYfs::Load(*fromDisk);
  ASSERT_NE(archive, nullptr);

  std::vector<std::string> names;
  for (const auto& e : archive->fileInfos().entries) {
    names.push_back(e.name);
    EXPECT_EQ(e.flag, 0) << e.name;
    const auto bytes = archive->Get(e.name);
    ASSERT_TRUE(bytes) << e.name;
    // The stored checksum is that of the content as Get returns it, not of its compressed form,
    // since the next check shows these bytes equal the source file.
    EXPECT_EQ(e.crc, DataYfs::Crc32(*bytes)) << e.name;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), files.at(e.name)) << e.name;
  }
  // std::map orders std::string keys by unsigned byte value, so its iteration order is the order
  // expected of the table. The UTF-8 name begins with byte 0xE7 and therefore comes after "proto",
  // which begins with 0x70.
  std::vector<std::string> sorted;
  for (const auto& [name, bytes] : files) sorted.push_back(name);
  EXPECT_EQ(names, sorted) << "every file, by byte order of its name";

  std::vector<std::string> skipped;
  // The target is a subfolder of its own because data.yfs already lies in the out folder and would
  // otherwise appear in the tree. Unpack has to create it.
  ASSERT_TRUE(YfsPacker::Unpack(*archive, out / "unpacked", skipped, error)) << error;
  EXPECT_EQ(Tree(out / "unpacked"), files);
  EXPECT_TRUE(skipped.empty());
}

TEST(YfsPacker, PatchArchivesCarryDeletedNames) {
  QuonTest::TempDir src;
  QuonTest::WriteFile(src / "b.lua", "bee");
  // The deleted names are passed out of order and fall on both sides of the one real file, so the
  // expected list proves that files and deletions are sorted together into one table.
  auto patch = PackAndLoad(src.path(), {"c.lua", "a.lua"});
  ASSERT_NE(patch, nullptr);
  std::vector<std::tuple<std::string, int32_t, uint8_t>> got;
  for (const auto& e : patch->fileInfos().entries) got.emplace_back(e.name, e.length, e.flag);
  // A deleted name becomes an entry with length 0 and flag 1, while a real file has flag 0 and its
  // content length, here 3 for "bee".
  EXPECT_EQ(
      got, (std::vector<std::tuple<std::string, int32_t, uint8_t>>{{"a.lua", 0, 1}, {"b.lua", 3, 0}, {"c.lua", 0, 1}}));
  // Deletions alone, without a folder.
  auto onlyDeletes = PackAndLoad({}, {"x.lua"});
  ASSERT_NE(onlyDeletes, nullptr);
  EXPECT_EQ(onlyDeletes->fileInfos().entries.at(0).flag, 1);
}

TEST(YfsPacker, RefusesWhatCannotBeStored) {
  QuonTest::TempDir src, empty;
  QuonTest::WriteFile(src / "a.lua", "A");
  // A 256-byte relative name, in components the file system accepts.
  const std::string longName = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(54, 'f');
  // 100 + 1 + 100 + 1 + 54 = 256, one byte over the limit of 255, so this case sits exactly on the
  // boundary.
  ASSERT_EQ(longName.size(), 256u);
  QuonTest::TempDir longSrc;
  QuonTest::WriteFile(longSrc / longName, "x");
  // The error member is a fragment to look for in the message, not the whole text. A
  // default-constructed dir means that no folder is given, which is a different case from a path
  // that does not exist.
  struct Case {
    const char* what;
    fs::path dir;
    std::vector<std::string> deleted;
    std::string error;
  } cases[] = {
      {"empty folder", empty.path(), {}, "nothing to pack"},
      {"nothing at all", {}, {}, "nothing to pack"},
      {"name over 255 bytes", longSrc.path(), {}, "at most 255"},
      {"deleted name over 255 bytes", {}, {std::string(256, 'z')}, "at most 255"},
      {"a file also deleted", src.path(), {"a.lua"}, "a.lua: named twice"},
      {"no such folder", src / "missing", {}, "not a folder"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(YfsPacker::Pack(c.dir, c.deleted, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

TEST(YfsPacker, UnpackRefusesNamesThatLeaveTheFolder) {
  // Only a whole ".." component makes a name unsafe, so "..a/b" passes. "a/.." is refused although
  // it would stay inside the folder, and so are doubled, leading and trailing slashes, "."
  // components and embedded zero bytes.
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {{"a.lua", true},        {"a/b/c.lua", true}, {"..a/b", true},      {"", false},
               {"/etc/passwd", false}, {"../x", false},     {"a/../../x", false}, {"a/..", false},
               {"a//b", false},        {"./a", false},      {"a/", false},        {std::string("a\0b", 3), false}};
  QuonTest::TempDir out;
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(YfsPacker::IsSafeName(c.name, why), c.safe) << c.name;
    if (c.safe) continue;
    // One bad name refuses the whole archive before anything is written.
    Bytes file = Written({{"fine.lua", "ok"}, {c.name, "bad"}});
    // Loading accepts the bad name; the refusal is the job of Unpack. The harmless entry comes
    // first in the list, so finding it on disk would mean that names were checked one at a time
    // while writing.
    auto archive = DataYfs::Load(file);
    ASSERT_NE(archive, nullptr) << c.name;
    std::vector<std::string> skipped;
    std::string error;
    EXPECT_FALSE(YfsPacker::Unpack(*archive, out / "dest", skipped, error)) << c.name;
    EXPECT_NE(error.find("refusing entry"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(out / "dest/fine.lua")) << c.name;
  }
  // Relative to out/dest, the name "../x" leads to out/x, so this is where an escaped entry would
  // have landed.
  EXPECT_FALSE(fs::exists(out / "x"));
}

TEST(YfsPacker, PackRefusesALinkOutOfTheFolder) {
  QuonTest::TempDir src, elsewhere;
  QuonTest::WriteFile(src / "main.lua", "print(1)");
  QuonTest::WriteFile(elsewhere / "passwd", "root:x:0:0");
  // The link itself lies inside the folder and only its target is outside. The whole pack must
  // fail with the link's name in the message, even though main.lua alone could be packed.
  fs::create_symlink(elsewhere / "passwd", src / "leak.lua");
  std::string error;
  EXPECT_FALSE(YfsPacker::Pack(src.path(), {}, error));
  EXPECT_NE(error.find("leak.lua: a symbolic link to"), std::string::npos) << error;
}

// Deleted names obey the same path rules as unpacked ones, so a patch cannot carry a name that
// Unpack would refuse. The last check shows that an ordinary nested name still passes without a
// folder.
TEST(YfsPacker, DeletedNamesMustBeNamesAnArchiveHolds) {
  for (const char* name : {"../x", "/etc/passwd", "a/../../b", "", "a//b"}) {
    std::string error;
    EXPECT_FALSE(YfsPacker::Pack({}, {name}, error)) << name;
    EXPECT_NE(error.find("deleted entry"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(YfsPacker::Pack({}, {"old/a.lua"}, error)) << error;
}

TEST(YfsPacker, UnpackingAFifoFailsWithoutBlocking) {
  QuonTest::TempDir dir;
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait
  // forever and hang the test run.
  ASSERT_EQ(::mkfifo((dir / "data.yfs").c_str(), 0600), 0);
  std::vector<std::string> skipped;
  std::string error;
  EXPECT_EQ(YfsPacker::UnpackFile(dir / "data.yfs", dir / "out", skipped, error), UnpackResult::NotAnArchive);
  EXPECT_NE(error.find("not a readable file"), std::string::npos) << error;
}

// The names themselves pass the path rules; only the link already present in the target folder
// leads outside. The check must therefore look at the file system and not just at the text of the
// name.
TEST(YfsPacker, UnpackDoesNotFollowALinkOutOfTheFolder) {
  // Neither the file nor a new folder below the link may appear outside, on either path.
  for (const char* name : {"lnk/evil.lua", "lnk/newdir/deeper/y.lua"}) {
    for (const bool streamed : {false, true}) {
      SCOPED_TRACE(std::string(name) + (streamed ? " streamed" : " loaded"));
      // New folders for every combination, so leftovers of an earlier pass cannot affect the check
      // that the outside folder is empty.
      QuonTest::TempDir out, elsewhere;
      fs::create_directories(out / "dest");
      fs::create_directory_symlink(elsewhere.path(), out / "dest/lnk");
      Bytes file = Written({{name, "bad"}, {"a.lua", "fine"}});
      std::vector<std::string> skipped;
      std::string error;
      if (streamed) {
        QuonTest::WriteFile(out / "data.yfs", std::string(file.begin(), file.end()));
        EXPECT_EQ(YfsPacker::UnpackFile(out / "data.yfs", out / "dest", skipped, error), UnpackResult::Failed);
      } else {
        auto archive = DataYfs::Load(file);
        ASSERT_NE(archive, nullptr);
        EXPECT_FALSE(YfsPacker::Unpack(*archive, out / "dest", skipped, error));
      }
      EXPECT_NE(error.find("lies outside"), std::string::npos) << error;
      // An empty folder also proves that newdir was not created, which a check for the final file
      // alone would miss.
      EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
  }
}

TEST(YfsPacker, UnpackSkipsDeletedNames) {
  QuonTest::TempDir out;
  // The third value is the entry's flag; 1 marks a deleted name. Such an entry is reported through
  // skipped, does not make Unpack fail, and leaves no empty file behind.
  Bytes file = Written({{"keep.lua", "k"}, {"gone.lua", "", 1}});
  auto archive = DataYfs::Load(file);
  ASSERT_NE(archive, nullptr);
  std::vector<std::string> skipped;
  std::string error;
  ASSERT_TRUE(YfsPacker::Unpack(*archive, out / "d", skipped, error)) << error;
  EXPECT_EQ(Tree(out / "d"), (std::map<std::string, std::string>{{"keep.lua", "k"}}));
  EXPECT_EQ(skipped, std::vector<std::string>{"gone.lua"});
}

TEST(YfsPacker, PackingToAFileGivesTheSameBytesWithAnyNumberOfWorkers) {
  QuonTest::TempDir src, out;
  const std::map<std::string, std::string> files = {
      {"main.lua", "require 'game'\n"},
      {"game/empty.lua", ""},
      {"big/noise.bin", Noise(kBlock * 2 + 12345)},  // raw chunks
      {"big/script.lua", Text(kBlock * 3 + 7)},      // compressed chunks, edges inside a file
      {"z/last.lua", Text(100)},
  };
  for (const auto& [name, bytes] : files) QuonTest::WriteFile(src / name, bytes);
  // The same header goes to every Pack and PackToFile call, so a difference in the bytes can only
  // come from the packing itself.
  const DataYfs::Header header{2, 1, 638000000000000000, "d version:2"};
  std::string error;
  const auto expected = YfsPacker::Pack(src.path(), {"gone.lua", "old/x.lua"}, error, &header);
  ASSERT_TRUE(expected) << error;
  // One worker gives the sequential case, and the larger counts let chunks finish out of order.
  // The output must not depend on which worker finishes first.
  for (int workers : {1, 3, 8}) {
    const std::string path = out / ("data" + std::to_string(workers) + ".yfs");
    ASSERT_TRUE(YfsPacker::PackToFile(src.path(), {"gone.lua", "old/x.lua"}, path, error, &header, workers)) << error;
    const auto written = YfsPacker::ReadFile(path, error);
    ASSERT_TRUE(written) << error;
    EXPECT_TRUE(*written == *expected) << workers << " workers";
  }
  // Only deleted names: a table and no data.
  const auto onlyDeleted = YfsPacker::Pack({}, {"gone.lua"}, error, &header);
  ASSERT_TRUE(onlyDeleted) << error;
  ASSERT_TRUE(YfsPacker::PackToFile({}, {"gone.lua"}, out / "patch.yfs", error, &header, 2)) << error;
  EXPECT_TRUE(*YfsPacker::ReadFile(out / "patch.yfs", error) == *onlyDeleted);
  // Refused as Pack refuses, and nothing is written.
  EXPECT_FALSE(YfsPacker::PackToFile(src / "missing", {}, out / "none.yfs", error, &header, 2));
  // A failed PackToFile must not leave an empty or partial archive at the destination path.
  EXPECT_FALSE(fs::exists(out / "none.yfs"));
}

TEST(YfsPacker, UnpackingFromTheFileWritesWhatTheLoadedArchiveWould) {
  QuonTest::TempDir src, out;
  const std::map<std::string, std::string> files = {
      {"main.lua", "require 'game'\n"},
      {"game/empty.lua", ""},
      {"big/noise.bin", Noise(kBlock * 2 + 12345)},
      {"big/script.lua", Text(kBlock + 3)},
  };
  // The expected tree is the source map itself, so the streamed path is held to the original
  // content and not merely to what the in-memory path produces.
  for (const auto& [name, bytes] : files) QuonTest::WriteFile(src / name, bytes);
  std::string error;
  ASSERT_TRUE(YfsPacker::PackToFile(src.path(), {"gone.lua"}, out / "data.yfs", error)) << error;
  std::vector<std::string> skipped;
  ASSERT_EQ(YfsPacker::UnpackFile(out / "data.yfs", out / "a", skipped, error), UnpackResult::Done) << error;
  EXPECT_EQ(Tree(out / "a"), files);
  EXPECT_EQ(skipped, std::vector<std::string>{"gone.lua"});
}

TEST(YfsPacker, UnpackingFromTheFileRefusesDamageAndHandsOverOddLayouts) {
  QuonTest::TempDir dir;
  // Writes an archive file and returns its path, so the table of cases below can create its inputs
  // in place.
  auto write = [&](const std::string& name, const Bytes& bytes) {
    QuonTest::WriteFile(dir / name, std::string(bytes.begin(), bytes.end()));
    return dir / name;
  };
  const Bytes good = Written({{"a.lua", Text(5000)}, {"b/c.lua", "cee"}});
  // Entries that share their bytes are for the loaded archive; ones listed out of the
  // order of their bytes are written as they come in the body.
  const Bytes shared = Cat({TableEntry("a.lua", 0, 3), TableEntry("b.lua", 0, 3)});
  // The arguments after the name are offset and length within the data. With "abcdef" as data,
  // a.lua at offset 3 reads "def" and b.lua at offset 0 reads "abc".
  const Bytes reordered = Cat({TableEntry("a.lua", 3, 3), TableEntry("b.lua", 0, 3)});
  // In the handmade bodies the table follows 8 bytes, and an entry with a five-letter name takes
  // 19. One entry thus puts the data at 8 + 19 and two put it at 8 + 38. The entry "past the body"
  // claims 9 bytes where only 3 follow.
  struct Case {
    const char* what;
    fs::path path;
    UnpackResult result;
    std::string error;
  } cases[] = {
      {"truncated", write("cut.yfs", Bytes(good.begin(), good.end() - 40)), UnpackResult::Failed, "damaged archive"},
      {"not an archive", write("text.yfs", B("just text, no header")), UnpackResult::NotAnArchive, "no valid header"},
      {"missing", dir / "none.yfs", UnpackResult::NotAnArchive, "not a readable file"},
      {"leaves the folder", write("evil.yfs", Written({{"ok.lua", "x"}, {"../evil.lua", "x"}})), UnpackResult::Failed,
       "refusing entry \"../evil.lua\""},
      {"past the body", write("long.yfs", FileFromBody(Body(8 + 19 + 3, 8 + 19, TableEntry("a.lua", 0, 9), B("abc")))),
       UnpackResult::Failed, "damaged archive"},
      {"shared bytes", write("shared.yfs", FileFromBody(Body(8 + 38 + 3, 8 + 38, shared, B("abc")))),
       UnpackResult::Fallback, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    std::vector<std::string> skipped;
    // Each case has its own target, so files written by one cannot be blamed on another.
    const fs::path target = dir / (std::string("out-") + c.what);
    EXPECT_EQ(YfsPacker::UnpackFile(c.path, target, skipped, error), c.result) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    std::error_code ec;
    // A missing target and an empty one both count as nothing written. This matters for Fallback
    // too: the caller unpacks again by the other route and must start from a folder without
    // partial output.
    const bool wroteFiles = fs::exists(target, ec) && !fs::is_empty(target, ec);
    EXPECT_FALSE(wroteFiles) << c.what << ": nothing is written";
  }
  std::string error;
  std::vector<std::string> none;
  const fs::path reorderedFile = write("reordered.yfs", FileFromBody(Body(8 + 38 + 6, 8 + 38, reordered, B("abcdef"))));
  ASSERT_EQ(YfsPacker::UnpackFile(reorderedFile, dir / "reordered", none, error), UnpackResult::Done) << error;
  EXPECT_EQ(Tree(dir / "reordered"), (std::map<std::string, std::string>{{"a.lua", "def"}, {"b.lua", "abc"}}));
  // The one the loaded archive unpacks, as the command does after a Fallback.
  auto bytes = YfsPacker::ReadFile(dir / "shared.yfs", error);
  auto archive = DataYfs::Load(*bytes);
  ASSERT_NE(archive, nullptr);
  std::vector<std::string> skipped;
  // Both entries point at the same three bytes, so each file receives its own copy of "abc".
  ASSERT_TRUE(YfsPacker::Unpack(*archive, dir / "whole", skipped, error)) << error;
  EXPECT_EQ(Tree(dir / "whole"), (std::map<std::string, std::string>{{"a.lua", "abc"}, {"b.lua", "abc"}}));
}
