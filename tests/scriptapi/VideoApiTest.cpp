// QuonCore.Api.VideoApi from Lua: the launch video played headless on the frame clock,
// its callback, and the quit-time release of a callback still waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Mp4Fixtures.h"
#include "ScreenFixture.h"
#include "engine/ui/Button.h"
#include "engine/video/VideoPlayer.h"
#include "launch/LuaCleaner.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "resource/ResourceDefine.h"
#include "scriptapi/ScriptApi.h"
#include "scriptapi/VideoApi.h"
#include "update/VideoPlayerView.h"

namespace {

using Assets::Source::GameLoading::VideoPlayerView;
using QuonCore::Api::VideoApi;
using QuonCore::Resource::ResourceDefine;

// Each test gets its own Lua state, but ResourceDefine::UPDATE_FOLDER is a global. Its value is
// saved here while the fixture is constructed, before SetUp points it into the temporary folder.
struct VideoApiTest : QuonTest::ScreenFixture {
  std::string savedUpdateFolder = ResourceDefine::UPDATE_FOLDER;
  QuonLua::LuaEnv env;

  void SetUp() override {
    ScreenFixture::SetUp();
    ResourceDefine::UPDATE_FOLDER = dir / "update/";
    std::filesystem::create_directories(dir / "update");
    // The demo's screen and render target, and a clip of two seconds.
    const auto demo = std::filesystem::path(__FILE__).parent_path() / "../../examples/demo/builtin";
    for (const std::string& name : {VideoPlayerView::PATH_PREFAB, std::string("Builtin/Video/Movie.renderTexture")}) {
      std::filesystem::create_directories(std::filesystem::path(dir / ("builtin/" + name)).parent_path());
      std::filesystem::copy_file(demo / name, dir / ("builtin/" + name));
    }
    const auto movie = Mp4Fixtures::Movie(0, 1000, 2000);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // clip is complete on disk before a test plays it.
    std::ofstream(VideoApi::VideoPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    QuonCore::Api::RegisterAll(env);
    // V, calls and done are Lua globals, so chunks run later in the same env can use them.
    Run("V = QuonCore.Api.VideoApi calls = 0 done = function() calls = calls + 1 end");
  }
  void TearDown() override {
    // Waiting actions are dropped while env still exists; members are destroyed only after
    // TearDown.
    VideoApi::Release();
    ScreenFixture::TearDown();
    ResourceDefine::UPDATE_FOLDER = savedUpdateFolder;
    VideoPlayerView::bLook = false;
  }
  // A failed ASSERT_TRUE returns from Run only: the failure is recorded, but the calling test goes
  // on.
  void Run(const std::string& code) {
    const QuonLua::LuaResult result = env.DoString(code, "test");
    ASSERT_TRUE(result.ok()) << result.error();
  }
  int Calls() {
    // A Lua function wraps the global because Invoke needs something to call. If the call yields
    // no int the result is -1, which cannot pass for a real count.
    env.DoString("function __calls() return calls end", "eval");
    return env.GetFunction("__calls").Invoke<int>().value_or(-1);
  }
  // Gives null when the canvas has no child, or when its first child has no live VideoPlayerView.
  // Ask again after stepping or pressing, since the screen may have closed.
  VideoPlayerView* View() {
    Engine::GameObject* o =
        canvas->transform()->childCount() ? canvas->transform()->GetChild(0)->gameObject() : nullptr;
    auto view = o ? o->GetComponent<VideoPlayerView>() : nullptr;
    return view && !view->destroyed() ? view.get() : nullptr;
  }
};

TEST_F(VideoApiTest, PlaysTheClipToItsEndThenCallsBackOnce) {
  Run("path = V.VideoPath() V.ShowVideo(done)");
  EXPECT_EQ(*env.GetFunction("V.VideoPath").Invoke<std::string>(), VideoPlayerView::VideoPath());
  VideoPlayerView* view = View();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->videoPlayer()->isPlaying());
  EXPECT_TRUE(VideoPlayerView::bForcePlay);
  EXPECT_EQ(VideoApi::pendingActions(), 1);
  // Two seconds of frames on the frame clock: not before the end, once at it.
  for (int i = 0; i < 7; ++i) player->Step(0.25f);
  // Seven steps of 0.25 s make 1.75 s, so the clip still runs; the eighth step reaches 2.0 s.
  EXPECT_EQ(Calls(), 0);
  player->Step(0.25f);
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(View(), nullptr);
  EXPECT_EQ(VideoApi::pendingActions(), 0);
  for (int i = 0; i < 8; ++i) player->Step(0.25f);
  EXPECT_EQ(Calls(), 1);
}

TEST_F(VideoApiTest, SkippingStopsAndCallsBack) {
  Run("V.ShowVideo(done)");
  VideoPlayerView* view = View();
  ASSERT_NE(view, nullptr);
  // Only 0.25 s of the two seconds has played, so the callback must come from the two presses and
  // not from the clip's end.
  player->Step(0.25f);
  Engine::VideoPlayer* videoPlayer = view->videoPlayer();
  view->skipButton()->Press();
  view->confirmButton()->Press();
  EXPECT_FALSE(videoPlayer->isPlaying());
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(View(), nullptr);
}

TEST_F(VideoApiTest, WithoutAClipTheCallbackRunsAtOnce) {
  std::filesystem::remove(VideoApi::VideoPath());
  Run("V.ShowVideo(done) V.ShowVideo(nil)");  // no action is fine too
  // No frame is stepped here, so the one call was made inside ShowVideo itself.
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(View(), nullptr);
  EXPECT_EQ(VideoApi::pendingActions(), 0);
}

TEST_F(VideoApiTest, QuitReleasesAWaitingCallback) {
  // The callback is reachable only through the video screen; a weak table sees it go.
  Run(R"(
    seen = setmetatable({}, {__mode = "k"})
    local f = function() calls = calls + 1 end
    seen[f] = true
    V.ShowVideo(f)
  )");
  ASSERT_NE(View(), nullptr);
  ASSERT_EQ(VideoApi::pendingActions(), 1);
  QuonCore::LuaCleaner::Clean();
  EXPECT_EQ(VideoApi::pendingActions(), 0);
  Run("collectgarbage() collectgarbage() left = next(seen) ~= nil");
  env.DoString("function __left() return left end", "eval");
  // value_or(true) counts a failed call as "still held", so the check cannot pass by accident.
  EXPECT_FALSE(env.GetFunction("__left").Invoke<bool>().value_or(true));
  // The screen still ends its clip, quietly.
  for (int i = 0; i < 10; ++i) player->Step(0.25f);
  // Ten steps make 2.5 s, past the end of the two-second clip.
  EXPECT_EQ(View(), nullptr);
  EXPECT_EQ(Calls(), 0);
}

}  // namespace
