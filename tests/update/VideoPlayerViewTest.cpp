#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ScreenFixture.h"
#include "engine/assets/RenderTexture.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoPlayer.h"
#include "resource/ResourceDefine.h"
#include "ui/UIBehaviourGroup.h"
#include "update/VideoPlayerView.h"

using Assets::Source::GameLoading::VideoPlayerView;
using QuonCore::Resource::ResourceDefine;

namespace {

// The starting states are the reverse of what the screen should show: Movie is inactive and Panel
// active. Finding them swapped after ShowVideo proves that the view set them itself.
const char* kMovieTemplate = R"({
  "components": [{"$type": "UIBehaviourGroup", "items": [
    {"id": 1, "comp": {"$object": "Movie", "$component": "RawImage"}},
    {"id": 2, "comp": {"$object": "Skip", "$component": "Button"}},
    {"id": 3, "comp": {"$object": "Panel/Cancel", "$component": "Button"}},
    {"id": 4, "comp": {"$object": "Panel/Confirm", "$component": "Button"}},
    {"id": 5, "sceneObject": {"$object": "Panel"}}]}],
  "children": [
    {"name": "Movie", "active": false, "components": [{"$type": "RawImage"}]},
    {"name": "Skip", "components": [{"$type": "Button"}]},
    {"name": "Panel", "children": [{"name": "Cancel", "components": [{"$type": "Button"}]},
                                   {"name": "Confirm", "components": [{"$type": "Button"}]}]}
  ]})";

// An MP4 file whose movie header says `seconds` long (timescale 1000).
std::string Mp4(uint32_t seconds) {
  std::string out;
  // MP4 numbers are big-endian, so the highest byte goes first: 1000 is written as 00 00 03 E8.
  auto u32 = [&out](uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  u32(16);
  out += "ftypisom";
  u32(0);
  // The moov size covers its own 8-byte header plus the 108-byte mvhd box inside it.
  u32(8 + 108);
  out += "moov";
  u32(108);
  out += "mvhd";
  u32(0);  // version 0, no flags
  u32(0);  // created
  u32(0);  // modified
  u32(1000);
  // Duration is counted in timescale units: 2 seconds become 2000, and 2000 / 1000 reads back as
  // 2.
  u32(seconds * 1000);
  // Seven 4-byte fields, 28 bytes from the box size to the duration, are already written; 80 zero
  // bytes fill the box to its declared 108.
  out.append(108 - 28, '\0');
  return out;
}

struct VideoPlayerViewTest : QuonTest::ScreenFixture {
  // Captured when the fixture is constructed, before SetUp redirects the folder, so TearDown can
  // put the real value back.
  std::string savedUpdateFolder = ResourceDefine::UPDATE_FOLDER;
  int calls = 0;
  VideoPlayerView::Action Count() {
    // The callback holds a pointer to the fixture and must not be run after the test has ended.
    return [this] { ++calls; };
  }

  void SetUp() override {
    ScreenFixture::SetUp();
    VideoPlayerView::bLook = false;
    ResourceDefine::UPDATE_FOLDER = dir / "update/";
    std::filesystem::create_directories(dir / "update");
    WriteBuiltin(VideoPlayerView::PATH_PREFAB, kMovieTemplate);
    WriteBuiltin("Builtin/Video/Movie.renderTexture", R"({"width": 640, "height": 360})");
    QuonTest::WriteFile(VideoPlayerView::VideoPath(), Mp4(2));
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    ResourceDefine::UPDATE_FOLDER = savedUpdateFolder;
    VideoPlayerView::bLook = false;
  }

  // Gives null when the canvas is empty, when its first child has no such view and when the view
  // is already destroyed, so a null result means the screen is closed. The pointer does not keep
  // the view alive.
  VideoPlayerView* View() {
    Engine::GameObject* o =
        canvas->transform()->childCount() ? canvas->transform()->GetChild(0)->gameObject() : nullptr;
    auto view = o ? o->GetComponent<VideoPlayerView>() : nullptr;
    return view && !view->destroyed() ? view.get() : nullptr;
  }
  bool Seen() { return player->preferences().GetString(VideoPlayerView::playerPrefKey) == "1"; }
};

TEST_F(VideoPlayerViewTest, ForcedPlayRunsToTheEndIntoItsOwnTarget) {
  VideoPlayerView::ShowVideo(Count(), true);
  VideoPlayerView* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(VideoPlayerView::bLook);
  EXPECT_TRUE(view->movieImage()->gameObject()->activeSelf());
  EXPECT_FALSE(view->confirmPanel()->activeSelf());
  ASSERT_TRUE(view->videoPlayer()->isPlaying());
  EXPECT_DOUBLE_EQ(view->videoPlayer()->length(), 2);

  auto target = view->movieImage()->textureAs<Engine::RenderTexture>();
  ASSERT_TRUE(target);
  EXPECT_EQ(target, view->videoPlayer()->targetTexture());
  EXPECT_EQ(target->width(), 640);
  auto shared = Engine::BuiltinResources::Load<Engine::RenderTexture>(VideoPlayerView::RENDER_TARGET);
  // The view plays into a target of its own with the asset's size, leaving the shared cached
  // texture alone.
  EXPECT_NE(target, shared);

  // Seven steps make 1.75 s, still short of the 2 s movie. The next loop allows up to three more
  // and stops at the first callback, so the exact frame of the end does not matter.
  for (int i = 0; i < 7; ++i) player->Step(0.25f);
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 3 && calls == 0; ++i) player->Step(0.25f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(View(), nullptr);
  // Only finishing by hand marks the video as seen.
  EXPECT_FALSE(Seen());
  player->Step(0.25f);
  EXPECT_EQ(calls, 1);
}

TEST_F(VideoPlayerViewTest, SkipAsksAndConfirmFinishes) {
  VideoPlayerView::ShowVideo(Count(), true);
  VideoPlayerView* view = View();
  ASSERT_NE(view, nullptr);
  player->Step(0.25f);
  EXPECT_TRUE(view->skipButton()->Press());
  EXPECT_TRUE(view->confirmPanel()->activeSelf());
  // Cancel only hides the panel; the movie was never stopped and goes on.
  EXPECT_TRUE(view->cancelButton()->Press());
  EXPECT_FALSE(view->confirmPanel()->activeSelf());
  EXPECT_TRUE(view->videoPlayer()->isPlaying());
  EXPECT_EQ(calls, 0);

  view->skipButton()->Press();
  // Fetched while the view is still open, because confirming closes it.
  Engine::VideoPlayer* videoPlayer = view->videoPlayer();
  EXPECT_TRUE(view->confirmButton()->Press());
  EXPECT_FALSE(videoPlayer->isPlaying());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Seen());
  EXPECT_EQ(View(), nullptr);
  // Ten steps make 2.5 s, longer than the whole movie, so a late end-of-video event would show up
  // as a second call.
  for (int i = 0; i < 10; ++i) player->Step(0.25f);
  EXPECT_EQ(calls, 1);
}

