// Voice codecs and the mixer. Prints "summary:" lines with ratios against baselines
// measured in the same run:
//  - AMR-NB encoding and decoding of 60 s of speech (espeak-ng, at 8 kHz) through the
//    encoder and decoder tasks, against a plain loop over the same library's calls
//    (the least any caller can do with it), and decoding against ffmpeg's own decoder;
//  - MP3 encoding of the same speech at 16 kHz (128 kbit/s, quality 5, mono) through the
//    encoder task, against the `lame` command line on the same PCM;
//  - the mixer's cost per source per output frame with 32 looping 8 kHz voice clips into
//    48 kHz stereo, against adding 32 already resampled buffers.
// Each figure is the best of several runs (wall time), ours and the baseline's taken
// alternately.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/AmrDecodeTask.h"
#include "audio/AmrEncodeTask.h"
#include "audio/AmrnbDLL.h"
#include "audio/Mp3EncodeTask.h"
#include "audio/SampleConvert.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Resampler.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"

namespace {

using QuonCore::Audio::AmrnbDLL;

double BestSeconds(int runs, const std::function<void()>& body) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Best of `runs` for each of two bodies, run alternately so both see the same load.
std::pair<double, double> BestPair(int runs, const std::function<void()>& a, const std::function<void()>& b) {
  double bestA = 1e30, bestB = 1e30;
  for (int i = 0; i < runs; ++i) {
    bestA = std::min(bestA, BestSeconds(1, a));
    bestB = std::min(bestB, BestSeconds(1, b));
  }
  return {bestA, bestB};
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WritePcm16(const std::string& path, const std::vector<float>& samples) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) pcm[i] = QuonCore::Audio::FloatToPcm16(samples[i]);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
}

// 60 s of speech at `rate`: espeak-ng's voice, repeated.
std::vector<float> Speech(const std::string& dir, int rate) {
  const std::string wav = dir + "/speech.wav";
  if (!Shell("espeak-ng -w '" + wav +
             "' 'Voice messages are recorded on the phone, encoded on a worker thread and played back by the "
             "other players of the game. This sentence is long enough to repeat into a whole minute of speech.'")) {
    return {};
  }
  const auto parsed = Engine::ReadWav(ReadAll(wav));
  if (!parsed || parsed->channels != 1) return {};
  const auto once = Engine::Resample(parsed->samples, parsed->sampleRate, rate);
  std::vector<float> out;
  while (out.size() < static_cast<size_t>(60 * rate)) out.insert(out.end(), once.begin(), once.end());
  out.resize(static_cast<size_t>(60 * rate));
  return out;
}

void Ratio(const char* label, double ours, double baseline) {
  std::printf("summary: %s: %.1f ms vs %.1f ms, speed ratio %.3g\n", label, ours * 1e3, baseline * 1e3,
              baseline / ours);
}

