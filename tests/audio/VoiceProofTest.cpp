// Recordings checked with independent tools: ffmpeg decodes what we wrote and encodes
// what we play; espeak-ng speaks into the microphone. Skipped when a tool is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AudioFixture.h"
#include "audio/AmrnbDLL.h"
#include "audio/AudioMgr.h"

namespace {

using QuonCore::Audio::AudioMgr;
using QuonCore::Audio::AudioOperError;
using QuonCore::Audio::AudioPlayResult;
using QuonCore::Audio::AudioRecorder;

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOL(name) \
  if (!HaveTool(name)) GTEST_SKIP() << name " is not installed (scripts/bootstrap.sh installs it)"

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The file decoded by ffmpeg to mono floats at `rate`.
std::vector<float> FfmpegDecode(const std::string& path, int rate) {
  const std::string raw = path + ".f32";
  if (!Shell("ffmpeg -v error -y -i '" + path + "' -f f32le -ac 1 -ar " + std::to_string(rate) + " '" + raw + "'"))
    return {};
  const auto bytes = QuonTest::ReadAll(raw);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

// The highest normalised correlation of `decoded` against `input` over lags of up to
// `maxLag` samples either way (codecs delay their output), over the input's middle.
double BestCorrelation(const std::vector<float>& input, const std::vector<float>& decoded, int maxLag) {
  const auto n = static_cast<int>(input.size());
  const int from = n / 10, to = n - n / 10;
  double best = -1;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = from; i < to; ++i) {
      const int j = i + lag;
      if (j < 0 || j >= static_cast<int>(decoded.size())) continue;
      xy += static_cast<double>(input[static_cast<size_t>(i)]) * decoded[static_cast<size_t>(j)];
      xx += static_cast<double>(input[static_cast<size_t>(i)]) * input[static_cast<size_t>(i)];
      yy += static_cast<double>(decoded[static_cast<size_t>(j)]) * decoded[static_cast<size_t>(j)];
    }
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

struct VoiceProofTest : QuonTest::AudioFixture {
  struct Files {
    std::vector<float> input;
    std::string amr, mp3;
  };
  // Records `seconds` from the microphone and saves both formats.
  Files RecordAndSave(double seconds, int rate) {
    Files files;
    AudioRecorder& recorder = AudioMgr::GetRecorder();
    EXPECT_EQ(recorder.StartRecord(10, rate), AudioOperError::None);
    Frame(seconds);
    EXPECT_NE(recorder.EndRecord(), AudioOperError::RecordTooShort);
    files.input = *recorder.recordData();
    int pending = 2;
    recorder.SaveRecord(AudioRecorder::SAVE_AMR, [&](const std::string& p, bool ok) {
      EXPECT_TRUE(ok);
      files.amr = p;
      --pending;
    });
    recorder.SaveRecord(AudioRecorder::SAVE_MP3, [&](const std::string& p, bool ok) {
      EXPECT_TRUE(ok);
      files.mp3 = p;
      --pending;
    });
    EXPECT_TRUE(FramesUntil([&] { return pending == 0; }));
    return files;
  }
  void CheckBothFormats(const Files& files, int rate, double amrThreshold, double mp3Threshold) {
    const auto amr = FfmpegDecode(files.amr, rate);
    const auto mp3 = FfmpegDecode(files.mp3, rate);
    const auto n = static_cast<double>(files.input.size());
    // AMR keeps whole 160-sample blocks; MP3 (8 kHz is MPEG 2.5) has 576-sample frames.
    EXPECT_NEAR(static_cast<double>(amr.size()), std::floor(n / 160) * 160, 160) << files.amr;
    EXPECT_NEAR(static_cast<double>(mp3.size()), n, 576) << files.mp3;
    const double amrCorrelation = BestCorrelation(files.input, amr, 400);
    const double mp3Correlation = BestCorrelation(files.input, mp3, 1200);
    EXPECT_GE(amrCorrelation, amrThreshold);
    EXPECT_GE(mp3Correlation, mp3Threshold);
    std::printf("correlation with the input: AMR %.3f, MP3 %.3f\n", amrCorrelation, mp3Correlation);
  }
};

TEST_F(VoiceProofTest, AToneDecodesWithAnIndependentDecoderToItsLengthAndShape) {
  REQUIRE_TOOL("ffmpeg");
  Boot("tone:300");
  const Files files = RecordAndSave(3.0, 8000);
  ASSERT_EQ(files.input.size(), 24000u);
  CheckBothFormats(files, 8000, 0.95, 0.98);
}

TEST_F(VoiceProofTest, SpeechDecodesWithAnIndependentDecoderToItsLengthAndShape) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("espeak-ng");
  ASSERT_TRUE(Shell("espeak-ng -w '" + (dir / "speech.wav") +
                    "' 'The quick brown fox jumps over the lazy dog, then records a voice message.'"));
  Boot("wav:" + (dir / "speech.wav"));
  const Files files = RecordAndSave(3.0, 8000);
  CheckBothFormats(files, 8000, 0.8, 0.98);
}

// Plays `path` through a pooled player: its length must be ffmpeg's, the End must come
// when that time is up, and what we decoded must match what ffmpeg's own decoder makes
// of the file.
void PlayAgainstFfmpeg(QuonTest::AudioFixture& f, const std::string& path, double seconds) {
  auto player = AudioMgr::CreatePlayer();
  std::vector<AudioPlayResult> results;
  player->Play(path, false,
               QuonCore::Audio::AudioPlayCallback([&results](AudioPlayResult r) { results.push_back(r); }));
  ASSERT_TRUE(f.FramesUntil([&] { return !results.empty(); }));
  ASSERT_EQ(results.front(), AudioPlayResult::Start);
  const auto reference = FfmpegDecode(path, 8000);
  EXPECT_NEAR(player->GetAudioLength(), seconds, 0.02);
  EXPECT_NEAR(player->GetAudioLength(), static_cast<double>(reference.size()) / 8000, 0.02);
  std::vector<float> ours(static_cast<size_t>(player->audioSource()->clip()->samples()));
  player->audioSource()->clip()->GetData(ours, 0);
  EXPECT_GE(BestCorrelation(reference, ours, 200), 0.99);
  f.Frame(seconds - 0.05);
  EXPECT_EQ(results.size(), 1u);
  f.Frame(0.06);
  EXPECT_EQ(results.back(), AudioPlayResult::End);
}

TEST_F(VoiceProofTest, AnAmrFileFromAnIndependentEncoderPlaysForItsLength) {
  REQUIRE_TOOL("ffmpeg");
  if (!Shell("ffmpeg -hide_banner -encoders | grep -q libopencore_amrnb")) {
    GTEST_SKIP() << "this ffmpeg has no AMR-NB encoder; the file of every mode below stands in for it";
  }
  Boot("");
  const std::string path = dir / "ffmpeg.amr";
  ASSERT_TRUE(
      Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=300:duration=2 -ar 8000 -ac 1 -c:a libopencore_amrnb "
            "-b:a 12.2k '" +
            path + "'"));
  PlayAgainstFfmpeg(*this, path, 2.0);
}

