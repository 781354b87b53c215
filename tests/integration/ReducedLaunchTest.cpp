// A reduced build booted through GameMain: the package ships the bundle table and the
// catalog only, the content server holds every bundle under its list path and digest.
// Script-facing loads of bundles not yet present are parked, fetched (with their
// dependencies) and answered in order; an explicit download of a bundle the server
// lacks is answered with failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GameBoot.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "app/BundleCommand.h"
#include "app/server/ContentServer.h"
#include "core/GlobalDefine.h"
#include "core/MD5.h"
#include "engine/player/Player.h"
#include "native/binding/NativeLibrary.h"
#include "resource/ResHelper.h"
#include "update/AssetBundleUpdateMgr.h"
#include "update/UpdateMgr.h"

using namespace QuonCore::Resource;
namespace fs = std::filesystem;

namespace {

using Control = int (*)(const char*, const char*);

const auto& kSources = QuonTest::kFixtureBundleSources;
// These two go into the package as well as onto the server; the other built bundles have to be
// downloaded.
const std::vector<std::string> kShipped = {"bundleinfo.bundle", "resourceinfo.bundle"};

struct ReducedLaunchTest : ::testing::Test {
  QuonTest::TempDir dir;
  std::unique_ptr<QuonApp::ContentServer> server;
  std::unique_ptr<Engine::Player> player;
  Control control = nullptr;
  std::string pkg;
  // Guards requests, which the server's callback appends to while the test thread may be counting
  // in Fetches.
  std::mutex mutex;
  std::vector<std::string> requests;

