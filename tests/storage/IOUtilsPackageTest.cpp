// Package files end to end: IOUtils and FileInputStream -> AssetMgrWrapper -> the real
// plugin library, serving the package content folder from a directory or a zip file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "LogCapture.h"
#include "TempDir.h"
#include "ZipFixtures.h"
#include "core/CacheBuffer.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/ThreadMgr.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "native/binding/NativeLibrary.h"
#include "storage/FileHandler.h"
#include "storage/FileInputStream.h"
#include "storage/IOUtils.h"

using namespace ZipFixtures;
using QuonCore::Util::FileHandler;
using QuonCore::Util::FileInputStream;
using QuonCore::Util::IOUtils;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// Bound to the library's export by the quoted name. The first argument is a command and the second
// its JSON text; the fixture requires 1 in return.
constinit QuonCore::Native::NativeEntry<int32_t(const char*, const char*)> HostControl{"HostControl"};

// The path is placed in the JSON text unescaped, so it must hold no quote or backslash. No path
// sends a JSON null, which leaves the library with nothing to serve. A failed ASSERT returns from
// this helper only, so the caller goes on to its next statement.
void ConfigurePackage(const std::optional<std::string>& path) {
  const std::string args = path ? "{\"packagePath\": \"" + *path + "\"}" : "{\"packagePath\": null}";
  ASSERT_EQ(HostControl("configure", args.c_str()), 1);
}

// The low byte of i * 131 repeats every 256 positions, so the block number i >> 8 is mixed in to
// tell blocks apart. Index 0 gives 0 while index 256 gives 0 ^ 1 = 1, so data read from an offset
// wrong by a whole block fails the comparison.
Bytes Pattern(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
  return out;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Bytes outside ASCII, so a text read that changed the encoding would not compare equal.
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";

// Both kinds of package are built from this one list, and the tests spell out its names, sizes and
// folders, so a new entry can change what they expect. The last entry is a folder with nothing in
// it, which no file path would imply.
std::vector<Entry> PackageContent() {
  return {File("Android/a.txt", "alpha"), File("Android/sub/big.bin", Str(Pattern(5000))),
          File("Com/c.txt", kChinese),    File("empty.txt", ""),
          File("develop", "1"),           Folder("Android/emptydir")};
}

enum class Kind { Directory, Zip };

// Kept apart from the gtest fixture so that plain TESTs can use it too; those must call Open and
// Close themselves. Members are destroyed in reverse order, so the temporary folder outlives the
// log and the player.
struct PackageFixture {
  QuonTest::TempDir tmp;
  std::string package;
  std::unique_ptr<Engine::Player> player;
  QuonTest::LogCapture log;

  // Puts the content on disk first, then points the library at it, and only then creates the
  // player with the same package path. The IOUtils reset and the frame time and coroutine setup
  // come last, once that player exists.
  void Open(Kind kind) {
    if (kind == Kind::Directory) {
      package = tmp / "package";
      for (const Entry& e : PackageContent()) {
        // A folder entry has no content to write, so it must be created explicitly, or the empty
        // folder would be absent from the directory kind.
        if (e.folder) {
          fs::create_directories(package + "/" + e.name);
        } else {
          QuonTest::WriteFile(package + "/" + e.name, e.content);
        }
      }
    } else {
      package = tmp / "package.zip";
      auto content = PackageContent();
      // An entry whose name climbs above the package root. Only the zip holds it, and the Exists
      // test requires that it stays invisible.
      content.push_back(File("../escape.txt", "never reachable"));
      MakeZip(package, content);
    }
    // A real file right beside the package. It makes "../outside.txt" name something that exists,
    // so a false answer for it means the path was refused and not merely absent.
    QuonTest::WriteFile(tmp / "outside.txt", "outside the package");
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    ConfigurePackage(package);
    Engine::PlayerConfig config;
    config.packageContentPath = package;
    config.persistentDataPath = tmp / "data";
    fs::create_directories(config.persistentDataPath);
    player = std::make_unique<Engine::Player>(config);
    IOUtils::ResetForTests();
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
  }

  // Coroutines and queued callbacks go first, then the wait lets worker jobs finish before the
  // player and the temporary folder they may use are gone.
  void Close() {
    QuonCore::CoroutineMgr::Release();
    QuonCore::Util::Thread::ThreadMgr::Release();
    Engine::WorkerPool::Shared().WaitIdle();
    // A test may have pointed the library at a path that does not exist; without this the
    // configure call below could not reach it.
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    ConfigurePackage(std::nullopt);
    player.reset();
    IOUtils::ResetForTests();
  }

  // Joins without normalizing, so backslashes, trailing slashes and ".." reach IOUtils exactly as
  // a test wrote them.
  std::string A(const std::string& name) const { return package + "/" + name; }
};

// gtest skips the test body if SetUp fails fatally but still runs TearDown, so Close also follows
// a failed ConfigurePackage.
struct IOUtilsPackage : ::testing::TestWithParam<Kind>, PackageFixture {
  void SetUp() override { Open(GetParam()); }
  void TearDown() override { Close(); }
};

// Gives each instance a readable ending, as in Kinds/IOUtilsPackage.ThePackageIsNeverChanged/Zip,
// where gtest would otherwise use an index.
std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::Directory ? "Directory" : "Zip";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, IOUtilsPackage, ::testing::Values(Kind::Directory, Kind::Zip), KindName);

