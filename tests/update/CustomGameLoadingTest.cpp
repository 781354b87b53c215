/*
 * Takes the start-up loading screen from its template to its removal. Show builds the view under
 * the canvas and loads the background texture, the setters fill the texts and start the bar,
 * Update moves the bar, and Hide destroys view and texture. These parts are kept in static state,
 * so there is one screen at a time and the fixture hides it after each test. The screen finds its
 * parts by item number in the template's UIBehaviourGroup, and some tests leave items out to reach
 * the error paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "resource/ResourceDefine.h"
#include "storage/IOUtils.h"
#include "ui/UIBehaviourGroup.h"
#include "update/CustomGameLoading.h"
#include "update/GameLoading.h"
#include "update/InitCustomGameLoading.h"

using QuonCore::Resource::ResourceDefine;

namespace {

// Items 2..15 on the children named after them; `background` is the object of item 4.
std::string LoadingTemplate(const std::string& background = R"("comp": {"$object": "Bg", "$component": "RawImage"})",
                            bool withGroup = true) {
  std::string items = R"({"id": 2, "comp": {"$object": "Tips", "$component": "Text"}},
    {"id": 3, "comp": {"$object": "Bar", "$component": "Slider"}},
    {"id": 5, "comp": {"$object": "Version", "$component": "Text"}},
    {"id": 6, "comp": {"$object": "Version2", "$component": "Text"}})";
  // An empty argument leaves item 4 out of the group while the Bg child stays in the tree. The
  // screen must then report the missing item, even though an object with a RawImage exists.
  if (!background.empty()) items += ",\n{\"id\": 4, " + background + "}";
  std::string children = R"(
    {"name": "Bg", "components": [{"$type": "RectTransform", "sizeDelta": [1000, 1000]}, {"$type": "RawImage"}]},
    {"name": "Tips", "components": [{"$type": "Text"}]},
    {"name": "Bar", "components": [{"$type": "Slider", "value": 0.7}]},
    {"name": "Version", "components": [{"$type": "Text"}]},
    {"name": "Version2", "components": [{"$type": "Text"}]})";
  // Items 7 to 15 name whole objects through sceneObject and not a component, since they are only
  // switched on and off.
  for (int id = 7; id <= 15; ++id) {
    items += ",\n{\"id\": " + std::to_string(id) + ", \"sceneObject\": {\"$object\": \"D" + std::to_string(id) + "\"}}";
    children += ",\n{\"name\": \"D" + std::to_string(id) + "\"}";
  }
  std::string group = withGroup ? R"({"$type": "UIBehaviourGroup", "items": [)" + items + "]}" : "";
  return R"({"components": [)" + group + R"(], "children": [)" + children + "]}";
}

// A KTX 1 file of one ETC1 level, 8x4 pixels.
std::string Ktx() {
  // The twelve identifying bytes contain no zero, so the string literal carries them all.
  std::string file = "\xABKTX 11\xBB\r\n\x1A\n";
  auto u32 = [&file](uint32_t v) {
    // Writes the low byte first, so the value 0x04030201 is stored as 01 02 03 04. Readers of the
    // format use that field to recognise the byte order.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  u32(0x04030201);
  for (uint32_t v : {0u, 1u, 0u, 0x8D64u, 0x1907u, 8u, 4u, 0u, 0u, 1u, 1u, 0u}) u32(v);
  // ETC1 packs each block of 4x4 pixels into 8 bytes. An 8x4 image has two blocks, hence 16 bytes;
  // this length has to match the data appended next.
  u32(16);
  file.append(16, '\x55');
  return file;
}

struct CustomGameLoadingTest : QuonTest::ScreenFixture {
  // Copied when the fixture is constructed, before SetUp changes the static folder, so that
  // TearDown can put the old value back.
  std::string savedBuildFolder = ResourceDefine::BUILD_FOLDER;
  CustomGameLoading loading;

  void SetUp() override {
    ScreenFixture::SetUp();
    QuonCore::Util::IOUtils::ResetForTests();
    ResourceDefine::BUILD_FOLDER = dir / "build/";
    std::filesystem::create_directories(dir / "build");
    // The boot scene's canvas: 1920x1080 matched on width against 1280x720.
    canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::CanvasScaler>()->referenceResolution = {1280, 720};
    canvas->AddComponent<Engine::RectTransform>();
    WriteBuiltin(CustomGameLoading::PATH_PREFAB, LoadingTemplate());
    QuonTest::WriteFile(CustomGameLoading::PATH_TEXTURE(), Ktx());
  }
  // The screen is hidden while the fixture's scene still exists, because the static view and
  // texture would otherwise outlive it.
  void TearDown() override {
    loading.Hide();
    GameLoading::SetExecutor(nullptr);
    ScreenFixture::TearDown();
    ResourceDefine::BUILD_FOLDER = savedBuildFolder;
    QuonCore::Util::IOUtils::ResetForTests();
  }

  // Gives null when no screen is shown or the child is missing. TextOf does not check for that, so
  // it needs a shown screen.
  Engine::GameObject* Part(const std::string& name) {
    Engine::GameObject* view = CustomGameLoading::loadingBGView();
    Engine::Transform* t = view ? view->transform()->Find(name) : nullptr;
    return t ? t->gameObject() : nullptr;
  }
  std::string TextOf(const std::string& name) { return Part(name)->GetComponent<Engine::Text>()->text; }
  // The step comes first because it advances the game time that Update reads. Here the loading
  // object is not a component, so nothing else would call its Update.
  void Frame(float dt) {
    player->Step(dt);
    loading.Update();
  }
};

// The expected scale is the canvas's aspect ratio divided by the image's, (1280/720) / (1000/1000)
// = 16/9. It is not the plain width ratio of 1280/1000 = 1.28.
TEST_F(CustomGameLoadingTest, ShowsTheBackgroundCoveringTheCanvas) {
  loading.Show();
  Engine::GameObject* view = CustomGameLoading::loadingBGView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->transform()->parent(), canvas->transform());

  auto raw = Part("Bg")->GetComponent<Engine::RawImage>();
  ASSERT_TRUE(CustomGameLoading::tex2DObj());
  EXPECT_EQ(raw->texture2D(), CustomGameLoading::tex2DObj());
  EXPECT_EQ(CustomGameLoading::tex2DObj()->width(), 8);
  // A square image on a 16:9 canvas grows by 16/9 on both axes.
  EXPECT_FLOAT_EQ(raw->transform()->localScale.x, 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(raw->transform()->localScale.y, 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(raw->transform()->localScale.z, 1);

  loading.Show();  // one screen at a time
  EXPECT_EQ(canvas->transform()->childCount(), 1);
  EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));
}

TEST_F(CustomGameLoadingTest, ServerTagChoosesTheDecorationSet) {
  struct Case {
    const char* tag;  // none: no meta-data value
    std::vector<int> shown;
  };
  // Tags are matched whole: qsdk_pelorin2 has a set of its own, although it begins with the first
  // tag. Without a tag the screen shows the same set as for local.
  const Case cases[] = {
      {"qsdk_pelorin", {7, 9, 11}}, {"qsdk_pelorin2", {15, 13, 14}}, {"local", {8, 10, 12}}, {nullptr, {8, 10, 12}}};
  for (const auto& c : cases) {
    // Clearing removes the tag of the previous case, so the last one really runs without a value.
    // The tag has to be set before Show, which picks the decorations.
    player->config().metaData.clear();
    if (c.tag) player->config().metaData["SERVER_TAG"] = c.tag;
    loading.Show();
    for (int id = 7; id <= 15; ++id) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
      EXPECT_EQ(Part("D" + std::to_string(id))->activeSelf(), expected) << (c.tag ? c.tag : "none") << " item " << id;
    }
    loading.Hide();
  }
}

TEST_F(CustomGameLoadingTest, TextsNeedAScreen) {
  loading.SetTips("early");  // nothing to show it on
  // A bar started without a screen is dropped and not remembered: after Show it is still not
  // running.
  loading.SetProgressBar(0, 1);
  loading.Show();
  loading.SetTips("正在检查更新");
  loading.SetVersion("1.0.0");
  loading.SetVersion2("7");
  EXPECT_EQ(TextOf("Tips"), "正在检查更新");
  EXPECT_EQ(TextOf("Version"), "1.0.0");
  EXPECT_EQ(TextOf("Version2"), "7");
  EXPECT_FALSE(CustomGameLoading::progressBarRunning());
}

TEST_F(CustomGameLoadingTest, ProgressBarFillsOverItsDurationOfGameTime) {
  loading.Show();
  // Moves the game time away from zero, so the fill has to be measured from the call and not from
  // the start of the player.
  Frame(0.1f);
  // The first argument does not place the bar: the value is 0 after the call, not 0.3 and not the
  // template's 0.7. The second argument is the duration, so 0.25 s of 0.5 s gives one half.
  loading.SetProgressBar(0.3f, 0.5f);
  Engine::Slider* slider = CustomGameLoading::imageProgressbar();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 0);  // the first call empties the bar
  Frame(0.25f);
  EXPECT_FLOAT_EQ(slider->value(), 0.5f);
  EXPECT_TRUE(CustomGameLoading::progressBarRunning());
  Frame(0.25f);
  EXPECT_FLOAT_EQ(slider->value(), 1);
  EXPECT_FALSE(CustomGameLoading::progressBarRunning());

  // A new duration restarts from empty; zero stops where it is.
  loading.SetProgressBar(0, 1);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  // A duration of zero stops the bar at 0.25. The 0.9 is not applied, and further frames change
  // nothing.
  loading.SetProgressBar(0.9f, 0);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  EXPECT_FALSE(CustomGameLoading::progressBarRunning());
}

TEST_F(CustomGameLoadingTest, BackgroundProblemsStillShowTheScreen) {
  struct Case {
    const char* name;
    std::string templateJson;
    bool removeFile;
    const char* error;
  };
  const Case cases[] = {
      {"missing file", LoadingTemplate(), true, "loading background not found: "},
      {"no group", LoadingTemplate("", false), false, "找不到UIBehaviourGroup，无法初始化启动背景图"},
      {"no item 4", LoadingTemplate(""), false, "no UIBehaviourItem found"},
      {"item 4 without raw image", LoadingTemplate(R"("comp": {"$object": "Tips", "$component": "Text"})"), false,
       "no RawImage found"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps an error logged by an earlier one from satisfying this
    // check.
    QuonTest::LogCapture caseLog;
    // Without this, the template cached by the previous case could be used again in place of the
    // one written next.
    Engine::BuiltinResources::ClearCache();
    WriteBuiltin(CustomGameLoading::PATH_PREFAB, c.templateJson);
    if (c.removeFile) std::filesystem::remove(CustomGameLoading::PATH_TEXTURE());
    loading.Show();
    EXPECT_NE(CustomGameLoading::loadingBGView(), nullptr) << c.name;
    EXPECT_TRUE(caseLog.Contains(Engine::LogType::Error, c.error)) << c.name;
    EXPECT_FALSE(CustomGameLoading::tex2DObj()) << c.name;
    loading.Hide();
    // Puts the texture back for the next case, so that only the fault in its own row can go wrong.
    QuonTest::WriteFile(CustomGameLoading::PATH_TEXTURE(), Ktx());
  }
}

TEST_F(CustomGameLoadingTest, HideDestroysTheScreenAndTheTexture) {
  loading.Show();
  auto texture = CustomGameLoading::tex2DObj();
  Engine::GameObject* view = CustomGameLoading::loadingBGView();
  ASSERT_TRUE(texture);
  loading.Hide();
  EXPECT_TRUE(texture->destroyed());
  EXPECT_TRUE(view->destroyed());
  EXPECT_EQ(CustomGameLoading::loadingBGView(), nullptr);
  EXPECT_EQ(CustomGameLoading::imageProgressbar(), nullptr);
  // A second Hide must do nothing; TearDown relies on this, as it hides the screen whether or not
  // a test already has.
  loading.Hide();  // nothing left to hide

  loading.Show();  // a fresh screen with a fresh texture
  ASSERT_NE(CustomGameLoading::loadingBGView(), nullptr);
  EXPECT_NE(CustomGameLoading::tex2DObj(), texture);
}

TEST_F(CustomGameLoadingTest, MissingTemplateShowsNothing) {
  std::filesystem::remove(dir / ("builtin/" + CustomGameLoading::PATH_PREFAB));
  loading.Show();
  EXPECT_EQ(CustomGameLoading::loadingBGView(), nullptr);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "找不到资源: Builtin/UI/Login/LoginLoading.prefab"));
  // After a failed Show the callers carry on as usual, so the setters and Update have to cope with
  // having no view.
  loading.SetTips("x");
  loading.Update();
}

TEST_F(CustomGameLoadingTest, BootComponentInstallsShowsAndUpdates) {
  // Starts without an executor, so the check below proves that the component installed one.
  GameLoading::SetExecutor(nullptr);
  auto boot = Engine::GameObject::Create("Boot");
  // Adding the component installs the executor at once, but the screen appears only with the first
  // frame.
  boot->AddComponent<InitCustomGameLoading>();
  EXPECT_TRUE(std::dynamic_pointer_cast<CustomGameLoading>(GameLoading::executor()));
  EXPECT_EQ(CustomGameLoading::loadingBGView(), nullptr);
  player->Step(0.1f);  // Start shows the screen
  ASSERT_NE(CustomGameLoading::loadingBGView(), nullptr);
  GameLoading::SetProgressBar(0, 0.4f);
  // The fixture's own loading object takes no part here. The component's Update has to move the
  // bar: 0.2 s of 0.4 s is one half.
  player->Step(0.2f);  // its Update drives the bar
  EXPECT_FLOAT_EQ(CustomGameLoading::imageProgressbar()->value(), 0.5f);
}

TEST_F(CustomGameLoadingTest, DemoTemplateNumbersEveryPart) {
  // The path is built from this source file's location, so the test needs the source tree at run
  // time.
  const auto demo = std::filesystem::path(__FILE__).parent_path() / "../../examples/demo/builtin";
  const std::string json =
      QuonCore::Util::IOUtils::GetTextAsset((demo / CustomGameLoading::PATH_PREFAB).string()).value_or("");
  ASSERT_FALSE(json.empty());
  WriteBuiltin(CustomGameLoading::PATH_PREFAB, json);
  loading.Show();
  Engine::GameObject* view = CustomGameLoading::loadingBGView();
  ASSERT_NE(view, nullptr);
  auto group = view->GetComponent<QuonCore::UI::UIBehaviourGroup>();
  ASSERT_TRUE(group);
  // The screen addresses its parts by number, so a number missing from the demo template would
  // leave that part unused. An item counts as filled when it has a component or an object.
  for (int id = 2; id <= 15; ++id) {
    auto* item = group->GetItem(id);
    ASSERT_NE(item, nullptr) << id;
    EXPECT_TRUE(item->comp() || item->sceneObject()) << id;
  }
  loading.SetTips("tips");
  // Part relies on the child names of the test template. The demo may name its children
  // differently, so its text is reached through item 2.
  EXPECT_EQ(group->GetItem(2)->comp()->gameObject()->GetComponent<Engine::Text>()->text, "tips");
  EXPECT_TRUE(CustomGameLoading::tex2DObj());
  EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));
}

}  // namespace