TEST_F(VideoPlayerViewTest, FinishesAtOnceWhenThereIsNothingToPlay) {
  struct Case {
    const char* name;
    bool force;
    bool removeVideo;
    bool removeTemplate;
    const char* log;
  };
  // Each row has one reason not to play. The callback still has to run at once, or whatever waits
  // for the video would hang. A null log means no message is checked.
  const Case cases[] = {
      {"not forced", false, false, false, nullptr},
      {"no video file", true, true, false, "launch video not found: "},
      {"no template", true, false, true, "找不到资源: Builtin/UI/LoadingVideo/MovieView.prefab"},
  };
  for (const auto& c : cases) {
    QuonTest::LogCapture caseLog;
    calls = 0;
    VideoPlayerView::bLook = false;
    // Without this the template cached by an earlier row would be used and deleting its file would
    // have no effect. The two writes below then restore whatever the previous row removed.
    Engine::BuiltinResources::ClearCache();
    WriteBuiltin(VideoPlayerView::PATH_PREFAB, kMovieTemplate);
    QuonTest::WriteFile(VideoPlayerView::VideoPath(), Mp4(2));
    if (c.removeVideo) std::filesystem::remove(VideoPlayerView::VideoPath());
    if (c.removeTemplate) std::filesystem::remove(dir / ("builtin/" + VideoPlayerView::PATH_PREFAB));

    VideoPlayerView::ShowVideo(Count(), c.force);
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_EQ(View(), nullptr) << c.name;
    EXPECT_FALSE(VideoPlayerView::bLook) << c.name;
    EXPECT_FALSE(Seen()) << c.name;
    if (c.log) {
      // A missing video is only a warning, while a missing template is logged as an error.
      const auto type = c.removeTemplate ? Engine::LogType::Error : Engine::LogType::Warning;
      EXPECT_TRUE(caseLog.Contains(type, c.log)) << c.name;
    }
    player->Step(0.1f);
  }
}

TEST_F(VideoPlayerViewTest, DemoTemplateHasEveryPart) {
  const auto demo = std::filesystem::path(__FILE__).parent_path() / "../../examples/demo/builtin";
  for (const std::string& name : {VideoPlayerView::PATH_PREFAB, std::string("Builtin/Video/Movie.renderTexture")}) {
    // Overwrites the small template and texture written by SetUp, so the demo's own files are what
    // gets loaded.
    std::filesystem::copy_file(demo / name, dir / ("builtin/" + name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  Engine::BuiltinResources::ClearCache();
  VideoPlayerView::ShowVideo(Count(), true);
  VideoPlayerView* view = View();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->movieImage() && view->skipButton() && view->cancelButton() && view->confirmButton() &&
              view->confirmPanel());
  EXPECT_TRUE(view->movieImage()->textureAs<Engine::RenderTexture>());
  view->skipButton()->Press();
  view->confirmButton()->Press();
  // No time is stepped here: confirming runs the callback during the press itself.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));
}

}  // namespace