TEST_P(IOUtilsPackage, ReadsPackageFilesAndTellsAnEmptyAssetFromAFile) {
  EXPECT_EQ(IOUtils::ASSET_ROOT(), package + "/");
  EXPECT_TRUE(IOUtils::IsPackagePath(A("develop")));
  EXPECT_EQ(IOUtils::GetBinaryAsset(A("Android/a.txt")), Bytes({'a', 'l', 'p', 'h', 'a'}));
  EXPECT_EQ(IOUtils::GetBinaryAsset(A("Android/sub/big.bin")), Pattern(5000));
  EXPECT_EQ(IOUtils::GetTextAsset(A("Com/c.txt")), kChinese);
  EXPECT_FALSE(IOUtils::GetBinaryAsset(A("empty.txt")).has_value());  // none, not an empty array
  EXPECT_EQ(IOUtils::GetBinaryAsset(A("missing.txt")), std::nullopt);
  EXPECT_EQ(IOUtils::GetBinaryAsset(A("Android")), std::nullopt);

  // Far shorter than the 5000 bytes of the asset, so the call has to replace it with a longer one.
  // That one may be longer than the asset, so only the first length bytes are compared.
  Bytes buffer(16);
  int32_t length = -1;
  ASSERT_TRUE(IOUtils::GetBinaryAsset(A("Android/sub/big.bin"), buffer, length));
  EXPECT_EQ(length, 5000);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), Pattern(5000));
  EXPECT_FALSE(IOUtils::GetBinaryAsset(A("empty.txt"), buffer, length));
  EXPECT_EQ(length, 0);
  // Missing files, a folder and an empty asset were all asked for above; none of them may be
  // logged as an error.
  for (const auto& m : log.Messages()) EXPECT_NE(m.type, Engine::LogType::Error) << m.text;
}

TEST_P(IOUtilsPackage, ExistsAnswersForFilesFoldersAndTheRoot) {
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {package, true},
      {package + "/", true},
      {A("Android"), true},
      {A("Android/"), true},
      {A("Android\\sub\\big.bin"), true},
      {A("Android/emptydir/"), true},
      {A("empty.txt"), true},
      {A("nope"), false},
      {A("../outside.txt"), false},
      {A("../escape.txt"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IOUtils::Exists(c.path), c.exists) << c.path;
    EXPECT_EQ(IOUtils::FileExists(c.path), c.exists) << c.path;  // package folders count as well
  }
  // The root needs no reader: it exists even when the library serves nothing.
  ConfigurePackage(std::nullopt);
  EXPECT_TRUE(IOUtils::Exists(package));
  EXPECT_TRUE(IOUtils::Exists(package + "/"));
  EXPECT_FALSE(IOUtils::Exists(A("develop")));
}

TEST_P(IOUtilsPackage, GetFilesListsTheFilesDirectlyInAPackageFolder) {
  // The order matters: develop comes first although PackageContent lists empty.txt before it. The
  // folders Android and Com must not appear.
  const std::vector<std::string> root{A("develop"), A("empty.txt")};
  EXPECT_EQ(IOUtils::GetFiles(package), root);
  EXPECT_EQ(IOUtils::GetFiles(package + "/"), root);
  EXPECT_EQ(IOUtils::GetFiles(A("Android/")), std::vector<std::string>{A("Android/a.txt")});
  EXPECT_EQ(IOUtils::GetFiles(A("Android\\sub")), std::vector<std::string>{A("Android/sub/big.bin")});
  // An existing folder without files gives an empty list, while a missing folder gives none.
  EXPECT_EQ(IOUtils::GetFiles(A("Android/emptydir")), std::vector<std::string>{});
  EXPECT_EQ(IOUtils::GetFiles(A("missing")), std::nullopt);
}

