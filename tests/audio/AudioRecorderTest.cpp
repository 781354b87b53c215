/*
 * Checks the voice recorder from microphone to saved file, along with the helpers it depends on:
 * silence detection, sample conversion and the AMR encoder. A manual clock decides how many
 * samples a recording holds, so sizes can be compared exactly as seconds × rate. EndRecord
 * publishes the finished data, and SaveRecord then encodes it on a worker and answers through a
 * callback in a later frame. Saved files are read back and told apart by their first bytes, since
 * their names carry no extension.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "AudioFixture.h"
#include "audio/AmrDecodeTask.h"
#include "audio/AmrEncodeTask.h"
#include "audio/AudioMgr.h"
#include "audio/AudioRecorder.h"
#include "audio/SampleConvert.h"

namespace {

using QuonCore::Audio::AudioMgr;
using QuonCore::Audio::AudioOperError;
using QuonCore::Audio::AudioRecorder;
namespace fs = std::filesystem;

// What one save callback received. Saves may finish in any order, so an index into a list of these
// says nothing about the format.
struct Saved {
  std::string path;
  bool ok = false;
};

// Has no SetUp: the tests call Boot themselves because each chooses its own microphone signal.
struct AudioRecorderTest : QuonTest::AudioFixture {
  AudioRecorder& Recorder() { return AudioMgr::GetRecorder(); }
  // Records `seconds` of real time.
  AudioOperError Record(double seconds, int32_t rate = 8000) {
    // EXPECT rather than ASSERT, because gtest's ASSERT returns without a value and cannot be used
    // in a function that returns one. The clip is 10 s long, so longer recordings would be cut.
    EXPECT_EQ(Recorder().StartRecord(10, rate), AudioOperError::None);
    Frame(seconds);
    return Recorder().EndRecord();
  }
};

TEST_F(AudioRecorderTest, RecordsTheMicrophoneForTheElapsedTimeAndReportsItsPeak) {
  Boot("tone:300");
  EXPECT_EQ(Recorder().EndRecord(), AudioOperError::IsNotRecording);
  EXPECT_TRUE(fs::is_directory(dir / "data/Audio/Record/"));
  EXPECT_EQ(AudioRecorder::SAVE_ABSOLUTE_PATH(), dir / "data/Audio/Record/");
  EXPECT_EQ(Recorder().GetRecordVolumn(1024), 0.0f);
  ASSERT_EQ(Recorder().StartRecord(3, 8000), AudioOperError::None);
  EXPECT_EQ(Recorder().StartRecord(3, 8000), AudioOperError::IsRecording);
  // 300 samples in, a window of 1024 reads only those 300 (a 300 Hz tone peaks within
  // them); a window of 10 sees only the last ten, all near the same phase.
  clock.AdvanceMilliseconds(37.5);
  // Only the clock has moved and no frame has run, so the level follows the clock directly.
  EXPECT_NEAR(Recorder().GetRecordVolumn(1024), 0.5f, 0.01f);
  const auto tone = [](int i) { return 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 300 * i / 8000.0)); };
  float peak = 0;
  // Samples 290 to 299 climb to about 0.486 at the last one, short of the full 0.5, so the tight
  // tolerance shows that the small window was respected.
  for (int i = 290; i < 300; ++i) peak = std::max(peak, tone(i));
  EXPECT_NEAR(Recorder().GetRecordVolumn(10), peak, 1e-5f);
  // Brings the total to exactly 2 s, counting the 37.5 ms already elapsed.
  Frame(2.0 - 0.0375);
  ASSERT_EQ(Recorder().EndRecord(), AudioOperError::None);
  ASSERT_TRUE(Recorder().recordData());
  EXPECT_EQ(Recorder().recordData()->size(), 16000u);  // 2 s × 8000, within the 3 s clip
  EXPECT_FALSE(Recorder().isRecording());
  // A recording longer than its clip keeps the clip.
  ASSERT_EQ(Recorder().StartRecord(1, 16000), AudioOperError::None);
  // 2.5 s at 16000 Hz would be 40000 samples, but the 1 s clip holds 16000.
  Frame(2.5);
  EXPECT_EQ(Recorder().EndRecord(), AudioOperError::None);
  EXPECT_EQ(Recorder().recordData()->size(), 16000u);
  EXPECT_EQ(Recorder().sampleRate(), 16000);
}

TEST_F(AudioRecorderTest, TooShortKeepsThePreviousRecordingAndSilenceIsZeroVoice) {
  Boot("tone:300");
  ASSERT_EQ(Record(1.5), AudioOperError::None);
  const auto previous = Recorder().recordData();
  // 0.99 s is just under the minimum length; the earlier data must survive the failed attempt.
  EXPECT_EQ(Record(0.99), AudioOperError::RecordTooShort);
  EXPECT_EQ(Recorder().recordData(), previous);

  // Swaps the signal on the running player. The recording is long enough, so the error can only
  // come from its content.
  player->audio().SetMicrophone(Engine::MicrophoneSignal::Silence());
  EXPECT_EQ(Record(1.2), AudioOperError::ZeroVoice);
  ASSERT_TRUE(Recorder().recordData());  // kept: it can still be saved
  EXPECT_EQ(Recorder().recordData()->size(), 9600u);
}

TEST_F(AudioRecorderTest, RefusesLengthsAndRatesItCannotHold) {
  Boot("tone:300");
  const struct {
    // 3 s at 768001 Hz is far fewer samples than the accepted hour at 8000 Hz, so the rate has a
    // bound of its own. An hour at 48000 Hz fails where 8000 Hz passes, so length and rate are
    // also limited together. The last pair would overflow a 32-bit product.
    int32_t seconds, rate;
  } refused[] = {
      {3600, 768000}, {3600, 48000}, {0, 8000},
      {-1, 8000},     {3, 0},        {3, -8000},
      {3601, 8000},   {3, 768001},   {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}};
  for (const auto& c : refused) {
    // A refusal is reported as IsNotRecording, and the recorder stays closed so the next case
    // starts from the same state.
    EXPECT_EQ(Recorder().StartRecord(c.seconds, c.rate), AudioOperError::IsNotRecording) << c.seconds << " " << c.rate;
    EXPECT_FALSE(Recorder().isRecording());
  }
  // An hour of voice at the AMR rate still fits.
  EXPECT_EQ(Recorder().StartRecord(3600, 8000), AudioOperError::None);
}

TEST_F(AudioRecorderTest, WithoutAMicrophone) {
  Boot("none");
  EXPECT_EQ(Recorder().StartRecord(3, 8000), AudioOperError::NoMicrophone);
  EXPECT_EQ(Recorder().EndRecord(), AudioOperError::IsNotRecording);
}

TEST(AudioRecorderZeroVoice, OnlyEveryHundredthSampleAndOnlyPositiveExcursionsCount) {
  std::vector<float> loudBetween(1000, 0.9f);
  // Indexes 0, 100, ... 900 are the ones looked at. A value of 0.001 there still counts as
  // silence, while the 0.0011 at index 700 below counts as voice.
  for (size_t i = 0; i < loudBetween.size(); i += 100) loudBetween[i] = 0.001f;
  // No absolute value is taken, so even a loud signal that stays below zero is treated as silence.
  std::vector<float> negative(1000, -0.9f);
  std::vector<float> oneSpike(1000, 0.0f);
  oneSpike[700] = 0.0011f;
  EXPECT_TRUE(AudioRecorder::IsZeroVoice(loudBetween));
  EXPECT_TRUE(AudioRecorder::IsZeroVoice(negative));
  EXPECT_FALSE(AudioRecorder::IsZeroVoice(oneSpike));
  EXPECT_TRUE(AudioRecorder::IsZeroVoice({}));
}

TEST(AudioSampleConvert, TruncatesTowardZeroAndClampsTheEnds) {
  // The scale is 32768: 0.5 gives 16384, and 0.00004 gives 1.31, cut to 1. At 1.0 the product is
  // one too large for int16_t and is clamped. NaN needs its own answer because converting it to an
  // integer is undefined in C++.
  const struct {
    float in;
    int16_t out;
  } cases[] = {{1.0f, 32767},
               {-1.0f, -32768},
               {0.5f, 16384},
               {-0.5f, -16384},
               {0.99999f, 32767},
               {-0.00002f, 0},
               {0.00004f, 1},
               {2.0f, 32767},
               {-3.0f, -32768},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 32767}};
  for (const auto& c : cases) EXPECT_EQ(QuonCore::Audio::FloatToPcm16(c.in), c.out) << c.in;
}

TEST(AmrEncodeTaskFormat, WholeBlocksOnlyOneFrameOfThirtyTwoBytesEach) {
  auto task = QuonCore::Audio::AmrEncodeTask::Get("", nullptr, 8000, nullptr);
  // 1000 = 6 × 160 + 40; the last 40 samples do not fill a block and are dropped, leaving 6 + 6 ×
  // 32 = 198 bytes.
  std::vector<float> samples(1000, 0.25f);
  const auto file = task->Encode(samples);
  ASSERT_EQ(file.size(), 198u);  // 6 frames (960 samples) + the header
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "#!AMR\n");
  // Steps of 32 land on the header byte of each frame, whose type is in bits 3 to 6.
  for (size_t f = 6; f < file.size(); f += 32) EXPECT_EQ((file[f] >> 3) & 15, 7) << "frame type MR122";
}

TEST_F(AudioRecorderTest, SavesInBothFormatsUnderDistinctNamesEvenWithinOneSecond) {
  Boot("tone:300");
  std::vector<Saved> saved;
  auto collect = [&saved](const std::string& path, bool ok) { saved.push_back({path, ok}); };
  EXPECT_EQ(Recorder().SaveRecord(AudioRecorder::SAVE_AMR, collect), AudioOperError::AudioNoData);
  ASSERT_EQ(Recorder().StartRecord(5, 8000), AudioOperError::None);
  // An open recording is not yet data: only EndRecord makes it available for saving.
  EXPECT_EQ(Recorder().SaveRecord(AudioRecorder::SAVE_AMR, collect), AudioOperError::AudioNoData);
  Frame(2.0);
  ASSERT_EQ(Recorder().EndRecord(), AudioOperError::None);
  EXPECT_EQ(Recorder().SaveRecord(3, collect), AudioOperError::ArgumentError);
  // Two saves of each format are queued back to back, so a name made from the time in seconds
  // alone could collide.
  for (int32_t format : {1, 2, 1, 2}) EXPECT_EQ(Recorder().SaveRecord(format, collect), AudioOperError::None);
  ASSERT_TRUE(FramesUntil([&] { return saved.size() == 4; }));
  // One more frame gives a surplus callback the chance to appear before the count is checked
  // again.
  Frame();
  EXPECT_EQ(saved.size(), 4u);  // no callback for the refused saves
  std::set<std::string> paths;
  for (const auto& s : saved) {
    EXPECT_TRUE(s.ok) << s.path;
    EXPECT_EQ(s.path.rfind(AudioRecorder::SAVE_ABSOLUTE_PATH(), 0), 0u);
    paths.insert(s.path);
  }
  EXPECT_EQ(paths.size(), 4u);
  // "yyyy_MM_d_HH_mm_ss": six fields, the day without a leading zero, no extension.
  const std::string name = fs::path(saved[0].path).filename().string();
  int y, mo, d, h, mi, s;
  ASSERT_EQ(std::sscanf(name.c_str(), "%4d_%2d_%d_%2d_%2d_%2d", &y, &mo, &d, &h, &mi, &s), 6) << name;
  EXPECT_EQ(name.find('.'), std::string::npos);
  // The day begins at index 8, after the four-digit year, the two-digit month and their two
  // underscores.
  const std::string day = name.substr(8, name.find('_', 8) - 8);
  EXPECT_NE(day[0], '0') << "the day has no leading zero: " << name;

  for (const auto& sv : saved) {
    const auto bytes = QuonTest::ReadAll(sv.path);
    if (std::string(bytes.begin(), bytes.begin() + std::min<size_t>(6, bytes.size())) == "#!AMR\n") {
      // 2 s are 16000 samples, or 100 frames of 32 bytes after the 6-byte magic.
      EXPECT_EQ(bytes.size(), 6u + 100 * 32);
      auto decoder = QuonCore::Audio::AmrDecodeTask::Get(sv.path, nullptr);
      EXPECT_EQ(decoder->Decode(bytes), 16000);
    } else {
      ASSERT_GT(bytes.size(), 4000u);  // 2 s at 128 kbit/s is about 32 kB
      EXPECT_EQ(bytes[0], 0xFF) << "an MPEG frame sync first";
    }
  }
}

// The tone's frequency, from the zero crossings of the samples at `rate`.
double ToneFrequency(std::span<const float> samples, int32_t rate) {
  int crossings = 0;
  // A period has two sign changes, so 3 s of a 1000 Hz tone give about 6000 crossings: 6000 / 2 /
  // 3 = 1000.
  for (size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  return crossings / 2.0 / (static_cast<double>(samples.size()) / rate);
}

TEST_F(AudioRecorderTest, SavesTheLastFinishedRecordingAtItsPitchWhileANewOneIsOpen) {
  Boot("tone:1000");
  ASSERT_EQ(Record(3.0, 16000), AudioOperError::None);
  // A new recording at another rate does not change what, or at which rate, is saved.
  ASSERT_EQ(Recorder().StartRecord(5, 8000), AudioOperError::None);
  std::vector<Saved> saved;
  auto collect = [&saved](const std::string& path, bool ok) { saved.push_back({path, ok}); };
  for (int32_t format : {AudioRecorder::SAVE_AMR, AudioRecorder::SAVE_MP3}) {
    ASSERT_EQ(Recorder().SaveRecord(format, collect), AudioOperError::None);
  }
  ASSERT_TRUE(FramesUntil([&] { return saved.size() == 2; }));
  ASSERT_TRUE(saved[0].ok && saved[1].ok);
  EXPECT_TRUE(Recorder().isRecording());
  // The two saves finish in either order.
  auto bytes = QuonTest::ReadAll(saved[0].path);
  if (bytes.size() < 6 || std::string(bytes.begin(), bytes.begin() + 6) != "#!AMR\n") {
    bytes = QuonTest::ReadAll(saved[1].path);
  }
  auto decoder = QuonCore::Audio::AmrDecodeTask::Get("", nullptr);
  // Encoded without resampling, the 48000 samples recorded at 16000 Hz would decode to twice this
  // count, with the tone at 500 Hz.
  const int32_t n = decoder->Decode(bytes);
  EXPECT_EQ(n, 24000);  // 3 s at 8000 Hz, not 6 s
  ASSERT_GT(n, 0);
  EXPECT_NEAR(ToneFrequency(std::span<const float>(decoder->samples().data(), static_cast<size_t>(n)), 8000), 1000, 50);
}

TEST_F(AudioRecorderTest, AnUnwritableFolderAnswersFalseWithThePath) {
  Boot("tone:300");
  ASSERT_EQ(Record(1.5), AudioOperError::None);
  fs::remove_all(dir / "data/Audio/Record");
  // With a plain file in its place, the folder can be neither used nor created again, so both
  // encoders fail when they write.
  QuonTest::WriteFile(dir / "data/Audio/Record", "a file where the folder was");
  std::vector<Saved> saved;
  for (int32_t format : {1, 2}) {
    Recorder().SaveRecord(format, [&saved](const std::string& path, bool ok) { saved.push_back({path, ok}); });
  }
  ASSERT_TRUE(FramesUntil([&] { return saved.size() == 2; }));
  for (const auto& s : saved) {
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.path.empty());
  }
}

}  // namespace
