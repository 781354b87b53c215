/*
 * Exercises the resource layer end to end against real files: version documents, seeding of the
 * update tree, the launch chain, asset routing, atlases and language texts. A small content tree
 * held as text is written to disk, built into bundles, and then launched by stepping frames until
 * a callback has answered. The managers under test keep static state, so folders, language and
 * caches are set before a test and put back after it. Tests that load content call Content() first
 * and Launch() second, because the chain reads the bundles and the build document that Content()
 * leaves behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LogCapture.h"
#include "ResourceFixture.h"
#include "app/BundleCommand.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextRenderingSettings.h"
#include "engine/files/AtomicFile.h"
#include "resource/AtlasMgr.h"
#include "resource/LanguageMgr.h"
#include "resource/ResourceMgr.h"
#include "resource/ShaderMgr.h"

using namespace QuonCore::Resource;
using QuonCore::GameLaunchResult;
using QuonCore::MultiLanguage::LanguageMgr;
namespace fs = std::filesystem;

namespace {

// Source tree for the content build, keyed by path below src/; the first folder of a key names the
// bundle. Several entries are deliberately awkward and tests depend on them: two shaders share one
// name, the atlas record "fake" points at an asset that is no atlas, and the language manifest
// lists UI/Main.prefab twice. Changing a value here means checking the expected strings in the
// tests below.
const std::map<std::string, std::string> kContent = {
    {"content.json",
     R"({"fontInfos": [{"path": "Fonts/en.asset", "lang": "en"}, {"path": "Fonts/zh.asset", "lang": "zh"}],
         "spriteAtlasInfos": [{"path": "Fake.asset", "name": "fake", "lang": ""}]})"},
    {"base.bundle/assets/resources/UI/Atlas/icons.spriteatlas",
     R"({"$name": "icons", "sprites": [{"name": "a", "rect": [0, 0, 4, 4]}]})"},
    {"base.bundle/assets/resources/UI/Atlas/icons_en.spriteatlas",
     R"({"$name": "icons_en", "lang": "en", "sprites": [{"name": "b", "rect": [0, 0, 4, 4]}]})"},
    {"base.bundle/assets/resources/Fake.asset.json", R"({"$type": "Thing"})"},
    {"ui.bundle/assets/resources/UI/Main.prefab",
     R"({"components": [{"$type": "Image", "sprite": {"$asset": "assets/resources/UI/Atlas/icons.spriteatlas",
                                                       "$bundle": "base.bundle"}}]})"},
    {"ui.bundle/assets/resources/UI/Other.prefab", "{}"},
    {"shader.bundle/assets/resources/shader.asset.json",
     R"({"$type": "ShaderCollection", "shaderVariantCollection": {"$asset": "s/all.shadervariants"},
         "shaders": [{"$asset": "s/a.shader"}, {"$asset": "s/b.shader"}]})"},
    {"shader.bundle/s/a.shader", R"({"$name": "Test/Same"})"},
    {"shader.bundle/s/b.shader", R"({"$name": "Test/Same", "renderQueue": 1})"},
    {"shader.bundle/s/all.shadervariants", R"({"variants": [{"shader": {"$asset": "s/a.shader"}}]})"},
    {"font.bundle/assets/resources/Fonts/zh.asset.json",
     R"({"$type": "TextRenderingSettings", "defaultFontAsset": {"$asset": "f/zh.asset"}})"},
    {"font.bundle/assets/resources/Fonts/en.asset.json", R"({"$type": "TextRenderingSettings"})"},
    {"font.bundle/f/zh.asset.json", R"({"$type": "FontAsset", "$name": "zh SDF"})"},
    {"text.bundle/assets/resources/TextData/zh/3.asset.json",
     R"({"$type": "LanguageItemCollection", "minKey": 300000001, "maxKey": 300000009,
         "listItem": [{"id": 300000001, "content": "一"}, {"id": 300000005, "content": "五"},
                      {"id": 300000009, "content": "九"}]})"},
    {"text.bundle/assets/resources/TextData/en/3.asset.json",
     R"({"$type": "LanguageItemCollection", "minKey": 300000001, "maxKey": 300000001,
         "listItem": [{"id": 300000001, "content": "one"}]})"},
    {"text.bundle/assets/resources/TextData/LanguageManifest.asset.json",
     R"({"$type": "LanguageManifest", "dataList": [{"prefabPath": "UI/Main.prefab", "dependentTypes": [3, 4]},
                                                   {"prefabPath": "UI/Main.prefab", "dependentTypes": [9]}]})"},
};

// Adds a full package and update folder layout, a built-in folder and launch helpers to the base
// fixture.
struct ResourceMgrTest : QuonTest::ResourceFixture {
  // Filled by the callback that Launch() passes to Init; it lives in the fixture so that a report
  // arriving in later frames still has a place to go.
  std::vector<GameLaunchResult> results;

  // Called from the base SetUp while it constructs the player, so it may use only what exists by
  // then, such as the temporary folder.
  Engine::PlayerConfig Config() override {
    Engine::PlayerConfig config;
    config.builtinPath = dir / "builtin";
    return config;
  }

  void SetUp() override {
    // Must come first: the base sets ASSET_BUILD_FOLDER and ASSET_UPDATE_FOLDER to its own plain
    // folders, and the assignments below replace them. Run afterwards, it would undo both.
    ResourceFixture::SetUp();
    using D = ResourceDefine;
    // The trailing slashes matter, since the subfolders below and the file names in the tests are
    // appended by plain concatenation.
    D::BUILD_FOLDER = dir / "pkg/Android/";
    D::BUILD_COM_FOLDER = dir / "pkg/Com/";
    D::ASSET_BUILD_FOLDER = D::BUILD_FOLDER + "AssetBundle/";
    D::SCRIPT_BUILD_FOLDER = D::BUILD_FOLDER + "Script/";
    D::INFO_BUILD_FOLDER = D::BUILD_FOLDER + "Update/";
    D::UPDATE_FOLDER = dir / "data/Android/";
    D::UPDATE_COM_FOLDER = dir / "data/Com/";
    D::ASSET_UPDATE_FOLDER = D::UPDATE_FOLDER + "AssetBundle/";
    D::SCRIPT_UPDATE_FOLDER = D::UPDATE_FOLDER + "Script/";
    D::INFO_UPDATE_FOLDER = D::UPDATE_FOLDER + "Update/";
    D::TEMP_FOLDER = dir / "data/Temp/";
    // Only the parent is created; the Android, Com and Temp folders below it are left for the code
    // under test to make.
    fs::create_directories(dir / "data");
  }

  // Undoes the static state this suite touches, so that a language or a switched-off bundle mode
  // does not leak into the next test. The base part runs last because it destroys the player and
  // the coroutine host.
  void TearDown() override {
    ResourceMgr::Release();
    ResourceMgr::SetLanguage("");
    ResourceMgr::set_useAssetBundle(true);
    LanguageMgr::ResetForTests();
    Engine::TextRendering::SetSettingsSource(nullptr);
    Engine::SpriteAtlasManager::Reset();
    Engine::BuiltinResources::ClearCache();
    ResourceFixture::TearDown();
  }

  // Writes the version document that ships with the package; PrepareDataPath compares it with the
  // one UpdateDoc writes.
  void BuildDoc(const std::string& text) {
    QuonTest::WriteFile(ResourceDefine::INFO_BUILD_FOLDER + "update.json", text);
  }
  void UpdateDoc(const std::string& text) {
    QuonTest::WriteFile(ResourceDefine::INFO_UPDATE_FOLDER + "update.json", text);
  }

  // Writes the sources, builds them into the package's bundle folder and adds a version 1 build
  // document, without which the launch stops with BuildJsonNotFound. A failed ASSERT here returns
  // from this helper only, so the calling test carries on, and then without the build document.
  void Content(const std::map<std::string, std::string>& files = kContent) {
    for (const auto& [name, text] : files) QuonTest::WriteFile(dir / ("src/" + name), text);
    std::string error;
    ASSERT_TRUE(QuonApp::BuildContent(dir / "src", ResourceDefine::ASSET_BUILD_FOLDER, error)) << error;
    BuildDoc(R"({"version": 1, "appversion": "1.0.0"})");
  }

  // Runs the chain until it has reported.
  void Launch() {
    // Without this, reports from an earlier launch would satisfy the wait below before the new
    // chain had run.
    results.clear();
    ResourceMgr::Init([this](GameLaunchResult r) { results.push_back(r); });
    EXPECT_TRUE(RunUntil([this] { return !results.empty(); }));
    // A few frames beyond the first report, so that a wrong second report would show up in
    // results.
    Frames(3);
  }

  // What one asynchronous load reported; done tells an answer carrying no object from no answer at
  // all.
  struct Answer {
    bool done = false;
    AssetObject obj;
    LoadErrorCode error = LoadErrorCode::None;
    std::string path;
  };
  // The callback shares ownership of the answer, so it can still write to it after this function
  // has returned or the test has dropped its pointer.
  std::shared_ptr<Answer> LoadAsync(const std::string& path) {
    auto a = std::make_shared<Answer>();
    ResourceMgr::LoadAsync(path, [a](const std::string& p, const AssetObject& o, LoadErrorCode e, const LoadArg&) {
      *a = {true, o, e, p};
    });
    return a;
  }
};

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// normally instead of throwing.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(ResourceMgrTest, CompareVersionOrdersDottedVersions) {
  struct Case {
    const char *a, *b;
    int32_t expected;
  } cases[] = {{"1.2", "1.2.0", 0},   {"1.10", "1.9", 1},     {"1.2", "1.2.0.1", -1},
               {"1.2.0.1", "1.2", 1}, {"2", "10", -1},        {"1.0.4", "1.0.3", 1},
               {"", "", 0},           {"4294967295", "0", 1}, {"1.x", "1.0", 0},
               {"1.0", "1.x.1", -1},  {"0.0.0", "", 0}};
  for (const auto& c : cases) EXPECT_EQ(ResourceMgr::CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// Unknown keys are ignored and an absent appversion stays empty, but a key that is present must be
// well formed. The version may be an integer or a string of digits; 1.5, "7a", true and
// 4294967296, which does not fit 32 bits, are refused. Parsing is stricter than CompareVersion,
// which tolerates "1.x".
TEST_F(ResourceMgrTest, BuildInfoReadsTheTwoKeysAndRefusesMalformedDocuments) {
  const BuildInfo info = BuildInfo::Parse(R"({"product": "vrdo", "version": 12, "appversion": "1.0.3", "x": [1]})");
  EXPECT_EQ(info.version, 12);
  EXPECT_EQ(info.appversion, "1.0.3");
  EXPECT_EQ(BuildInfo::Parse(R"({"version": "7"})").version, 7);
  EXPECT_EQ(BuildInfo::Parse("{}").appversion, "");
  for (const char* bad : {"", "not json", "[1, 2]", R"({"version": 1.5})", R"({"version": "7a"})",
                          R"({"version": 4294967296})", R"({"version": true})", R"({"appversion": 3})",
                          R"({"appversion": "1.x.0"})", R"({"appversion": "1..0"})", R"({"appversion": "-1.0"})"}) {
    EXPECT_THROW(BuildInfo::Parse(bad), std::invalid_argument) << bad;
  }
}

TEST_F(ResourceMgrTest, PrepareDataPathSeedsReseedsOrKeepsTheUpdateTree) {
  // A document given as nullopt is not written at all, which differs from one written with empty
  // text. An empty reported list means that preparation succeeded.
  struct Case {
    const char* what;
    std::optional<std::string> build, updated;
    std::vector<GameLaunchResult> reported;
    bool reseeded;
  };
  const std::string b10 = R"({"version": 10, "appversion": "1.0.4"})";
  // An empty build document counts as not found rather than as a parse error. The last case
  // expects two reports, which shows that both documents are parsed before the preparation gives
  // up.
  const std::vector<Case> cases = {
      {"first run", b10, std::nullopt, {}, true},
      {"update newer, same app",
       R"({"version": 10, "appversion": "1.0.3"})",
       R"({"version": 12, "appversion": "1.0.3"})",
       {},
       false},
      {"update newer content, older app", b10, R"({"version": 12, "appversion": "1.0.3"})", {}, true},
      {"update older content",
       R"({"version": 10, "appversion": "1.0.3"})",
       R"({"version": 9, "appversion": "1.0.3"})",
       {},
       true},
      {"update app newer", b10, R"({"version": 10, "appversion": "1.0.4.1"})", {}, false},
      {"no build document", std::nullopt, std::nullopt, {GameLaunchResult::BuildJsonNotFound}, false},
      {"empty build document", "", R"({"version": 1})", {GameLaunchResult::BuildJsonNotFound}, false},
      {"bad build document", "{", std::nullopt, {GameLaunchResult::BuildJsonParseError}, false},
      {"bad update document", b10, "[", {GameLaunchResult::UpdateJsonParseError}, false},
      {"non-numeric update appversion",
       b10,
       R"({"version": 12, "appversion": "1.0.x"})",
       {GameLaunchResult::UpdateJsonParseError},
       false},
      {"both bad", "{", "{", {GameLaunchResult::BuildJsonParseError, GameLaunchResult::UpdateJsonParseError}, false},
  };
  for (const auto& c : cases) {
    // Each case starts from bare folders; otherwise the tree seeded by one case would decide the
    // outcome of the next.
    fs::remove_all(dir / "pkg");
    fs::remove_all(dir / "data");
    if (c.build) BuildDoc(*c.build);
    QuonTest::WriteFile(dir / "pkg/Android/top.txt", "top");
    QuonTest::WriteFile(dir / "pkg/Android/Update/original.list", "list");
    QuonTest::WriteFile(dir / "pkg/Android/Script/data.yfs", "scripts");
    // Sits one level deeper than the copy goes: a reseed takes the files directly inside Script
    // and leaves its subfolders behind.
    QuonTest::WriteFile(dir / "pkg/Android/Script/sub/deep.txt", "not descended");
    QuonTest::WriteFile(dir / "pkg/Android/AssetBundle/x.bundle", "read in place");
    QuonTest::WriteFile(dir / "pkg/Com/c.txt", "common");
    if (c.updated) UpdateDoc(*c.updated);
    // Doubles as the marker for a reseed: the package has no such bundle, so it vanishes only when
    // the old update tree is cleared.
    QuonTest::WriteFile(dir / "data/Android/AssetBundle/downloaded.bundle", "old");
    // Partial downloads: one of a file the build does not ship, one of a file it ships.
    QuonTest::WriteFile(dir / "data/Android/AssetBundle/ui.bundle.tmp", "first bytes");
    // The package ships x.bundle itself, so the partial download of it has no further use and must
    // go, unlike the one for ui.bundle.
    QuonTest::WriteFile(dir / "data/Android/AssetBundle/x.bundle.tmp", "shipped anyway");
    QuonTest::WriteFile(dir / "data/Android/Script/data.yfs", "patched");
    QuonTest::WriteFile(dir / "data/Com/old.txt", "old");

    std::vector<GameLaunchResult> reported;
    auto handle = QuonCore::CoroutineMgr::StartInternal(
        ResourceMgr::PrepareDataPath([&reported](GameLaunchResult r) { reported.push_back(r); }));
    ASSERT_TRUE(RunUntil([&handle] { return !handle.IsRunning(); })) << c.what;
    EXPECT_EQ(reported, c.reported) << c.what;
    // These folders must exist after the cases that end in an error as well.
    for (const char* folder : {"data/Android/Script", "data/Android/Update", "data/Temp", "data/Com"}) {
      EXPECT_TRUE(fs::is_directory(dir / folder)) << c.what << ": " << folder;
    }
    const bool seeded = !fs::exists(dir / "data/Android/AssetBundle/downloaded.bundle");
    EXPECT_EQ(seeded, c.reseeded) << c.what;
    // A tree that was not reseeded must be untouched, including in the error cases, so the patched
    // script and the old common file are still there.
    if (!c.reseeded) {
      EXPECT_EQ(Read(dir / "data/Android/Script/data.yfs"), "patched") << c.what;
      EXPECT_TRUE(fs::exists(dir / "data/Com/old.txt")) << c.what;
      continue;
    }
    // Dereferencing is valid here because the cases marked as reseeded all supply a build
    // document. The copy has to be exact, since the next start compares against it.
    EXPECT_EQ(Read(dir / "data/Android/Update/update.json"), *c.build) << c.what;
    EXPECT_EQ(Read(dir / "data/Android/top.txt"), "top") << c.what;
    EXPECT_EQ(Read(dir / "data/Android/Update/original.list"), "list") << c.what;
    EXPECT_EQ(Read(dir / "data/Android/Script/data.yfs"), "scripts") << c.what;
    EXPECT_EQ(Read(dir / "data/Com/c.txt"), "common") << c.what;
    EXPECT_FALSE(fs::exists(dir / "data/Android/Script/sub")) << c.what;
    // Shipped bundles are not copied; they stay in the package folder and are read from there.
    EXPECT_FALSE(fs::exists(dir / "data/Android/AssetBundle/x.bundle")) << c.what;
    // Continued by the next content download, not fetched again from byte 0.
    EXPECT_EQ(Read(dir / "data/Android/AssetBundle/ui.bundle.tmp"), "first bytes") << c.what;
    EXPECT_FALSE(fs::exists(dir / "data/Android/AssetBundle/x.bundle.tmp")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "data/Com/old.txt")) << c.what;
    EXPECT_TRUE(fs::is_empty(dir / "data/Temp")) << c.what;
  }
}

// The update document is what marks a finished seeding. With files present but no document, the
// tree counts as unseeded and the half-written script is replaced.
TEST_F(ResourceMgrTest, AnInterruptedReseedIsRedoneAtTheNextStart) {
  BuildDoc(R"({"version": 3, "appversion": "1.0.0"})");
  QuonTest::WriteFile(dir / "pkg/Android/Script/data.yfs", "scripts");
  // What a reseed cut short leaves: files copied, but no update document yet.
  QuonTest::WriteFile(dir / "data/Android/Script/data.yfs", "half");
  // An empty callback is accepted; the preparation runs without anyone to report to.
  auto handle = QuonCore::CoroutineMgr::StartInternal(ResourceMgr::PrepareDataPath({}));
  ASSERT_TRUE(RunUntil([&handle] { return !handle.IsRunning(); }));
  EXPECT_EQ(Read(dir / "data/Android/Script/data.yfs"), "scripts");
  EXPECT_EQ(Read(dir / "data/Android/Update/update.json"), R"({"version": 3, "appversion": "1.0.0"})");
}

namespace {

// Writes to the script archive (or its temporary) fail as on a full disk.
ssize_t FullDiskForArchive(int fd, const void* data, size_t length) {
  char path[4096];
  // Linux exposes each open descriptor as a link under /proc/self/fd, which turns the number back
  // into a path. readlink adds no terminating zero, so the returned length n bounds the string
  // view below.
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  // Searching for the name anywhere in the path also catches a temporary file whose name contains
  // that of the archive.
  if (n > 0 && std::string_view(path, static_cast<size_t>(n)).find("data.yfs") != std::string_view::npos) {
    // Mirrors the contract of write(): -1 with the reason in errno, so the caller takes its
    // ordinary error path.
    errno = ENOSPC;
    return -1;
  }
  // Other files are written normally, which confines the failure to the script archive.
  return write(fd, data, length);
}

}  // namespace

// A write failure must end in one PersistPathError, with no partial archive and no update
// document. The absent document is what makes the second run seed again instead of accepting the
// incomplete tree.
TEST_F(ResourceMgrTest, AFullDiskWhileSeedingStopsTheLaunchAndLeavesNoHalfWrittenFile) {
  BuildDoc(R"({"version": 3, "appversion": "1.0.0"})");
  QuonTest::WriteFile(dir / "pkg/Android/Script/data.yfs", "scripts");
  // Runs one whole preparation and returns its reports; used once with the failing writer and once
  // with the normal one.
  auto prepare = [&] {
    std::vector<GameLaunchResult> reported;
    auto handle = QuonCore::CoroutineMgr::StartInternal(
        ResourceMgr::PrepareDataPath([&reported](GameLaunchResult r) { reported.push_back(r); }));
    EXPECT_TRUE(RunUntil([&handle] { return !handle.IsRunning(); }));
    return reported;
  };
  Engine::SetFileWriteFunctionForTests(FullDiskForArchive);
  const auto reported = prepare();
  // Restored before the checks, so that the second preparation writes through the normal function
  // again.
  Engine::SetFileWriteFunctionForTests(nullptr);
  EXPECT_EQ(reported, std::vector<GameLaunchResult>{GameLaunchResult::PersistPathError});
  // An empty folder rules out a leftover temporary file as well as a truncated archive.
  EXPECT_TRUE(fs::is_empty(dir / "data/Android/Script"));
  EXPECT_FALSE(fs::exists(dir / "data/Android/Update/update.json"));
  // With room again, the next start seeds the tree.
  EXPECT_EQ(prepare(), std::vector<GameLaunchResult>{});
  EXPECT_EQ(Read(dir / "data/Android/Script/data.yfs"), "scripts");
  EXPECT_EQ(Read(dir / "data/Android/Update/update.json"), R"({"version": 3, "appversion": "1.0.0"})");
}

TEST_F(ResourceMgrTest, ChainReachesCompletedWithCatalogShadersAndFontSettings) {
  Content();
  // Set before the launch because the chain picks the font settings by language; "zh" selects the
  // entry whose settings name a default font.
  ResourceMgr::SetLanguage("zh");
  Launch();
  EXPECT_EQ(results, std::vector<GameLaunchResult>{GameLaunchResult::Completed});
  EXPECT_TRUE(ResourceMgr::isInited());
  // The started flag drops once the chain completes; after a failure it stays up, as
  // ChainFailuresStopItAndKeepItStarted checks.
  EXPECT_FALSE(ResourceMgr::isInitStarted());

  std::string bundle, asset;
  EXPECT_TRUE(ResourceMgr::ParseAssetPath("UI/Main.prefab", bundle, asset));
  EXPECT_EQ(bundle, "ui.bundle");
  EXPECT_EQ(asset, "assets/resources/UI/Main.prefab");
  // The catalog lookup is case sensitive. A failed lookup also clears both outputs, which still
  // held the values from the call above.
  EXPECT_FALSE(ResourceMgr::ParseAssetPath("ui/main.prefab", bundle, asset));
  EXPECT_TRUE(bundle.empty() && asset.empty());

  // Two shaders share a name: the first one registered wins; the variants were warmed.
  auto shader = ShaderMgr::Find("Test/Same");
  ASSERT_TRUE(shader);
  // Tells the two shaders apart: a.shader gives no render queue and gets 2000, while b.shader
  // would have answered 1.
  EXPECT_EQ(shader->renderQueue, 2000);
  EXPECT_TRUE(shader->isWarmedUp());
  EXPECT_FALSE(ShaderMgr::Find(""));

  auto settings = Engine::TextRendering::settings();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(Engine::TextRendering::defaultFontAsset());
  EXPECT_EQ(Engine::TextRendering::defaultFontAsset()->name(), "zh SDF");
  EXPECT_EQ(ResourceMgr::fontInfos().size(), 2u);

  // Init again does nothing; after Release the chain runs anew.
  results.clear();
  ResourceMgr::Init([this](GameLaunchResult r) { results.push_back(r); });
  Frames(20);
  EXPECT_TRUE(results.empty());
  ResourceMgr::Release();
  EXPECT_FALSE(ResourceMgr::isInited());
  // Passes when the lookup no longer returns the old shader or the registry is empty; it fails
  // only if the old shader is still registered.
  EXPECT_FALSE(ShaderMgr::Find("Test/Same") == shader && ShaderMgr::Count() > 0);
  Launch();
  EXPECT_EQ(results, std::vector<GameLaunchResult>{GameLaunchResult::Completed});
}

// The content lists fonts for "en" and "zh" only, so the empty language matches neither. That
// leaves the text settings unset but must not fail the launch.
TEST_F(ResourceMgrTest, NoFontForTheLanguageStillCompletes) {
  Content();
  Launch();  // curLang empty, no font entry with an empty lang
  EXPECT_EQ(results, std::vector<GameLaunchResult>{GameLaunchResult::Completed});
  EXPECT_FALSE(Engine::TextRendering::settings());
}

// Removes one needed file at a time and checks that the chain reports just that failure and then
// stays blocked. isInitStarted remains true, so a second Init is ignored until Release clears the
// state.
TEST_F(ResourceMgrTest, ChainFailuresStopItAndKeepItStarted) {
  struct Case {
    const char* what;
    // Runs after the content has been built and before the launch, so the rest of the package is
    // intact.
    std::function<void()> breakIt;
    GameLaunchResult reported;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"no bundle table", [] { fs::remove(ResourceDefine::ASSET_BUILD_FOLDER + "bundleinfo.bundle"); },
       GameLaunchResult::InfoBundleNotExist, nullptr},
      {"no catalog", [] { fs::remove(ResourceDefine::ASSET_BUILD_FOLDER + "resourceinfo.bundle"); },
       GameLaunchResult::ResourceInfoLoadFail, "加载ResourceInfo预设文件失败 BundleNotExist"},
      {"no build document", [] { fs::remove(ResourceDefine::INFO_BUILD_FOLDER + "update.json"); },
       GameLaunchResult::BuildJsonNotFound, nullptr},
  };
  for (const auto& c : cases) {
    // All three trees go, because an update tree seeded by the previous case would otherwise still
    // be there.
    fs::remove_all(dir / "src");
    fs::remove_all(dir / "pkg");
    fs::remove_all(dir / "data");
    Content();
    c.breakIt();
    QuonTest::LogCapture log;
    results.clear();
    Launch();
    // Gives a chain that wrongly went on after the failure time to report again.
    Frames(20);
    EXPECT_EQ(results, std::vector<GameLaunchResult>{c.reported}) << c.what;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.logged)) << c.what;
    }
    EXPECT_FALSE(ResourceMgr::isInited()) << c.what;
    EXPECT_TRUE(ResourceMgr::isInitStarted()) << c.what;
    ResourceMgr::Init([this](GameLaunchResult r) { results.push_back(r); });
    Frames(20);
    EXPECT_EQ(results.size(), 1u) << c.what << ": a second Init ran";
    // Clears the started state; without it the next case's Init would be ignored too.
    ResourceMgr::Release();
  }
}

// Runs the same paths through the synchronous and the asynchronous load. Paths under Builtin go to
// the player's built-in folder, others through the catalog to a bundle, and backslashes are
// accepted in both. A path the catalog does not know is an ArgumentError, while an absent built-in
// file is AssetNotExist.
TEST_F(ResourceMgrTest, LoadCallsRouteBuiltinAndCatalogPaths) {
  QuonTest::WriteFile(dir / "builtin/Builtin/UI/Notify/NotifyView.prefab", R"({"name": "NotifyView"})");
  QuonTest::WriteFile(dir / "builtin/Builtin/UI/v1.2/Dotted.prefab", R"({"name": "Dotted"})");
  Content();
  Launch();
  ASSERT_TRUE(ResourceMgr::isInited());

  // The two errors are separate because the calls can disagree. For
  // "Builtin/UI/v1.2/Dotted.prefab" the synchronous call looks for "Builtin/UI/v1.2/Dotted" and
  // finds it; the asynchronous one looks for "Builtin/UI/v1", which does not exist.
  struct Case {
    const char* path;
    LoadErrorCode syncError, asyncError;
    const char* name;  // of the object, none for a failure
  } cases[] = {
      {"Builtin/UI/Notify/NotifyView.prefab", LoadErrorCode::None, LoadErrorCode::None, "NotifyView"},
      {"Builtin\\UI\\Notify\\NotifyView.prefab", LoadErrorCode::None, LoadErrorCode::None, "NotifyView"},
      {"Builtin/UI/Missing.prefab", LoadErrorCode::AssetNotExist, LoadErrorCode::AssetNotExist, nullptr},
      // Sync cuts at the last dot, async at the first.
      {"Builtin/UI/v1.2/Dotted.prefab", LoadErrorCode::None, LoadErrorCode::AssetNotExist, "Dotted"},
      {"UI/Main.prefab", LoadErrorCode::None, LoadErrorCode::None, "Main"},
      {"UI\\Other.prefab", LoadErrorCode::None, LoadErrorCode::None, "Other"},
      {"UI/Unknown.prefab", LoadErrorCode::ArgumentError, LoadErrorCode::ArgumentError, nullptr},
      {"", LoadErrorCode::ArgumentError, LoadErrorCode::ArgumentError, nullptr},
  };
  for (const auto& c : cases) {
    LoadErrorCode error = LoadErrorCode::None;
    AssetObject obj = ResourceMgr::Load(c.path, error);
    EXPECT_EQ(error, c.syncError) << c.path;
    EXPECT_EQ(obj ? obj->name() : "", c.name ? c.name : "") << c.path;

    auto a = LoadAsync(c.path);
    // Built-in answers have to wait for a later frame even when the file is absent. Catalog paths
    // are not held to this here.
    if (std::string(c.path).starts_with("Builtin")) {
      EXPECT_FALSE(a->done) << c.path << ": answered inside the call";
    }
    ASSERT_TRUE(RunUntil([&a] { return a->done; })) << c.path;
    EXPECT_EQ(a->error, c.asyncError) << c.path;
    // The name is expected only when the asynchronous load succeeds, since the dotted path has a
    // name but loads only synchronously.
    EXPECT_EQ(a->obj ? a->obj->name() : "", c.asyncError == LoadErrorCode::None ? c.name : "") << c.path;
  }
  // The dependency was opened first and the reference resolved.
  LoadErrorCode error = LoadErrorCode::None;
  auto main = std::dynamic_pointer_cast<Engine::ObjectTemplate>(ResourceMgr::Load("UI/Main.prefab", error));
  ASSERT_TRUE(main);
  EXPECT_TRUE(AssetBundleMgr::GetOpenBundle("base.bundle"));
  EXPECT_TRUE(main->root().components.at(0).fields["sprite"].assetAs<Engine::SpriteAtlas>());

  const size_t queued = AssetBundleMgr::OperationCount();
  // With the bundle cleared, the load below cannot leave the count unchanged merely because the
  // bundle was already open.
  AssetBundleMgr::ClearBundle("ui.bundle", false);
  ResourceMgr::LoadAsync("UI/Main.prefab", nullptr);  // no callback: nothing queued
  EXPECT_EQ(AssetBundleMgr::OperationCount(), queued);

  std::vector<std::string> all;
  auto record = [&all](const std::string& b, const AssetNames&, const AssetObjects&, LoadErrorCode e, const LoadArg&) {
    all.push_back(b + ":" + LoadErrorCodeName(e));
  };
  ResourceMgr::LoadAllAsync("", record);
  // Turned off for one request between two others: the same bundle name answers BundleNotExist
  // while bundles are off and None once they are on again.
  ResourceMgr::set_useAssetBundle(false);
  ResourceMgr::LoadAllAsync("ui.bundle", record);
  // With bundles off a catalog path goes to the built-in folder.
  ResourceMgr::Load("UI/Main.prefab", error);
  EXPECT_EQ(error, LoadErrorCode::AssetNotExist);
  ResourceMgr::set_useAssetBundle(true);
  ResourceMgr::LoadAllAsync("ui.bundle", record);
  ASSERT_TRUE(RunUntil([&all] { return all.size() == 3; }));
  EXPECT_EQ(all, (std::vector<std::string>{":ArgumentError", "ui.bundle:BundleNotExist", "ui.bundle:None"}));
}

// The request is made with a slash and cancelled with a backslash, so both spellings must lead to
// the same queued entry. Cancelling still calls the callback, with the error Cancel.
TEST_F(ResourceMgrTest, CancelReachesTheQueuedRequestByPath) {
  Content();
  Launch();
  // Makes the request start from a bundle that is not open, so that it is still pending when the
  // cancel arrives.
  AssetBundleMgr::ClearBundle("ui.bundle", false);
  auto a = LoadAsync("UI/Other.prefab");
  ResourceMgr::CancelLoadAsync("UI\\Other.prefab");
  ASSERT_TRUE(RunUntil([&a] { return a->done; }));
  EXPECT_EQ(a->error, LoadErrorCode::Cancel);
}

// Covers both ways an atlas is asked for: scripts pass a path or name with a callback, and the
// engine asks by tag and gets the atlas bound. An atlas with a language is refused when the
// current language is set and differs; an atlas without one serves any language.
TEST_F(ResourceMgrTest, AtlasRequestsFromScriptsAndFromTheEngine) {
  Content();
  Launch();
  ASSERT_TRUE(AtlasMgr::isInited());
  std::vector<std::string> got;
  auto record = [&got](const std::string& tag, const std::shared_ptr<Engine::SpriteAtlas>& atlas) {
    got.push_back(tag + "=" + (atlas ? atlas->name() : "none"));
  };
  // By path and by name: one record. Two requests before it is loaded both load.
  AtlasMgr::LoadAtlas("UI/Atlas/icons.spriteatlas", record);
  AtlasMgr::LoadAtlas("icons", record);
  ASSERT_TRUE(RunUntil([&got] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"UI/Atlas/icons.spriteatlas=icons", "icons=icons"}));
  got.clear();
  AtlasMgr::LoadAtlas("icons", record);  // remembered: answered at once
  AtlasMgr::LoadAtlas("unknown", record);
  AtlasMgr::LoadAtlas("fake", record);  // the catalog's path names no atlas
  // Checked before any frame runs: the remembered atlas and the unknown name are answered inside
  // the call, while "fake" has a record and must first be loaded.
  EXPECT_EQ(got, (std::vector<std::string>{"icons=icons", "unknown=none"}));
  ASSERT_TRUE(RunUntil([&got] { return got.size() == 3; }));
  EXPECT_EQ(got.back(), "fake=none");

  struct Case {
    const char* lang;
    const char* tag;
    const char* script;     // the script request's answer
    const char* engineLog;  // the engine request's error, none when served
  } cases[] = {
      {"", "icons_en", "icons_en", nullptr},
      {"en", "icons_en", "icons_en", nullptr},
      {"zh", "icons_en", "none", "Request Atlas icons_en Fail: Lang Not Match"},
      {"zh", "icons", "icons", nullptr},
      {"zh", "nothing", "none", "Request Atlas nothing Fail: Info Not Exist"},
  };
  for (const auto& c : cases) {
    // The language outlives the ResourceMgr::Release further down, so it still applies to the
    // engine's request after the relaunch.
    ResourceMgr::SetLanguage(c.lang);
    got.clear();
    AtlasMgr::LoadAtlas(c.tag, record);
    ASSERT_TRUE(RunUntil([&got] { return !got.empty(); })) << c.tag;
    EXPECT_EQ(got[0], std::string(c.tag) + "=" + c.script) << c.lang << " " << c.tag;
    // Starts after the script request has been answered, so an error logged for that request
    // cannot satisfy the check on the engine's one.
    QuonTest::LogCapture log;
    Engine::SpriteAtlasManager::Reset();
    AtlasMgr::Release();  // resubscribe after the engine's reset
    // Needed because Init does nothing while the layer is already up; the launch that follows
    // brings the atlas manager up again.
    ResourceMgr::Release();
    Launch();
    ASSERT_TRUE(Engine::SpriteAtlasManager::RequestAtlas(c.tag));
    // The result is ignored on purpose: the refused tags never get bound, so for them this simply
    // spends the 20 frames.
    RunUntil([&c] { return Engine::SpriteAtlasManager::BoundAtlas(c.tag) != nullptr; }, 20);
    if (c.engineLog) {
      EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.engineLog)) << c.lang << " " << c.tag;
      EXPECT_FALSE(Engine::SpriteAtlasManager::BoundAtlas(c.tag));
    } else {
      ASSERT_TRUE(Engine::SpriteAtlasManager::BoundAtlas(c.tag)) << c.lang << " " << c.tag;
      EXPECT_EQ(Engine::SpriteAtlasManager::BoundAtlas(c.tag)->name(), c.tag);
    }
  }
  QuonTest::LogCapture log;
  Engine::SpriteAtlasManager::RequestAtlas("fake");
  Frames(20);
  // The asset itself loads without trouble, hence the code None; the request fails because the
  // object is not an atlas.
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Request Atlas Fake.asset Fail: Load Error None"));
  ResourceMgr::Release();
  Engine::SpriteAtlasManager::Reset();
  AtlasMgr::Init({});
  AtlasMgr::Release();
  QuonTest::LogCapture after;
  AtlasMgr::LoadAtlasInner("icons", [](const std::shared_ptr<Engine::SpriteAtlas>&) {});
  EXPECT_TRUE(after.Contains(Engine::LogType::Error, "Request Atlas icons Fail: Not Inited"));
}

// Follows texts from key to collection: 300000005 belongs to type 3, whose file is chosen by the
// current language. Also covers what a language change does to loaded and loading collections, and
// the template types listed in the manifest.
TEST_F(ResourceMgrTest, LanguageTextsByKeyAndTemplateTypes) {
  Content();
  Launch();
  LanguageMgr::SetLan("zh");
  std::vector<std::string> got;
  LanguageMgr::GetContentAsync(300000005, [&got](bool ok, uint64_t key, const std::optional<std::string>& text) {
    got.push_back(std::to_string(ok) + ":" + std::to_string(key) + ":" + text.value_or("none"));
  });
  LanguageMgr::LoadCollection(
      4, [&got](bool ok, int32_t t) { got.push_back(std::to_string(ok) + ":" + std::to_string(t)); });
  ASSERT_TRUE(RunUntil([&got] { return got.size() == 2; }));
  // The missing type is answered inside the call (no catalog entry).
  EXPECT_EQ(got, (std::vector<std::string>{"0:4", "1:300000005:五"}));
  // A type without a file counts as loaded after its failed attempt, although its callback got
  // false and its keys yield no text.
  EXPECT_TRUE(LanguageMgr::IsCollectionLoaded(4));
  EXPECT_FALSE(LanguageMgr::GetContent(400000001));
  // The collection spans 300000001 to 300000009 and holds three items. 300000004 lies inside the
  // range but has no item; 300000000 and 300000010 lie just outside either end.
  for (auto [key, text] : std::vector<std::pair<uint64_t, const char*>>{
           {300000001, "一"}, {300000009, "九"}, {300000004, nullptr}, {300000000, nullptr}, {300000010, nullptr}}) {
    EXPECT_EQ(LanguageMgr::GetContent(key).value_or("none"), text ? text : "none") << key;
  }
  // Setting the same language again keeps the loaded collections; only a real change drops them.
  LanguageMgr::SetLan("zh");
  EXPECT_TRUE(LanguageMgr::IsCollectionLoaded(3));
  LanguageMgr::SetLan("en");
  EXPECT_FALSE(LanguageMgr::IsCollectionLoaded(3));

  // A change of language while a collection loads: it is loaded again in the new one.
  got.clear();
  LanguageMgr::GetContentAsync(300000001, [&got](bool ok, uint64_t, const std::optional<std::string>& text) {
    got.push_back(std::to_string(ok) + ":" + text.value_or("none"));
  });
  // Arrives while the "en" collection is still loading. The caller must get a single answer, the
  // "zh" text, and never "one".
  LanguageMgr::SetLan("zh");
  ASSERT_TRUE(RunUntil([&got] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"1:一"});

  got.clear();
  auto types = [&got](const std::string& path, const std::optional<std::vector<int32_t>>& t) {
    std::string s = path + ":";
    if (!t) s += "none";
    for (int32_t v : t.value_or(std::vector<int32_t>{})) s += std::to_string(v) + ",";
    got.push_back(s);
  };
  // UI/Main.prefab has two manifest entries, and the expected 3,4 shows that the first one wins
  // over the later 9. Both requests wait for the manifest; the repeated one further down is
  // answered inside the call.
  LanguageMgr::GetPrefabDenpendentTypesAsync("UI/Main.prefab", types);
  LanguageMgr::GetPrefabDenpendentTypesAsync("UI/Other.prefab", types);
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(RunUntil([&got] { return got.size() == 2; }));
  LanguageMgr::GetPrefabDenpendentTypesAsync("UI/Main.prefab", types);
  EXPECT_EQ(got, (std::vector<std::string>{"UI/Main.prefab:3,4,", "UI/Other.prefab:none", "UI/Main.prefab:3,4,"}));
}

// A request made before the resource layer is up logs NotInit but stays waiting without an answer.
// The next request after a launch loads the manifest, and both are then answered in the order they
// were made.
TEST_F(ResourceMgrTest, ManifestRequestsWaitForALaterSuccessfulLoad) {
  QuonTest::LogCapture log;
  std::vector<std::string> got;
  auto types = [&got](const std::string& path, const std::optional<std::vector<int32_t>>& t) {
    got.push_back(path + (t ? ":types" : ":none"));
  };
  LanguageMgr::GetPrefabDenpendentTypesAsync("UI/Main.prefab", types);  // resource layer not up yet
  Frames(2);
  // The failed load must not be passed on as "no types", which a caller could not tell from a
  // prefab that has none.
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                           "[LangugeMgr.InitPrefabDependentInfo]code:NotInit, path:TextData/LanguageManifest.asset"));
  Content();
  Launch();
  LanguageMgr::GetPrefabDenpendentTypesAsync("UI/Other.prefab", types);
  ASSERT_TRUE(RunUntil([&got] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"UI/Main.prefab:types", "UI/Other.prefab:none"}));
}