TEST_P(IOUtilsPackage, FileInputStreamReadsAnAssetInPiecesToItsEnd) {
  FileInputStream stream(A("Android/sub/big.bin"));
  ASSERT_TRUE(stream.CanRead());
  EXPECT_EQ(stream.Length(), 5000);
  // The first read fills first from index 500 with 2500 bytes. That leaves 5000 - 2500 = 2500, so
  // the request for 3000 returns 2500 and the next one returns 0 at the end.
  Bytes first(3000, 0), second(3000, 0);
  EXPECT_EQ(stream.Read(&first, 500, 2500), 2500);
  EXPECT_EQ(stream.Read(&second, 0, 3000), 2500);
  EXPECT_EQ(stream.Read(&second, 0, 10), 0);
  // Skips the 500 bytes in front of the offset, which the read was told to leave alone.
  Bytes joined(first.begin() + 500, first.end());
  joined.insert(joined.end(), second.begin(), second.begin() + 2500);
  EXPECT_EQ(joined, Pattern(5000));
  stream.Dispose();
  EXPECT_FALSE(stream.CanRead());
  EXPECT_EQ(stream.Read(&first, 0, 10), 0);

  FileInputStream missing(A("missing.bin"));
  EXPECT_FALSE(missing.CanRead());
}

TEST_P(IOUtilsPackage, CopiesAndReadsOutOfThePackage) {
  const std::string out = tmp / "data/copied/a.txt";
  EXPECT_TRUE(IOUtils::CopyFile(A("Android/a.txt"), out));
  EXPECT_EQ(ReadBytes(out), "alpha");
  // An empty entry reads as none but copies as the empty file it is.
  EXPECT_FALSE(IOUtils::GetBinaryAsset(A("empty.txt")).has_value());
  EXPECT_TRUE(IOUtils::CopyFile(A("empty.txt"), tmp / "data/copied/empty.txt"));
  EXPECT_EQ(ReadBytes(tmp / "data/copied/empty.txt"), "");
  EXPECT_FALSE(IOUtils::CopyFile(A("Android/emptydir"), tmp / "data/copied/dir"));
  EXPECT_FALSE(IOUtils::CopyDirectory(A("Android"), tmp / "data/dir"));  // not a plain folder

  std::optional<Bytes> read;
  bool called = false;
  IOUtils::ReadAsync(A("Android/sub/big.bin"), [&](const std::string&, const std::optional<Bytes>& data) {
    read = data;
    called = true;
  });
  // The callback runs inside Update on this thread, which is why a plain bool is enough. The time
  // limit turns a lost callback into a failure instead of a hang.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !called && std::chrono::steady_clock::now() < end;) {
    QuonCore::Util::Thread::ThreadMgr::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(called);
  EXPECT_EQ(read, Pattern(5000));
}

TEST_P(IOUtilsPackage, ThePackageIsNeverChanged) {
  // Taken before plain.txt is written, which is why that name is erased from the second listing.
  // The listing holds paths and not contents, so the zip's bytes are compared separately and a.txt
  // is read again at the end.
  const auto treeBefore = Tree(tmp.path());
  const auto zipBefore = GetParam() == Kind::Zip ? ReadBytes(package) : std::string();
  QuonTest::WriteFile(tmp / "data/plain.txt", "plain");

  EXPECT_FALSE(IOUtils::Delete(A("develop")));
  EXPECT_FALSE(IOUtils::Delete(package));
  EXPECT_FALSE(IOUtils::MoveFile(A("develop"), tmp / "data/moved"));
  EXPECT_FALSE(IOUtils::CopyFile(tmp / "data/plain.txt", A("Android/a.txt")));
  EXPECT_FALSE(IOUtils::CopyDirectory(tmp / "data", A("Android")));
  EXPECT_FALSE(IOUtils::CreateFolder(A("newdir")));
  EXPECT_FALSE(IOUtils::ClearFolder(package));
  EXPECT_EQ(IOUtils::ExtractZip(package, A("x")), QuonCore::Resource::ResourceOperationError::InvalidParameter);
  EXPECT_EQ(FileHandler::CreateText(A("Android/a.txt")), nullptr);
  EXPECT_EQ(FileHandler::OpenRead(A("Android/a.txt")), nullptr);
  // Starts empty, so a callback that never runs fails the check just as a reported success would.
  std::optional<bool> written;
  IOUtils::WriteAsync(A("Android/a.txt"), Bytes{'x'}, [&](const std::string&, bool ok) { written = ok; });
  player->Step(1.0f / 30);
  EXPECT_EQ(written, false);

  auto treeAfter = Tree(tmp.path());
  treeAfter.erase("data/plain.txt");
  EXPECT_EQ(treeAfter, treeBefore);
  if (GetParam() == Kind::Zip) {
    EXPECT_EQ(ReadBytes(package), zipBefore);
  }
  EXPECT_EQ(IOUtils::GetBinaryAsset(A("Android/a.txt")), Bytes({'a', 'l', 'p', 'h', 'a'}));
}

