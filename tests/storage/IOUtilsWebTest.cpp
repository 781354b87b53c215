// The web-request forms of IOUtils: plain files through "file://" addresses and package
// files through the engine's package reader, which is the real plugin library here.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "ZipFixtures.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/core/WorkerPool.h"
#include "engine/player/Player.h"
#include "native/binding/NativeLibrary.h"
#include "storage/IOUtils.h"

using namespace ZipFixtures;
using QuonCore::CoroutineMgr;
using QuonCore::Util::IOUtils;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// Looked up by name in the plugin library. As constinit it is set up at compile time, so nothing
// native runs before main; Boot sets the library path before the first call.
constinit QuonCore::Native::NativeEntry<int32_t(const char*, const char*)> HostControl{"HostControl"};

const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";

// One callback as it arrived: the path it was given, the data (nullopt when the read gave nothing)
// and the number of the frame it came in.
struct Loaded {
  std::string path;
  std::optional<Bytes> data;
  int64_t frame;
};

struct IOUtilsWebFixture : ::testing::Test {
  QuonTest::TempDir tmp;
  std::string package;
  std::unique_ptr<Engine::Player> player;

  // The order matters: the package is on disk before the plugin and the player are pointed at it,
  // and the player exists before the frame time and the coroutines start. A failed ASSERT leaves
  // Boot early, and as Boot is called from SetUp, the test body is then skipped.
  void Boot(bool zip) {
    const std::vector<Entry> content = {File("Android/update.json", "{\"v\":1}"),
                                        File("Com/" + kChinese + ".txt", kChinese), File("empty.txt", "")};
    if (zip) {
      package = tmp / "package.zip";
      MakeZip(package, content);
    } else {
      package = tmp / "package";
      for (const Entry& e : content) QuonTest::WriteFile(package + "/" + e.name, e.content);
    }
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    // The JSON is joined by hand without escaping, so the package path must hold no quote or
    // backslash.
    ASSERT_EQ(HostControl("configure", ("{\"packagePath\": \"" + package + "\"}").c_str()), 1);
    Engine::PlayerConfig config;
    config.packageContentPath = package;
    config.persistentDataPath = tmp / "data";
    fs::create_directories(config.persistentDataPath);
    player = std::make_unique<Engine::Player>(config);
    IOUtils::ResetForTests();
    QuonCore::GameTime::UpdateFrameTime();
    CoroutineMgr::Init();
  }
  // Tasks are released first so that no new work starts, then the workers finish what they hold,
  // and only then are the package path and the player taken away. The temporary folder is a member
  // and outlives all of this.
  void TearDown() override {
    CoroutineMgr::Release();
    Engine::WorkerPool::Shared().WaitIdle();
    HostControl("configure", "{\"packagePath\": null}");
    player.reset();
    IOUtils::ResetForTests();
  }
  // The callback keeps a reference to `out`, so the vector must live as long as the task can still
  // call back.
  IOUtils::OnBinaryAssetLoaded Into(std::vector<Loaded>& out) {
    return [&out](const std::string& path, const std::optional<Bytes>& data) {
      out.push_back({path, data, Engine::Time::frameCount()});
    };
  }
  // Steps frames until `done` holds or 3000 have passed. The sleep gives background reads real
  // time, at least 3 seconds in all. The last call to `done` counts an answer that came in the
  // final step.
  bool Run(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      player->Step(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

// The package as a folder and as a zip file.
struct IOUtilsWeb : IOUtilsWebFixture, ::testing::WithParamInterface<bool> {
  void SetUp() override { Boot(GetParam()); }
};
struct IOUtilsWebPlain : IOUtilsWebFixture {
  void SetUp() override { Boot(false); }
};

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string Name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Zip" : "Directory"; }

}  // namespace

// The names give Packages/IOUtilsWeb.<test>/Directory for false and /Zip for true.
INSTANTIATE_TEST_SUITE_P(Packages, IOUtilsWeb, ::testing::Values(false, true), Name);

TEST_P(IOUtilsWeb, ReadsPlainAndPackageFilesWithoutBlockingTheFrame) {
  // Names that a URL would otherwise cut or reject.
  const std::string odd = tmp / ("data/dir with space/a#b?c%20" + kChinese + ".bin");
  QuonTest::WriteFile(odd, "odd bytes");
  // The player's persistent folder is tmp/data, so the bare name "relative.txt" must resolve to
  // this file.
  QuonTest::WriteFile(tmp / "data/relative.txt", "relative");
  std::vector<Loaded> loaded;
  const std::vector<std::string> paths = {odd,
                                          "relative.txt",
                                          tmp / "data/missing.bin",
                                          package + "/Android/update.json",
                                          package + "/Android/missing.json",
                                          package + "/empty.txt"};
  // All six requests start in one frame and may be answered in any order, so the results are
  // matched by path below. Each callback gets the path as it was asked for, which is why
  // "relative.txt" is a key.
  for (const auto& p : paths) CoroutineMgr::Start(IOUtils::GetBinaryAsset(p, Into(loaded)));
  EXPECT_TRUE(loaded.empty());  // the answers come in later frames
  ASSERT_TRUE(Run([&] { return loaded.size() == paths.size(); }));

  std::map<std::string, std::optional<Bytes>> byPath;
  for (const auto& l : loaded) byPath[l.path] = l.data;
  EXPECT_EQ(byPath[odd], B("odd bytes"));
  EXPECT_EQ(byPath["relative.txt"], B("relative"));
  EXPECT_EQ(byPath[tmp / "data/missing.bin"], std::nullopt);
  EXPECT_EQ(byPath[package + "/Android/update.json"], B("{\"v\":1}"));
  EXPECT_EQ(byPath[package + "/Android/missing.json"], std::nullopt);
  EXPECT_EQ(byPath[package + "/empty.txt"], std::nullopt);  // an empty package asset reads as none

  std::vector<std::pair<std::string, std::optional<std::string>>> texts;
  CoroutineMgr::Start(IOUtils::GetTextAssetAsync(
      package + "/Com/" + kChinese + ".txt",
      [&](const std::string& p, const std::optional<std::string>& text) { texts.emplace_back(p, text); }));
  ASSERT_TRUE(Run([&] { return !texts.empty(); }));
  EXPECT_EQ(texts[0].second, kChinese);
}

TEST_F(IOUtilsWebPlain, ProgressComesOncePerFrameUntilTheResult) {
  QuonTest::WriteFile(tmp / "data/big.bin", std::string(4 << 20, 'x'));
  std::vector<Loaded> loaded;
  std::vector<std::pair<int64_t, float>> reports;
  auto progress = [&](const std::string&, float p) { reports.emplace_back(Engine::Time::frameCount(), p); };
  // Taken before the start because the task runs its first step at once and reports in this same
  // frame.
  const int64_t sentIn = Engine::Time::frameCount();
  CoroutineMgr::Start(IOUtils::GetBinaryAsset(tmp / "data/big.bin", Into(loaded), progress));
  ASSERT_TRUE(Run([&] { return !loaded.empty(); }));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().first, sentIn);
  for (size_t i = 0; i < reports.size(); ++i) {
    // No frame may be skipped or reported twice. If the request went out in frame 10 and three
    // reports came, they belong to frames 10, 11 and 12, and the result to frame 13.
    EXPECT_EQ(reports[i].first, sentIn + static_cast<int64_t>(i));
    EXPECT_GE(reports[i].second, 0.0f);
    EXPECT_LE(reports[i].second, 1.0f);
  }
  EXPECT_EQ(loaded[0].frame, reports.back().first + 1);
  ASSERT_TRUE(loaded[0].data);
  EXPECT_EQ(loaded[0].data->size(), 4u << 20);
}

TEST_F(IOUtilsWebPlain, AnEmptyPathOrMissingActionWaitsAFrameAndDoesNothing) {
  std::vector<Loaded> loaded;
  auto a = CoroutineMgr::Start(IOUtils::GetBinaryAsset("", Into(loaded)));
  auto b = CoroutineMgr::Start(IOUtils::GetBinaryAsset(package + "/Android/update.json", nullptr));
  auto c = CoroutineMgr::Start(IOUtils::GetTextAssetAsync(
      "", [&](const std::string&, const std::optional<std::string>&) { loaded.push_back({}); }));
  // Starting ran each task to its first wait, so all three are still alive here. One step must end
  // them without any callback.
  EXPECT_TRUE(a.IsRunning());
  EXPECT_TRUE(b.IsRunning());
  EXPECT_TRUE(c.IsRunning());
  player->Step(1.0f / 60);
  EXPECT_FALSE(a.IsRunning());
  EXPECT_FALSE(b.IsRunning());
  EXPECT_FALSE(c.IsRunning());
  EXPECT_TRUE(loaded.empty());
}

TEST_F(IOUtilsWebPlain, StoppingTheTaskAbortsTheReadWithoutACall) {
  QuonTest::WriteFile(tmp / "data/file.bin", "bytes");
  std::vector<Loaded> loaded;
  auto task = CoroutineMgr::Start(IOUtils::GetBinaryAsset(tmp / "data/file.bin", Into(loaded)));
  CoroutineMgr::Stop(task);
  // Twenty steps with 2 ms between them leave a background read at least 40 ms to finish, so a
  // late callback would show up.
  for (int i = 0; i < 20; ++i) {
    player->Step(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(loaded.empty());
}
