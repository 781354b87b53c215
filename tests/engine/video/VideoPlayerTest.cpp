/*
 * Checks video playback against the engine's stepped clock, using small movie files written to a
 * temporary directory. The fixture gives each test a player, a one-second clip, a render texture
 * as target, and handlers that count ends and collect errors. Tests start the video, step a known
 * amount of time and compare position, state, callbacks and what the target shows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "Mp4Fixtures.h"
#include "TempDir.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/video/VideoPlayer.h"

using namespace Engine;

namespace {

// The stream is a temporary, so the file is flushed and closed before this returns and the video
// can open it at once. Binary mode keeps the bytes unaltered.
void WriteBytes(const std::string& path, const Mp4Fixtures::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct VideoPlayerTest : ::testing::Test {
  QuonTest::TempDir dir;
  std::unique_ptr<Player> player = std::make_unique<Player>(PlayerConfig{});
  std::shared_ptr<GameObject> object = GameObject::Create("Movie");
  std::shared_ptr<VideoPlayer> video = object->AddComponent<VideoPlayer>();
  std::shared_ptr<RenderTexture> target = std::make_shared<RenderTexture>(64, 32);
  int loops = 0;
  std::vector<std::string> errors;

  void SetUp() override {
    const std::string path = dir / "intro.mp4";
    WriteBytes(path, Mp4Fixtures::Movie(1, 600, 600));  // one second
    video->set_url(path);
    video->set_targetTexture(target);
    video->loopPointReached = [this](VideoPlayer&) { ++loops; };
    video->errorReceived = [this](VideoPlayer&, const std::string& message) { errors.push_back(message); };
  }
  // At the default step four calls make up the whole clip, and 0.25 is exact in binary, so the end
  // falls on the fourth step.
  void Steps(int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) player->Step(dt);
  }
};

TEST_F(VideoPlayerTest, PlaysToTheEndOnceThenStops) {
  video->Play();
  EXPECT_TRUE(video->isPrepared());
  EXPECT_TRUE(video->isPlaying());
  EXPECT_DOUBLE_EQ(video->length(), 1.0);
  Steps(3);
  EXPECT_NEAR(video->time(), 0.75, 1e-6);
  EXPECT_EQ(loops, 0);
  EXPECT_TRUE(target->IsCreated());
  EXPECT_NEAR(target->contentTime(), 0.75, 1e-6);
  const int64_t drawn = target->drawCount();

  Steps(1);
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(video->isPlaying());
  EXPECT_DOUBLE_EQ(video->time(), 0.0);
  EXPECT_DOUBLE_EQ(target->contentTime(), 1.0);  // the last frame stays shown
  Steps(8);
  EXPECT_EQ(loops, 1);
  // The end draws one last frame; the eight idle steps after it draw nothing more.
  EXPECT_EQ(target->drawCount(), drawn + 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, LoopingWrapsAndGoesOn) {
  video->set_isLooping(true);
  video->Play();
  Steps(4, 0.3f);  // 1.2 s: the overshoot carries into the next round
  EXPECT_EQ(loops, 1);
  EXPECT_TRUE(video->isPlaying());
  // 4 * 0.3 - 1 = 0.2. Three more steps give 0.2 + 0.9 = 1.1, which ends the second round and
  // leaves 0.1.
  EXPECT_NEAR(video->time(), 0.2, 1e-5);
  Steps(3, 0.3f);
  EXPECT_EQ(loops, 2);
  EXPECT_NEAR(video->time(), 0.1, 1e-5);
}

TEST_F(VideoPlayerTest, StopOrPauseBeforeTheEndCallsNothing) {
  video->Play();
  Steps(2);
  video->Pause();
  Steps(8);
  EXPECT_NEAR(video->time(), 0.5, 1e-6);
  EXPECT_TRUE(video->isPaused());
  video->Play();  // resumes where it paused
  Steps(1);
  EXPECT_NEAR(video->time(), 0.75, 1e-6);

  video->Stop();
  EXPECT_FALSE(video->isPlaying());
  // Unlike a pause, a stop also drops the preparation and the position.
  EXPECT_FALSE(video->isPrepared());
  EXPECT_DOUBLE_EQ(video->time(), 0.0);
  Steps(8);
  EXPECT_EQ(loops, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, GameTimeDrivesPlayback) {
  Time::set_timeScale(0.5f);
  video->Play();
  Steps(4);  // 1 s of real frames, half a second of game time
  // The time scale is global, so it is put back for the tests that follow.
  Time::set_timeScale(1.0f);
  EXPECT_NEAR(video->time(), 0.5, 1e-6);
  EXPECT_EQ(loops, 0);
}

// The handler sees a settled player: it may start the clip again or destroy it.
TEST_F(VideoPlayerTest, HandlersMayReplayOrDestroy) {
  // Replaces the fixture's handler, so it has to count for itself. It replays after the first end
  // alone; the second end leaves the video stopped.
  video->loopPointReached = [this](VideoPlayer& v) {
    if (++loops == 1) v.Play();
  };
  video->Play();
  Steps(4);
  EXPECT_EQ(loops, 1);
  EXPECT_TRUE(video->isPlaying());
  Steps(4);
  EXPECT_EQ(loops, 2);
  EXPECT_FALSE(video->isPlaying());

  video->loopPointReached = [this](VideoPlayer& v) {
    ++loops;
    GameObject::Destroy(v.gameObject());
  };
  video->Play();
  Steps(6);
  EXPECT_EQ(loops, 3);
  // Readable after the destruction because the fixture still shares ownership of the component.
  EXPECT_TRUE(video->destroyed());
}

TEST_F(VideoPlayerTest, BadSourcesReportAnErrorAndNothingPlays) {
  const std::string damaged = dir / "damaged.mp4";
  // The movie box claims 4000 bytes, but its 8-byte header is all there is of it.
  WriteBytes(damaged, Mp4Fixtures::Cat({Mp4Fixtures::Ftyp(), Mp4Fixtures::Box("moov", {}, 4000)}));
  std::filesystem::create_directories(dir / "folder.mp4");
  struct Source {
    std::string url;
    std::string reason;
  };
  const std::vector<Source> sources = {
      {dir / "missing.mp4", "no file \"" + (dir / "missing.mp4") + "\""},
      {dir / "folder.mp4", "no file"},
      {damaged, "reaches past the end"},
      {"", "no url set"},
  };
  for (const auto& s : sources) {
    SCOPED_TRACE(s.url);
    errors.clear();
    QuonTest::LogCapture log;
    video->set_url(s.url);
    video->Play();
    // Fatal, because the lines below read the first error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(s.reason), std::string::npos) << errors[0];
    EXPECT_TRUE(log.Contains(LogType::Error, errors[0]));
    EXPECT_FALSE(video->isPlaying());
    EXPECT_FALSE(video->isPrepared());
    Steps(8);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(target->drawCount(), 0);
  }
}

TEST_F(VideoPlayerTest, FileSchemeUrlAndPrepareFirst) {
  int prepared = 0;
  video->prepareCompleted = [&prepared](VideoPlayer&) { ++prepared; };
  video->set_url("file://" + (dir / "intro.mp4"));
  video->Prepare();
  EXPECT_TRUE(video->isPrepared());
  EXPECT_FALSE(video->isPlaying());
  EXPECT_DOUBLE_EQ(video->length(), 1.0);
  Steps(2);
  EXPECT_DOUBLE_EQ(video->time(), 0.0);  // prepared, not playing
  video->Play();
  // Playing a prepared video does not prepare it a second time.
  EXPECT_EQ(prepared, 1);
  Steps(4);
  EXPECT_EQ(loops, 1);
}

}  // namespace