TEST_P(IOUtilsPackage, DifferentHandlesReadAtOnceFromManyThreads) {
  const Bytes big = Pattern(5000);
  // Threads only ever set this to false, so the order of their writes does not matter, and the
  // verdict is read after all have joined.
  std::atomic<bool> allRight{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Adding t makes neighbouring threads start with different kinds of read, so whole reads
        // and streams of the same asset overlap.
        if ((i + t) % 2 == 0) {
          if (IOUtils::GetBinaryAsset(A("Android/sub/big.bin")) != big) allRight = false;
        } else {
          FileInputStream stream(A("Android/sub/big.bin"));
          Bytes got(5000);
          int32_t done = 0;
          // Six pieces of 777 make 4662 bytes and the seventh is the remaining 338. The next
          // request is then for 0 bytes, which returns 0 and ends the loop.
          for (int32_t n; (n = stream.Read(&got, done, std::min<int32_t>(777, 5000 - done))) > 0;) done += n;
          if (done != 5000 || got != big) allRight = false;
        }
        if (IOUtils::GetTextAsset(A("Com/c.txt")) != kChinese || !IOUtils::Exists(A("Android/emptydir"))) {
          allRight = false;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(allRight);
}

TEST_P(IOUtilsPackage, WithoutTheLibraryPackageFilesReadAsMissing) {
  // Replaces the path that Open had set. The root is still reported as existing because that
  // answer needs no library, while listing it does.
  QuonCore::Native::NativeLibrary::SetPath("/nonexistent/libandroidplugin.so");
  EXPECT_EQ(IOUtils::GetBinaryAsset(A("develop")), std::nullopt);
  EXPECT_FALSE(IOUtils::Exists(A("develop")));
  EXPECT_TRUE(IOUtils::Exists(package));
  EXPECT_EQ(IOUtils::GetFiles(package), std::nullopt);
  EXPECT_FALSE(FileInputStream(A("develop")).CanRead());
}

TEST(IOUtilsPackageFile, APackageFileThatIsNotAZipServesNothing) {
  PackageFixture f;
  f.Open(Kind::Zip);
  // Overwrites the archive after the library was configured with a valid one, so answers must not
  // come from what it held then.
  QuonTest::WriteFile(f.package, "not a zip any more, and shorter");
  EXPECT_EQ(IOUtils::GetBinaryAsset(f.A("develop")), std::nullopt);
  EXPECT_FALSE(IOUtils::Exists(f.A("Android")));
  EXPECT_EQ(IOUtils::GetFiles(f.package), std::nullopt);
  EXPECT_TRUE(IOUtils::Exists(f.package));
  f.Close();
}

TEST(IOUtilsPackageFile, ADamagedZipAssetNeverReadsAsWhole) {
  PackageFixture f;
  f.Open(Kind::Zip);
  const std::string content = "STORED-CONTENT-" + std::string(3000, 'z') + "-END";
  MakeZip(f.package, {StoredFile("damaged.bin", content), File("fine.txt", "fine")});
  // Only the content of damaged.bin is hit; fine.txt in the same archive must still read at the
  // end.
  CorruptStoredContent(f.package, content);
  EXPECT_EQ(IOUtils::GetBinaryAsset(f.A("damaged.bin")), std::nullopt);
  EXPECT_TRUE(f.log.Contains(Engine::LogType::Error, "GetBinaryAsset " + f.A("damaged.bin")));
  // Larger than the 3019 bytes of content, so the read cannot fail for lack of room.
  Bytes buffer(8192);
  int32_t length = -1;
  EXPECT_FALSE(IOUtils::GetBinaryAsset(f.A("damaged.bin"), buffer, length));
  EXPECT_EQ(length, 0);
  FileInputStream stream(f.A("damaged.bin"));
  int32_t total = 0;
  // A stream may hand out some pieces before it meets the damage, so the rule is only that the
  // total stays below the full size. The pieces overwrite each other because just their count
  // matters.
  for (int32_t n; (n = stream.Read(&buffer, 0, 1000)) > 0;) total += n;
  EXPECT_LT(total, static_cast<int32_t>(content.size()));
  EXPECT_EQ(IOUtils::GetTextAsset(f.A("fine.txt")), "fine");
  f.Close();
}