// A file whose frames cycle through all eight speech modes (each frame size of the
// table), decoded by ffmpeg's own AMR decoder and by ours.
TEST_F(VoiceProofTest, AFileOfEveryModePlaysAsFfmpegDecodesIt) {
  REQUIRE_TOOL("ffmpeg");
  Boot("");
  using QuonCore::Audio::AmrnbDLL;
  std::vector<uint8_t> file(AmrnbDLL::Header.begin(), AmrnbDLL::Header.end());
  void* state = AmrnbDLL::Encoder_Interface_init(0);
  int16_t pcm[160];
  uint8_t out[64];
  for (int frame = 0; frame < 100; ++frame) {  // 2 s
    for (int i = 0; i < 160; ++i)
      pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 300 * (frame * 160 + i) / 8000.0));
    const int n = AmrnbDLL::Encoder_Interface_Encode(state, static_cast<AmrnbDLL::Mode>(frame % 8), pcm, out, 0);
    ASSERT_GT(n, 0);
    file.insert(file.end(), out, out + n);
  }
  AmrnbDLL::Encoder_Interface_exit(state);
  const std::string path = dir / "modes.amr";
  QuonTest::WriteAll(path, file);
  PlayAgainstFfmpeg(*this, path, 2.0);
}

}  // namespace