void Codecs(const std::string& dir) {
  const auto speech8k = Speech(dir, 8000);
  if (speech8k.empty()) {
    std::printf("summary: voice codecs: not measured (espeak-ng missing)\n");
    return;
  }
  auto encoder = QuonCore::Audio::AmrEncodeTask::Get("", nullptr, 8000, nullptr);
  std::vector<uint8_t> amr;
  // Baseline: the library's calls in a plain loop over ready 16-bit samples.
  std::vector<int16_t> pcm(speech8k.size());
  std::transform(speech8k.begin(), speech8k.end(), pcm.begin(), QuonCore::Audio::FloatToPcm16);
  std::vector<uint8_t> plain;
  const auto [ourEncode, plainEncode] = BestPair(
      7, [&] { amr = encoder->Encode(speech8k); },
      [&] {
        plain.assign(AmrnbDLL::Header.begin(), AmrnbDLL::Header.end());
        void* s = AmrnbDLL::Encoder_Interface_init(0);
        uint8_t out[64];
        for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
          const int n = AmrnbDLL::Encoder_Interface_Encode(s, AmrnbDLL::Mode::MR122, pcm.data() + i, out, 0);
          plain.insert(plain.end(), out, out + n);
        }
        AmrnbDLL::Encoder_Interface_exit(s);
      });
  std::printf("AMR encode of 60 s: %zu bytes (plain loop %zu bytes)\n", amr.size(), plain.size());
  Ratio("AMR encode 60 s speech, task vs plain library loop", ourEncode, plainEncode);

  auto decoder = QuonCore::Audio::AmrDecodeTask::Get("", nullptr);
  int32_t samples = decoder->Decode(amr);
  std::vector<int16_t> decoded(static_cast<size_t>(samples));
  const auto [ourDecode, plainDecode] = BestPair(
      7, [&] { samples = decoder->Decode(amr); },
      [&] {
        void* s = AmrnbDLL::Decoder_Interface_init();
        size_t pos = 6, out = 0;
        uint8_t frame[64] = {};
        while (pos < amr.size()) {
          const size_t size = static_cast<size_t>(QuonCore::Audio::AmrDecodeTask::sizes[(amr[pos] >> 3) & 15]);
          if (pos + size >= amr.size()) break;
          std::memcpy(frame, amr.data() + pos, size + 1);
          AmrnbDLL::Decoder_Interface_Decode(s, frame, decoded.data() + out, 0);
          out += 160;
          pos += size + 1;
        }
        AmrnbDLL::Decoder_Interface_exit(s);
      });
  std::printf("AMR decode of 60 s: %d samples\n", samples);
  Ratio("AMR decode 60 s speech, task vs plain library loop", ourDecode, plainDecode);
  const std::string amrPath = dir + "/speech.amr";
  std::ofstream(amrPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(amr.data()), static_cast<std::streamsize>(amr.size()));
  if (Shell("command -v ffmpeg")) {
    // ffmpeg's whole run, process start included (a few ms of it), decoding to memory.
    const auto [ours, ffmpeg] = BestPair(
        5, [&] { samples = decoder->Decode(amr); },
        [&] { Shell("ffmpeg -v error -threads 1 -i '" + amrPath + "' -f s16le -y /dev/null"); });
    Ratio("AMR decode 60 s speech, task vs ffmpeg's own decoder (whole process)", ours, ffmpeg);
  } else {
    std::printf("summary: AMR decode vs ffmpeg: not measured (ffmpeg missing)\n");
  }

  const auto speech16k = Speech(dir, 16000);
  auto mp3 = QuonCore::Audio::Mp3EncodeTask::Get("", nullptr, 16000, nullptr);
  const int32_t bytes = mp3->Encode(speech16k, 16000, 128, 5);
  std::printf("MP3 encode of 60 s at 16 kHz: %d bytes\n", bytes);
  if (Shell("command -v lame")) {
    const std::string raw = dir + "/speech16k.raw";
    WritePcm16(raw, speech16k);
    const auto [ourMp3, lame] = BestPair(
        5, [&] { mp3->Encode(speech16k, 16000, 128, 5); },
        [&] {
          Shell("lame --quiet -r -s 16 --bitwidth 16 --signed --little-endian -m m -b 128 -q 5 '" + raw + "' '" + dir +
                "/lame.mp3'");
        });
    Ratio("MP3 encode 60 s speech, task vs lame command line", ourMp3, lame);
  } else {
    std::printf("summary: MP3 encode vs lame: not measured (lame missing)\n");
  }
}

void Mixer() {
  Engine::PlayerConfig config;
  Engine::Player player(config);
  constexpr int kSources = 32, kFrames = 48000 * 10;
  auto object = Engine::GameObject::Create("speakers");
  object->AddComponent<Engine::AudioListener>();
  std::vector<std::shared_ptr<Engine::AudioSource>> sources;
  for (int s = 0; s < kSources; ++s) {
    auto clip = Engine::AudioClip::Create("voice", 8000 + s * 37, 1, 8000);
    std::vector<float> data(static_cast<size_t>(clip->samples()));
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = 0.02f * static_cast<float>(std::sin(0.01 * static_cast<double>(i * (s + 1))));
    clip->SetData(data, 0);
    auto source = object->AddComponent<Engine::AudioSource>();
    source->set_clip(clip);
    source->set_loop(true);
    source->Play();
    sources.push_back(source);
  }
  Engine::AudioSystem& audio = player.audio();
  std::vector<float> block(static_cast<size_t>(Engine::AudioSystem::kBlockFrames * audio.channels()));
  // Baseline: the same number of additions from buffers already at the output rate.
  std::vector<std::vector<float>> ready(kSources, std::vector<float>(block.size(), 0.01f));
  const auto [ours, plain] = BestPair(
      5,
      [&] {
        for (int f = 0; f < kFrames; f += Engine::AudioSystem::kBlockFrames)
          audio.Render(block.data(), Engine::AudioSystem::kBlockFrames);
      },
      [&] {
        for (int f = 0; f < kFrames; f += Engine::AudioSystem::kBlockFrames) {
          std::fill(block.begin(), block.end(), 0.0f);
          for (const auto& r : ready)
            for (size_t i = 0; i < block.size(); ++i) block[i] += r[i];
        }
      });
  const double perSourceFrameNs = ours * 1e9 / (static_cast<double>(kSources) * kFrames);
  std::printf("mixer: %d sources, %d frames of 48 kHz stereo in %.1f ms (%.1f%% of real time)\n", kSources, kFrames,
              ours * 1e3, ours / (kFrames / 48000.0) * 100);
  std::printf(
      "summary: mixer at 32 sources: %.2f ns per source per frame vs %.2f ns adding ready buffers, ratio %.3g\n",
      perSourceFrameNs, plain * 1e9 / (static_cast<double>(kSources) * kFrames), plain / ours);
  std::fflush(stdout);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/quon-voice-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) return 1;
  Codecs(dir);
  Mixer();
  Shell(std::string("rm -rf '") + dir + "'");
  return 0;
}
