/*
 * Drives pooled audio players through AudioMgr and checks which results reach the callback, how
 * often and in what order. A file path is decoded on the worker pool and its result arrives in a
 * later frame, while a ready clip is answered inside Play itself. Time moves only through
 * Frame(seconds), so a test first waits for the decode with FramesUntil, which adds no time, and
 * then steps the clock to known playback positions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AudioFixture.h"
#include "audio/AmrEncodeTask.h"
#include "audio/AudioMgr.h"
#include "audio/AudioPlayer.h"

namespace {

using QuonCore::Audio::AudioMgr;
using QuonCore::Audio::AudioPlayCallback;
using QuonCore::Audio::AudioPlayResult;
using Results = std::vector<AudioPlayResult>;

struct AudioPlayerTest : QuonTest::AudioFixture {
  void SetUp() override { Boot(""); }

  // An AMR file of `frames` 20 ms frames of a tone.
  std::string AmrFile(const std::string& name, int frames) {
    // 160 samples at 8000 Hz are the 20 ms of one AMR frame, so the playing time is frames × 0.02
    // s.
    std::vector<float> samples(static_cast<size_t>(frames) * 160);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 0.2));
    const auto bytes = QuonCore::Audio::AmrEncodeTask::Get("", nullptr, 8000, nullptr)->Encode(samples);
    QuonTest::WriteAll(dir / name, bytes);
    return dir / name;
  }
  static AudioPlayCallback Into(Results& results) {
    // The lambda keeps a reference, so the vector must outlive the last call of the callback. A
    // test that needs the same listener twice keeps the returned object instead of calling this
    // again.
    return AudioPlayCallback([&results](AudioPlayResult r) { results.push_back(r); });
  }
};

TEST_F(AudioPlayerTest, PlaysADecodedFileAndReportsEndOnceWhenItsTimeIsUp) {
  const std::string path = AmrFile("voice.amr", 50);  // 1 s
  auto player = AudioMgr::CreatePlayer();
  Results results;
  player->Play(path, false, Into(results));
  EXPECT_TRUE(results.empty());  // decoding on the worker pool
  // These frames pass zero seconds, so playback still stands at its start afterwards and the 0.6 s
  // below can be checked exactly.
  ASSERT_TRUE(FramesUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, Results{AudioPlayResult::Start});
  EXPECT_FLOAT_EQ(player->GetAudioLength(), 1.0f);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(player->audioSource()->clip()->frequency(), 8000);
  Frame(0.6);
  EXPECT_NEAR(player->GetPlayTime(), 0.6, 1e-3);
  EXPECT_EQ(results.size(), 1u);
  // 0.6 + 0.5 = 1.1 s, past the 1 s length; the frame after it shows that End is not repeated.
  Frame(0.5);  // the frame in which the time reaches the length
  EXPECT_EQ(results, (Results{AudioPlayResult::Start, AudioPlayResult::End}));
  Frame(0.5);
  EXPECT_EQ(results.size(), 2u);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(AudioPlayerTest, EveryFailureIsReportedOnceThroughTheCallback) {
  // A valid magic without frames decodes to 0 samples, which counts as a decode error just like a
  // file that is not AMR.
  QuonTest::WriteAll(dir / "magic.amr", {'#', '!', 'A', 'M', 'R', '\n'});
  QuonTest::WriteAll(dir / "text.amr", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  auto player = AudioMgr::CreatePlayer();
  const struct {
    std::string path;
    AudioPlayResult result;
  } cases[] = {{"", AudioPlayResult::ArgsError},
               {dir / "missing.amr", AudioPlayResult::FileNotExist},
               {dir / "magic.amr", AudioPlayResult::DecodeError},
               {dir / "text.amr", AudioPlayResult::DecodeError}};
  for (const auto& c : cases) {
    // Lives for one iteration only, while the player may still hold a callback that refers to it.
    // Clear() therefore has to run before the scope ends, or the next Play could report into a
    // destroyed vector.
    Results results;
    player->Play(c.path, false, Into(results));
    // The condition is tested before the first frame, so this accepts a result given inside Play
    // as well as one that comes later.
    ASSERT_TRUE(FramesUntil([&] { return !results.empty(); })) << c.path;
    Frame();
    EXPECT_EQ(results, Results{c.result}) << c.path;
    player->Clear();  // a failed request keeps its callback until then
  }
  Results none;
  // No frame runs here: a null clip has to be refused before Play returns.
  player->Play(std::shared_ptr<Engine::AudioClip>(), false, Into(none));
  EXPECT_EQ(none, Results{AudioPlayResult::ArgsError});
}

TEST_F(AudioPlayerTest, ATruncatedLastFramePlaysTheWholeFramesBeforeIt) {
  std::string path = AmrFile("cut.amr", 25);
  auto bytes = QuonTest::ReadAll(path);
  // Ten bytes are less than one 32-byte frame, so just the 25th frame is lost and 24 × 0.02 = 0.48
  // s remain.
  bytes.resize(bytes.size() - 10);
  QuonTest::WriteAll(path, bytes);
  auto player = AudioMgr::CreatePlayer();
  Results results;
  player->Play(path, false, Into(results));
  ASSERT_TRUE(FramesUntil([&] { return !results.empty(); }));
  EXPECT_FLOAT_EQ(player->GetAudioLength(), 24 * 0.02f);
}

TEST_F(AudioPlayerTest, ALaterPlayReplacesAnEarlierOneStillDecoding) {
  // The lengths differ, 2 s against 0.2 s, so GetAudioLength tells which of the two files ended up
  // in the player.
  const std::string a = AmrFile("a.amr", 100), b = AmrFile("b.amr", 10);
  auto player = AudioMgr::CreatePlayer();
  Results ra, rb;
  player->Play(a, false, Into(ra));
  player->Play(b, false, Into(rb));  // a different callback: the first one hears End
  EXPECT_EQ(ra, Results{AudioPlayResult::End});
  ASSERT_TRUE(FramesUntil([&] { return !rb.empty(); }));
  // Both decodes are done by the time the worker queue drains; A's result was ignored.
  QuonCore::Util::Thread::ThreadMgr::Update();
  // Waiting before the frame makes sure that A's late result has had its chance to arrive; without
  // it the checks below could pass too early.
  Engine::WorkerPool::Shared().WaitIdle();
  Frame();
  EXPECT_EQ(rb, Results{AudioPlayResult::Start});
  EXPECT_FLOAT_EQ(player->GetAudioLength(), 0.2f);
  EXPECT_EQ(ra, Results{AudioPlayResult::End});
}

TEST_F(AudioPlayerTest, TheSameCallbackIsNotToldOfTheInterruptionAndLoopsNeverEnd) {
  const std::string path = AmrFile("loop.amr", 10);
  auto player = AudioMgr::CreatePlayer();
  Results results;
  const auto callback = Into(results);
  player->Play(path, true, callback);
  ASSERT_TRUE(FramesUntil([&] { return results.size() == 1; }));
  Frame(1.0);  // five laps
  EXPECT_TRUE(player->IsPlaying());
  player->Play(path, true, callback);  // the same listener: no End
  ASSERT_TRUE(FramesUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results, (Results{AudioPlayResult::Start, AudioPlayResult::Start}));
  player->Pause();
  EXPECT_FALSE(player->IsPlaying());
  player->Resume();
  EXPECT_TRUE(player->IsPlaying());
  // A looping clip does not reach an end by itself, so this End comes from the true argument;
  // Stop(false) in the next test reports nothing.
  player->Stop(true);
  EXPECT_EQ(results.back(), AudioPlayResult::End);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FLOAT_EQ(player->GetPlayTime(), 0.0f);
}

TEST_F(AudioPlayerTest, AStopWhileDecodingKeepsThePlayerSilent) {
  const std::string path = AmrFile("late.amr", 10);
  auto player = AudioMgr::CreatePlayer();
  Results results;
  player->Play(path, false, Into(results));
  player->Stop(false);
  // The decode must be finished before the frame that hands over worker results, otherwise an
  // empty list would prove nothing about the stop.
  Engine::WorkerPool::Shared().WaitIdle();
  Frame();
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(AudioPlayerTest, PlayersHangUnderTheAudioRootAndComeBackFromThePool) {
  auto first = AudioMgr::CreatePlayer();
  Engine::GameObject* root = Engine::GameObject::Find("AudioManager");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(AudioMgr::GetRoot(), root);
  EXPECT_TRUE(root->GetComponent<Engine::AudioListener>());
  EXPECT_EQ(first->transform()->name(), "AudioPlayer");
  EXPECT_EQ(first->transform()->transform()->parent(), root->transform());
  EXPECT_FALSE(first->audioSource()->playOnAwake());
  auto second = AudioMgr::CreatePlayer();
  EXPECT_EQ(AudioMgr::PlayerCount(), 2u);

  Results results;
  auto clip = Engine::AudioClip::Create("beep", 8000, 1, 8000);
  first->Play(clip, true, Into(results));
  EXPECT_EQ(results, Results{AudioPlayResult::Start});
  // Recycled while its loop is still running, so the silence checked below is the work of the
  // recycling and not of a clip that ran out.
  AudioMgr::RecyclePlayer(first);
  EXPECT_EQ(AudioMgr::PlayerCount(), 1u);
  EXPECT_FALSE(first->IsPlaying());  // a pooled player is silent
  // Pointer equality: the pool hands back the very object that was recycled.
  EXPECT_EQ(AudioMgr::CreatePlayer(), first);
  first->SetVolume(0.25f);
  EXPECT_FLOAT_EQ(first->audioSource()->volume(), 0.25f);
  first->Release();  // its source and object are gone
  // -1 marks a player without a source, unlike the 0 that a merely stopped player returns.
  EXPECT_EQ(first->GetPlayTime(), -1.0f);
  EXPECT_FALSE(first->IsPlaying());
  // A released player refuses both kinds of request instead of claiming to start.
  Results refused;
  first->Play(clip, false, Into(refused));
  first->Play(AmrFile("gone.amr", 5), false, Into(refused));
  // The path request is given time for a decode as well, so a late Start would show up as a third
  // result.
  Engine::WorkerPool::Shared().WaitIdle();
  Frame();
  EXPECT_EQ(refused, (Results{AudioPlayResult::ArgsError, AudioPlayResult::ArgsError}));
}

}  // namespace
