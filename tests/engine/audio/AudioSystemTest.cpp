/*
 * Exercises mixing, playback and microphone recording on a manual clock, so no test has to wait.
 * Most tests go through Boot, which swaps the player's output for one that collects samples, and
 * Run, which moves the clock and steps one frame. They then compare source positions, collected
 * samples or recorded clips with values worked out by hand. The clock backend points at a fixture
 * member, so it has to be taken out again before the fixture is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "TempDir.h"
#include "engine/audio/AlsaAudioOutput.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Resampler.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/player/Player.h"

namespace {

using Engine::AudioClip;
using Engine::AudioSource;
using Engine::Clock;

// Keeps every frame the mixer hands to the device.
struct CollectingOutput : Engine::IAudioOutput {
  // Not owned. It points at the fixture's mixed, which must stay alive as long as the player that
  // holds this output.
  std::vector<float>* out;
  explicit CollectingOutput(std::vector<float>* o) : out(o) {}
  void Write(std::span<const float> interleaved) override {
    out->insert(out->end(), interleaved.begin(), interleaved.end());
  }
};

std::shared_ptr<AudioClip> ConstantClip(float value, int32_t frames, int32_t rate) {
  auto clip = AudioClip::Create("c", frames, 1, rate);
  std::vector<float> data(static_cast<size_t>(frames), value);
  clip->SetData(data, 0);
  return clip;
}

// A sine of amplitude A has an RMS of A / sqrt(2) and a constant has its own absolute value; the
// tests compare against both. An empty span gives 0 instead of a division by zero.
double Rms(std::span<const float> s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

struct AudioSystemTest : ::testing::Test {
  Engine::ManualClock clock;
  std::unique_ptr<Engine::Player> player;
  std::vector<float> mixed;

  // The manual clock goes in before the Player is built, so the Player never starts on the real
  // one. The sample rate keeps its default, which the tests count as 48000 Hz.
  void Boot(const std::string& microphone = "") {
    Clock::SetBackend(&clock);
    Engine::PlayerConfig config;
    config.audio.microphone = microphone;
    player = std::make_unique<Engine::Player>(config);
    player->audio().SetOutput(std::make_unique<CollectingOutput>(&mixed));
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so mixed would go before player. Resetting here lets
    // the Player shut down while the collector's vector and the clock still exist.
    player.reset();
    Clock::SetBackend(nullptr);
  }
  // Real time moves on, then a frame runs (which renders the mix and records).
  void Run(double seconds) {
    // The clock moves first, so the frame that follows already sees the elapsed time.
    clock.AdvanceMilliseconds(seconds * 1000);
    player->Step(static_cast<float>(seconds));
  }
  // The closing step has zero length: the source starts, yet its position is still 0 and nothing
  // has been mixed. Without a listener the source advances unheard.
  std::shared_ptr<AudioSource> Source(const std::shared_ptr<AudioClip>& clip, bool withListener = true) {
    auto object = Engine::GameObject::Create("speaker");
    if (withListener) object->AddComponent<Engine::AudioListener>();
    auto source = object->AddComponent<AudioSource>();
    source->set_clip(clip);
    player->Step(0);  // its Start: playOnAwake begins the clip
    return source;
  }
};

TEST_F(AudioSystemTest, SourcePlaysOnTheSampleClockAndStopsAtTheEndOfItsClip) {
  Boot();
  auto source = Source(ConstantClip(0.5f, 4000, 8000));  // 0.5 s, started by playOnAwake
  source->set_volume(0.5f);
  Run(0.25);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.25, 1e-3);
  ASSERT_EQ(mixed.size(), 12000u * 2);  // 0.25 s of stereo at 48 kHz
  EXPECT_FLOAT_EQ(mixed[100], 0.25f);
  EXPECT_FLOAT_EQ(mixed[101], 0.25f);

  // Only 0.25 s of the clip is left in this 0.5 s frame, so the mix turns silent halfway. The
  // device clock runs on regardless: 0.75 s * 48000 = 36000 frames.
  Run(0.5);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.5f);  // parked at the clip's length
  EXPECT_EQ(player->audio().dspFrames(), 36000);
  EXPECT_FLOAT_EQ(mixed.back(), 0.0f);  // silent after the end
  source->Play();                       // starts over
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
}

TEST_F(AudioSystemTest, LoopPauseSeekAndStop) {
  Boot();
  auto source = Source(ConstantClip(0.1f, 8000, 8000));  // 1 s
  source->set_loop(true);
  // 2.5 s through a 1 s loop is two full rounds and 0.5 s of the third.
  Run(2.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.5, 1e-3);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  // Time spent paused does not count, so playback later goes on from 0.5.
  Run(0.3);
  EXPECT_NEAR(source->time(), 0.5, 1e-3);
  source->UnPause();
  Run(0.1);
  EXPECT_NEAR(source->time(), 0.6, 1e-3);
  source->set_time(0.75f);
  // Positions count the clip's own samples, not device frames: 0.75 s * 8000 = 6000.
  EXPECT_EQ(source->timeSamples(), 6000);
  source->set_time(5.0f);  // clamped to the clip
  EXPECT_FLOAT_EQ(source->time(), 1.0f);
  // Unlike Pause, Stop rewinds to 0 and leaves nothing for UnPause to resume.
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.0f);
  source->UnPause();  // only a paused source resumes
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSystemTest, WithoutAListenerSourcesAdvanceSilentlyAndAPausedListenerHaltsThem) {
  Boot();
  auto source = Source(ConstantClip(0.5f, 8000, 8000), false);
  Run(0.2);
  EXPECT_NEAR(source->time(), 0.2, 1e-3);
  EXPECT_EQ(Rms(mixed), 0.0);

  auto listener = source->gameObject()->AddComponent<Engine::AudioListener>();
  // A paused listener freezes the source where it stands: 0.2 s pass and its time stays at 0.2.
  Engine::AudioListener::set_pause(true);
  Run(0.2);
  EXPECT_NEAR(source->time(), 0.2, 1e-3);
  Engine::AudioListener::set_pause(false);
  Engine::AudioListener::set_volume(0.5f);
  // Dropping the earlier samples limits the RMS to the next frame, where 0.5 from the clip times
  // 0.5 listener volume gives 0.25.
  mixed.clear();
  Run(0.1);
  EXPECT_NEAR(Rms(mixed), 0.25, 1e-4);
  // A clip destroyed under a playing source silences it.
  Engine::Asset::Destroy(source->clip().get());
  Run(0.1);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSystemTest, ToneMicrophoneRecordsInStepWithRealTime) {
  Boot("tone:440");
  ASSERT_EQ(Engine::Microphone::devices(), std::vector<std::string>{"Virtual Microphone"});
  // An unknown device name and a length of zero seconds are both refused with null.
  EXPECT_EQ(Engine::Microphone::Start("Other", false, 2, 8000), nullptr);
  EXPECT_EQ(Engine::Microphone::Start("", false, 0, 8000), nullptr);
  auto clip = Engine::Microphone::Start("Virtual Microphone", false, 2, 8000);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 16000);
  // No frame runs here. GetPosition itself brings the recording up to the clock: 0.5 s * 8000 =
  // 4000 samples, which GetData can then read.
  clock.AdvanceMilliseconds(500);
  EXPECT_EQ(Engine::Microphone::GetPosition(""), 4000);
  std::vector<float> got(4000);
  clip->GetData(got, 0);
  // Sample i must equal a sine of amplitude 0.5 at i / 8000 s, so the tone starts at phase zero
  // together with the recording.
  for (int i : {1, 123, 3999}) EXPECT_NEAR(got[i], 0.5 * std::sin(2 * std::numbers::pi * 440 * i / 8000.0), 1e-5);
  Run(2.0);  // past the clip: a recording without looping ends full
  EXPECT_FALSE(Engine::Microphone::IsRecording(""));
  EXPECT_EQ(Engine::Microphone::GetPosition(""), 0);
  // These are the last 4000 of the 16000 samples. A full-strength tone here shows that the clip
  // was filled to its end although the frame ran past it.
  clip->GetData(got, 12000);
  EXPECT_NEAR(Rms(got), 0.5 / std::sqrt(2.0), 0.01);

  auto looping = Engine::Microphone::Start("", true, 1, 8000);
  clock.AdvanceMilliseconds(2500);
  EXPECT_TRUE(Engine::Microphone::IsRecording(""));
  // 2.5 s is 20000 samples, and in an 8000-sample loop the write position is 20000 mod 8000 =
  // 4000.
  EXPECT_EQ(Engine::Microphone::GetPosition(""), 4000);
  Engine::Microphone::End("");
  EXPECT_FALSE(Engine::Microphone::IsRecording(""));
}

TEST_F(AudioSystemTest, NoMicrophoneAndMalformedSpecifications) {
  Boot("none");
  EXPECT_TRUE(Engine::Microphone::devices().empty());
  EXPECT_EQ(Engine::Microphone::Start("", false, 1, 8000), nullptr);
  // The cases are a missing number, a non-number, a negative frequency, an unknown kind and a kind
  // without its path. Parse must return nothing and fill in the error for each.
  for (const char* bad : {"tone:", "tone:abc", "tone:-5", "speaker:1", "wav"}) {
    std::string error;
    EXPECT_FALSE(Engine::MicrophoneSignal::Parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  // A well-formed specification with an unreadable file yields both a signal and an error text, so
  // a set result alone does not mean that the file was opened.
  auto missing = Engine::MicrophoneSignal::Parse("wav:/nonexistent/x.wav", &error);
  ASSERT_TRUE(missing);  // a silent microphone, with the reason
  EXPECT_EQ(missing->kind(), Engine::MicrophoneSignal::Kind::Silence);
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST_F(AudioSystemTest, WavMicrophoneIsResampledToTheRecordingRateAndRepeats) {
  QuonTest::TempDir dir;
  // 0.5 s of a 440 Hz tone at 22050 Hz, stereo with the tone in both channels.
  std::vector<float> stereo;
  for (int i = 0; i < 11025; ++i) {
    const float v = 0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / 22050.0));
    // Left and right carry the same value, so bringing them down to one channel keeps the
    // amplitude of 0.4.
    stereo.push_back(v);
    stereo.push_back(v);
  }
  const auto wav = Engine::WriteWav16(stereo, 2, 22050);
  // The temporary stream closes at the end of this statement, so the file is complete before Boot
  // names it as the microphone.
  std::ofstream(dir / "mic.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  Boot("wav:" + (dir / "mic.wav"));
  auto clip = Engine::Microphone::Start("", false, 1, 8000);
  ASSERT_TRUE(clip);
  Run(1.0);
  std::vector<float> got(8000);
  clip->GetData(got, 0);
  // Away from the file's edges the resampled tone matches the ideal one at 8 kHz.
  double worst = 0;
  // The file's 0.5 s becomes 4000 samples at 8 kHz, and the loop leaves out 100 at each end.
  // Sample 5000, checked below, is therefore sample 1000 of the second pass.
  for (int i = 100; i < 3900; ++i) {
    worst = std::max(worst, std::abs(got[i] - 0.4 * std::sin(2 * std::numbers::pi * 440 * i / 8000.0)));
  }
  EXPECT_LT(worst, 0.01);
  // The second half second is the file again.
  EXPECT_NEAR(got[4000 + 1000], got[1000], 1e-6);
}

TEST_F(AudioSystemTest, MixIsWrittenToAWavFileThatReadsBack) {
  QuonTest::TempDir dir;
  // Boot is not used here, as it would replace the file output with the collector.
  Clock::SetBackend(&clock);
  Engine::PlayerConfig config;
  config.audio.outputWavPath = dir / "mix.wav";
  config.audio.sampleRate = 16000;
  player = std::make_unique<Engine::Player>(config);
  Source(ConstantClip(0.5f, 16000, 16000));
  Run(0.5);
  Run(0.25);
  // The Player is still alive at this point, so the file has to be readable after a frame and not
  // just after shutdown.
  std::ifstream in(dir / "mix.wav", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto wav = Engine::ReadWav(bytes, &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_EQ(wav->sampleRate, 16000);
  EXPECT_EQ(wav->channels, 2);
  // (0.5 + 0.25) s * 16000 = 12000 frames, so both Run calls end up in the one file.
  EXPECT_EQ(wav->frames, 12000);
  EXPECT_NEAR(wav->samples[5000], 0.5, 1e-3);
}

TEST_F(AudioSystemTest, ASoundDeviceTakesTheMixWhereThisBuildHasOne) {
  std::string error;
  // Opening an unknown device must fail with a reason in builds without ALSA too, so this comes
  // before the skip.
  EXPECT_FALSE(Engine::AlsaAudioOutput::Open("quon-no-such-device", 2, 48000, &error));
  EXPECT_FALSE(error.empty());
  if (!Engine::AlsaAudioOutput::Available()) GTEST_SKIP() << "built without ALSA (libasound2-dev)";
  // ALSA's "null" device needs no sound card: it takes whatever it is given.
  auto device = Engine::AlsaAudioOutput::Open("null", 2, 48000, &error);
  if (!device) GTEST_SKIP() << error;
  std::vector<float> block(2 * 4800, 0.25f);
  device->Write(block);
  device->Write(block);
  // Two blocks of 4800 stereo frames make 9600. The device may drop some, but each frame must be
  // counted as either written or dropped.
  EXPECT_EQ(device->framesWritten() + device->framesDropped(), 9600);
  EXPECT_GT(device->framesWritten(), 0);
}

TEST(ResamplerTest, KeepsThePassbandAndRemovesWhatTheLowerRateCannotHold) {
  auto tone = [](double hz, int rate, int n) {
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      s[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    return s;
  };
  const auto low = Engine::Resample(tone(500, 48000, 48000), 48000, 8000);
  ASSERT_EQ(low.size(), 8000u);
  // Leaves out 200 samples at each end, where the filter has no full input around it. A unit sine
  // that passes unchanged has an RMS of 1 / sqrt(2).
  EXPECT_NEAR(Rms(std::span(low).subspan(200, 7600)), 1 / std::sqrt(2.0), 0.01);
  // 6 kHz is above 8 kHz's Nyquist: it must not fold back as 2 kHz.
  const auto folded = Engine::Resample(tone(6000, 48000, 48000), 48000, 8000);
  EXPECT_LT(Rms(std::span(folded).subspan(200, 7600)), 0.02);
  const auto up = Engine::Resample(tone(300, 8000, 8000), 8000, 44100);
  EXPECT_EQ(up.size(), 44100u);
  // Skips 1000 samples at the start and 44100 - 43000 = 1100 at the end, for the same reason as
  // above.
  EXPECT_NEAR(Rms(std::span(up).subspan(1000, 42000)), 1 / std::sqrt(2.0), 0.01);
  EXPECT_TRUE(Engine::Resample({}, 8000, 16000).empty());
}

}  // namespace

TEST_F(AudioSystemTest, AFixedStepPlayerMixesAndRecordsOnGameTimeWhateverTheWallClockDoes) {
  Boot("tone:310");
  // From here on, mixing and recording take their time from the deltas given to Step and not from
  // the clock.
  player->SetFixedStep(true);
  clock.AdvanceMilliseconds(700);  // wall time before and between frames does not count
  player->Step(1.0f / 30);
  // The warm-up frame has already been mixed; subtracting it leaves just the 45 frames of the
  // loop.
  const int64_t mixedBefore = player->audio().dspFrames();
  auto clip = Engine::Microphone::Start("", false, 5, 8000);
  ASSERT_TRUE(clip);
  for (int i = 0; i < 45; ++i) {
    // The 23 even rounds add 9.2 s of wall time while game time moves 1.5 s, so following the
    // wrong clock would miss the counts below by far.
    clock.AdvanceMilliseconds(i % 2 ? 0 : 400);  // slow and instant frames alike
    player->Step(1.0f / 30);
  }
  // 45 frames at 30 fps: 1.5 s of samples (within a sample of the deltas' float sum).
  EXPECT_NEAR(Engine::Microphone::GetPosition(""), 12000, 1);
  // 1.5 s * 48000 = 72000 device frames, matching the 12000 samples recorded at 8000 Hz.
  EXPECT_NEAR(static_cast<double>(player->audio().dspFrames() - mixedBefore), 72000, 1);
  // One warm-up frame plus 45 in the loop: even the real-time reading follows game time in this
  // mode.
  EXPECT_NEAR(Engine::Time::realtimeSinceStartup(), 46.0 / 30, 1e-5);
  std::vector<float> got(100);
  clip->GetData(got, 11900);
  // 100 samples at 8 kHz hold 3.875 periods of 310 Hz. The RMS of a partial period is a little
  // off, hence the wider margin.
  EXPECT_NEAR(Rms(got), 0.5 / std::sqrt(2.0), 0.05);  // the tone, not silence, up to the end
}