  void SetUp() override {
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    control = reinterpret_cast<Control>(QuonCore::Native::NativeLibrary::Bind("HostControl"));
    ASSERT_NE(control, nullptr);
    control("reset", "{}");
    QuonApp::ContentServer::Options options;
    options.root = dir / "www";
    options.onRequest = [this](const QuonApp::ContentRequestRecord& r) {
      std::lock_guard lock(mutex);
      requests.push_back(r.path);
    };
    fs::create_directories(options.root);
    server = std::make_unique<QuonApp::ContentServer>(options);
    ASSERT_TRUE(server->Start()) << server->error();

    for (const auto& [name, text] : kSources) QuonTest::WriteFile(dir / ("src/" + name), text);
    std::string error;
    std::vector<std::string> built;
    ASSERT_TRUE(QuonApp::BuildContent(dir / "src", dir / "built", error, &built)) << error;
    // The list names every built bundle, lost.bundle included, although the loop below keeps that
    // one off the server. The game therefore believes it can be fetched and finds out only by
    // asking.
    ASSERT_TRUE(QuonApp::WriteContentList(dir / "built", built, dir / "www/res/all.list", error)) << error;
    pkg = dir / "game/package";
    std::string shippedList;
    fs::create_directories(dir / "www/res/AssetBundle");
    // A bundle is served under its name, an underscore and its digest, as in
    // AssetBundle/ui.bundle_<md5>, while the package keeps the plain name. The digest is taken
    // from the built file, so the served name agrees with the list made from the same files.
    for (const auto& name : built) {
      const std::string md5 = Md5Of(dir / ("built/" + name));
      if (name != "lost.bundle")
        fs::copy_file(dir / ("built/" + name), dir / ("www/res/AssetBundle/" + name + "_" + md5));
      if (std::find(kShipped.begin(), kShipped.end(), name) == kShipped.end()) continue;
      fs::create_directories(pkg + "/Android/AssetBundle");
      fs::copy_file(dir / ("built/" + name), pkg + "/Android/AssetBundle/" + name);
      shippedList += "AssetBundle/" + name + "," + md5 + "\r\n";
    }
    QuonTest::WriteFile(pkg + "/Android/Update/original.list", shippedList);
    QuonTest::WriteFile(pkg + "/mini", "1");
    // Both JSON files contain the server's URL, so they are written after it has started. The $OS
    // in this one is filled in by the game: the file it leads to is the one put under www/android
    // below.
    QuonTest::WriteFile(pkg + "/Android/Update/update.json",
                        R"({"product": "vrdo", "version": 1, "appversion": "1.0.0", "urlupdate": ")" +
                            server->url("/$OS/update.json") + R"("})");
    QuonTest::WriteFile(dir / "www/android/update.json",
                        R"({"product": "vrdo", "version": 1, "appversion": "1.0.0", "appversionforce": "0.0.1",
                            "urlresroot": ")" +
                            server->url("/res") + R"(", "urlassetinfo": {"1.0_mini": ")" +
                            server->url("/res/all.list") + R"("}})");
    control("configure", ("{\"packagePath\":\"" + pkg + "\"}").c_str());
    fs::copy(QUON_DEMO_BUILTIN, dir / "game/builtin", fs::copy_options::recursive);
    fs::create_directories(dir / "data");
  }
  void TearDown() override {
    // The player quits while the server is still up, so no transfer loses its peer midway. The
    // server stops before the fixture goes, because its callback uses this fixture's mutex and
    // request list.
    if (player) player->Quit();
    player.reset();
    UpdateMgr::Reset();
    // Undoes the PauseIdleDownload of the test; the switch is static and would otherwise stay set
    // for later tests.
    AssetBundleUpdateMgr::BeginIdleDownload();
    QuonCore::GlobalDefine::ResetForTests();
    server->Stop();
    control("reset", "{}");
  }

  static std::string Md5Of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return QuonCore::MD5::ToHex(QuonCore::MD5::Compute(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                true);
  }
  // Counts requests for the bundle under any digest. The underscore ends the name, so a longer
  // bundle name that merely starts the same is not counted.
  int Fetches(const std::string& bundle) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const std::string& p) {
      return p.starts_with("/res/AssetBundle/" + bundle + "_");
    }));
  }
  // Steps until the condition holds or the limit is reached. Server and workers run in real time,
  // hence the 1 ms sleep: 3000 frames allow at least 3 s. The condition is evaluated again for the
  // result, so it must not change anything.
  bool RunUntil(const std::function<bool()>& done, int limit = 3000) {
    for (int i = 0; i < limit && !done(); ++i) {
      player->Step(1.0f / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

}  // namespace

TEST_F(ReducedLaunchTest, LoadsOfMissingBundlesWaitForTheirFetchAndAreAnsweredInOrder) {
  QuonTest::LogCapture log;
  AssetBundleUpdateMgr::PauseIdleDownload();  // only what is asked for is fetched
  player = QuonTest::BootGame(dir / "data", pkg, dir / "game/builtin");
  ASSERT_TRUE(RunUntil([] { return AssetBundleUpdateMgr::IsValid(); }));
  EXPECT_FALSE(log.Contains(Engine::LogType::Error, "Init AssetBundleUpdateMgr Faild"));
  // Five bundles are built, three from the sources plus the two info bundles; the two in the
  // package need no update.
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 3u) << "base, ui and lost (which the server lacks)";

  std::vector<std::string> answers;
  auto record = [&answers](const std::string& path, const AssetObject& o, LoadErrorCode e, const LoadArg&) {
    answers.push_back(path + ":" + LoadErrorCodeName(e) + ":" + (o ? "object" : "none"));
  };
  // Both prefabs live in ui.bundle, so these two loads have to share a single fetch, which the
  // count below confirms. Main also needs base.bundle for its sprite.
  ResHelper::ResLoadAsync("UI/Main.prefab", record);
  ResHelper::ResLoadAsync("UI/Other.prefab", record);
  std::vector<std::pair<std::string, bool>> downloads;
  ResHelper::DownLoadAsset("UI/Lost.prefab",
                           [&downloads](const std::string& bundle, bool ok) { downloads.emplace_back(bundle, ok); });
  // No frame has run since the calls, so this shows that a parked load is not answered from inside
  // ResLoadAsync.
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 2 && !downloads.empty(); }));
  EXPECT_EQ(answers, (std::vector<std::string>{"UI/Main.prefab:None:object", "UI/Other.prefab:None:object"}));
  EXPECT_EQ(Fetches("ui.bundle"), 1);
  EXPECT_EQ(Fetches("base.bundle"), 1) << "the dependency came with it";
  EXPECT_EQ(downloads, (std::vector<std::pair<std::string, bool>>{{"lost.bundle", false}}));
  // A failing download is tried three times in all before its callback reports false, and that
  // callback comes just once.
  EXPECT_EQ(Fetches("lost.bundle"), 3);
  EXPECT_TRUE(fs::exists(dir / "data/Android/AssetBundle/ui.bundle"));
  EXPECT_TRUE(AssetBundleUpdateMgr::IsAssetBundlePrepared("ui.bundle"));

  // Once present, a load goes straight through and an explicit download answers at once.
  downloads.clear();
  // The check follows without a Step in between, so the callback must have run inside the call
  // itself.
  ResHelper::DownLoadAsset("UI/Main.prefab",
                           [&downloads](const std::string& bundle, bool ok) { downloads.emplace_back(bundle, ok); });
  EXPECT_EQ(downloads, (std::vector<std::pair<std::string, bool>>{{"ui.bundle", true}}));
}
