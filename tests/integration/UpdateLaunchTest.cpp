/*
 * Runs a whole game update against a content server that the fixture starts: version 1 lies in the
 * package, a patch to version 2 is published, and the client is booted and stepped until a result
 * shows. SetUp builds both trees, makes the patch, writes the update files and configures the
 * native host before a test boots. The tests then look at the captured log, the installed files,
 * the dialog or the rendered picture. Update, script and path state is static, so Shutdown has to
 * run between two boots and at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "GameBoot.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "app/BundleCommand.h"
#include "app/PatchCommand.h"
#include "app/server/ContentServer.h"
#include "core/GlobalDefine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/player/Player.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "launch/GameMain.h"
#include "launch/ScriptLoader.h"
#include "native/binding/NativeLibrary.h"
#include "network/HttpMgr.h"
#include "storage/YfsPacker.h"
#include "update/InitCustomGameLoading.h"
#include "update/NotifyView.h"
#include "update/UpdateMgr.h"

using Engine::LogType;
namespace fs = std::filesystem;

namespace {

using Control = int (*)(const char*, const char*);
using Files = std::map<std::string, std::string>;

// The first part of the path names the bundle file. Both versions use the same path with other
// text, so the patch has to change a bundle, not add one.
const Files kContent = {{"ui.bundle/assets/resources/UI/Main.prefab", R"({"name": "Main"})"}};
const Files kContentTwo = {{"ui.bundle/assets/resources/UI/Main.prefab", R"({"name": "Main, version 2"})"}};

// The printed version is how a test learns from the log which main.lua ran.
std::string Script(const std::string& version) {
  return "main = {}\nfunction main.Update(dt) end\nprint('script " + version + "')\n";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, as the iterator is then at its end from
  // the start.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fixture game shipped with content version 1, a publisher serving version 2 as one
// patch made by `quon patch make`, and the client booted through GameMain: the whole
// launch, update and reload included, as a player starts it.
struct UpdateLaunchTest : ::testing::Test {
  QuonTest::TempDir dir;
  std::unique_ptr<QuonApp::ContentServer> server;
  std::unique_ptr<Engine::Player> player;

  void SetUp() override {
    QuonCore::Native::NativeLibrary::SetPath(QUON_PLUGIN_PATH_FOR_TESTS);
    control = reinterpret_cast<Control>(QuonCore::Native::NativeLibrary::Bind("HostControl"));
    ASSERT_NE(control, nullptr);
    // The host's settings live in the native library and outlast a test, so they are reset here
    // and again in TearDown.
    control("reset", "{}");
    QuonApp::ContentServer::Options options;
    options.root = dir / "www";
    fs::create_directories(options.root);
    server = std::make_unique<QuonApp::ContentServer>(options);
    // The server starts before anything is published because its address goes into the patch and
    // the package's update.json.
    ASSERT_TRUE(server->Start()) << server->error();

    BuildTree(dir / "v1", kContent, Script("v1"));
    BuildTree(dir / "v2", kContentTwo, Script("v2"));
    // The patch is written below www, the folder the server hands out; the URL names the same
    // folder as the client sees it.
    QuonApp::PatchMakeOptions make{dir / "v1", dir / "v2", dir / "www/patches", 2, server->url("/patches")};
    QuonApp::PatchMakeResult patch;
    fs::create_directories(dir / "www/android");
    std::string error;
    ASSERT_TRUE(QuonApp::MakePatch(make, patch, error)) << error;
    ASSERT_TRUE(QuonApp::UpdatePatchList(dir / "www/android/patchlist.json", "vrdo", "1.0", 2, patch, error)) << error;
    // Version 2 here against version 1 in the package is what calls for the update; appversion is
    // the same in both.
    QuonTest::WriteFile(dir / "www/android/update.json",
                        R"({"product": "vrdo", "version": 2, "appversion": "1.0.0", "appversionforce": "0.0.1"})");

    pkg = dir / "game/package";
    fs::create_directories(pkg);
    fs::copy(dir / "v1", pkg, fs::copy_options::recursive);
    // $OS stays in the written addresses. The published files lie under www/android, so the client
    // has to fill in that name before it asks.
    QuonTest::WriteFile(pkg + "/Android/Update/update.json",
                        R"({"product": "vrdo", "version": 1, "appversion": "1.0.0", "urlupdate": ")" +
                            server->url("/$OS/update.json") + R"(", "urlpatch": ")" +
                            server->url("/$OS/patchlist.json") + R"("})");
    control("configure", ("{\"packagePath\":\"" + pkg + "\"}").c_str());
    fs::copy(QUON_DEMO_BUILTIN, dir / "game/builtin", fs::copy_options::recursive);
    fs::create_directories(dir / "data");
  }
  // The client goes down before the server it talks to. Some tests have already called Shutdown or
  // Stop themselves, so both must bear a second call.
  void TearDown() override {
    Shutdown();
    server->Stop();
    control("reset", "{}");
  }

  // Turns text sources into the folder layout of a release, with bundles under Android/AssetBundle
  // and the packed scripts beside them. The sources go to a sibling folder ending in -src, so the
  // tree that is compared for the patch and copied into the package holds only built files.
  void BuildTree(const std::string& root, const Files& content, const std::string& main) {
    const std::string src = root + "-src";
    for (const auto& [name, text] : content) QuonTest::WriteFile(src + "/content/" + name, text);
    QuonTest::WriteFile(src + "/scripts/main.lua", main);
    std::string error;
    ASSERT_TRUE(QuonApp::BuildContent(src + "/content", root + "/Android/AssetBundle", error)) << error;
    auto archive = QuonCore::Resource::YfsPacker::Pack(src + "/scripts", {}, error);
    ASSERT_TRUE(archive) << error;
    QuonTest::WriteFile(root + "/Android/Script/data.yfs", std::string(archive->begin(), archive->end()));
  }

  void Boot() { player = QuonTest::BootGame(dir / "data", pkg, dir / "game/builtin"); }
  // Quits and destroys the player first, then clears the static state it was using. After that a
  // Boot in the same test starts afresh, with the files in the data folder kept. Calling it
  // without a player is allowed.
  void Shutdown() {
    if (player) player->Quit();
    player.reset();
    UpdateMgr::Reset();
    QuonCore::Resource::ScriptLoader::Release();
    QuonCore::GlobalDefine::ResetForTests();
  }
  // Real-time frames: downloads and worker reads take real time.
  bool RunUntil(const std::function<bool()>& done, int limit = 3000) {
    // The condition is asked before each frame and once more after the loop, so it must stay true
    // once it has been true. The default limit is 3000 / 30 = 100 s of game time, but the sleeps
    // may add up to little more than 3 s of real time.
    for (int i = 0; i < limit && !done(); ++i) {
      player->Step(1.0f / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  Control control = nullptr;
  std::string pkg;
};

}  // namespace

TEST_F(UpdateLaunchTest, ThePatchIsInstalledTheResourcesReloadedAndThePatchedScriptsRun) {
  {
    // The inner scope ends this capture before the second start, whose own log can then not find
    // "script v2" from the first run.
    QuonTest::LogCapture log;
    Boot();
    // A dialog ends the wait too, so a failed update is reported at once and not after the whole
    // frame limit.
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogType::Log, "script v2") || NotifyView::instance(); }));
    EXPECT_EQ(NotifyView::instance(), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Log, "补丁安装完成"));
    // The package's own script must not start before the update has finished.
    EXPECT_FALSE(log.Contains(LogType::Log, "script v1"));
    EXPECT_FALSE(log.Contains(LogType::Error, "OnReloadCompleted"));
    // The data folder now records version 2, which the second start below compares with the
    // server's.
    EXPECT_EQ(nlohmann::json::parse(ReadAll(dir / "data/Android/Update/update.json"))["version"], 2);
    EXPECT_EQ(ReadAll(dir / "data/Android/AssetBundle/ui.bundle"), ReadAll(dir / "v2/Android/AssetBundle/ui.bundle"));
    Shutdown();
  }
  // The next start is current: no patch list, the merged scripts at once.
  QuonTest::LogCapture log;
  Boot();
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogType::Log, "script v2"); }));
  EXPECT_TRUE(log.Contains(LogType::Log, "CheckPkgUdate----2 2"));
  EXPECT_FALSE(log.Contains(LogType::Log, "DownloadPatchPkg"));
}

// What a player sees during the update: the loading bar as drawn, empty when the screen
// appears, part filled while a step's animation runs, and full when one ends, each time
// filled exactly as far as the slider says.
TEST_F(UpdateLaunchTest, TheLoadingBarIsDrawnAsFarAsItsSliderIsFilled) {
  Boot();
  // Drawn as `quon run` draws it: a root canvas, and the loading screen on it.
  auto* canvas = Engine::GameObject::Find("Canvas");
  canvas->GetComponent<Engine::CanvasScaler>()->referenceResolution = {1280, 720};
  canvas->AddComponent<Engine::Canvas>();
  canvas->AddComponent<Engine::RectTransform>();
  Engine::GameObject::Create("InitCustomGameLoading")->AddComponent<InitCustomGameLoading>();
  Engine::SoftwareRenderer renderer;
  std::vector<uint8_t> rgba;
  // The fill image's colour (0.95, 0.7, 0.2) in the demo's loading screen.
  auto isFill = [](const uint8_t* p) {
    // A margin of 2 per channel takes up rounding: 0.95 * 255 = 242.25, 0.7 * 255 = 178.5 and 0.2
    // * 255 = 51.
    return std::abs(p[0] - 242) <= 2 && std::abs(p[1] - 179) <= 2 && std::abs(p[2] - 51) <= 2;
  };
  bool empty = false, part = false, full = false;
  // The last step's animation ("加载中...") runs to the end in game time.
  ASSERT_TRUE(RunUntil([&] {
    // RunUntil asks once more after success; the flags stay set, so the answer does too.
    if (empty && part && full) return true;
    auto* bar = Engine::GameObject::Find("ProgressBar");
    auto slider = bar ? bar->GetComponent<Engine::Slider>() : nullptr;
    // The bar may not have been created yet, or may already be gone; either way the next frame is
    // awaited.
    if (!slider) return false;
    const float value = slider->normalizedValue();
    const bool isEmpty = value == 0, isPart = value > 0.3f && value < 0.7f, isFull = value == 1;
    // Goes on only for a state not seen before. The three ranges do not overlap, so at most three
    // frames are rendered.
    if (!(isEmpty && !empty) && !(isPart && !part) && !(isFull && !full)) return false;
    empty |= isEmpty, part |= isPart, full |= isFull;
    const int width = Engine::Screen::width(), height = Engine::Screen::height();
    renderer.Render(width, height, rgba);
    int widest = 0;  // the fill's row in the picture, in pixels
    for (int y = 0; y < height; ++y) {
      int run = 0;
      // Counts the fill-coloured pixels of one row, at four bytes a pixel. The row with the most
      // is the one measured, so rows outside the bar do not matter.
      for (int x = 0; x < width; ++x) run += isFill(&rgba[(static_cast<size_t>(y) * width + x) * 4]);
      widest = std::max(widest, run);
    }
    // A bar 400 pixels wide with its slider at 0.5 must show 200 filled pixels, give or take 1.5
    // at the edges.
    EXPECT_NEAR(widest, value * Engine::RectTransform::ScreenRect(bar).width, 1.5) << "slider at " << value;
    return false;
  })) << "seen: empty "
      << empty << ", part filled " << part << ", full " << full;
}

TEST_F(UpdateLaunchTest, AnUnreachableConfigurationStopsAtADialogWhoseButtonQuits) {
  // SetUp has already written the server's address into the package, so the client now asks one
  // that no longer answers.
  server->Stop();
  QuonTest::LogCapture log;
  Boot();
  ASSERT_TRUE(RunUntil([] { return NotifyView::instance() != nullptr; }));
  NotifyView* dialog = NotifyView::instance();
  EXPECT_EQ(dialog->title(), "异常");
  EXPECT_EQ(dialog->message(), "获取配置信息失败，请检查网络状况");
  EXPECT_EQ(dialog->buttonLabels(), std::vector<std::string>{"确定"});
  // Checked on both sides of the press: showing the dialog does not quit, its button does.
  EXPECT_FALSE(player->quitRequested());
  EXPECT_TRUE(dialog->Press("确定"));
  EXPECT_TRUE(player->quitRequested());
  // The installed version 1 is not started as a way out.
  EXPECT_FALSE(log.Contains(LogType::Log, "script v1"));
}
