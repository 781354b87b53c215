/*
 * Feeds the AMR decoder in-memory files and checks what comes back. The inputs are either frames
 * built by hand from the decoder's own size table or a tone run through AmrEncodeTask and then
 * damaged. The first test compares only the sample count returned by Decode, 160 per complete
 * frame. The second also looks at the decoded samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/AmrDecodeTask.h"
#include "audio/AmrEncodeTask.h"

namespace {

using QuonCore::Audio::AmrDecodeTask;
using Bytes = std::vector<uint8_t>;

Bytes Magic() { return {'#', '!', 'A', 'M', 'R', '\n'}; }

// A frame of `type` with its payload from the table (zero bytes).
void AppendFrame(Bytes& file, int type) {
  // The frame type sits in bits 3 to 6 and 0x04 is the quality bit, so type 7 gives 0x3C.
  file.push_back(static_cast<uint8_t>(type << 3 | 0x04));
  file.insert(file.end(), static_cast<size_t>(AmrDecodeTask::sizes[static_cast<size_t>(type)]), uint8_t{0});
}

Bytes Tone(int frames) {
  std::vector<float> samples(static_cast<size_t>(frames) * 160);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 300 * static_cast<double>(i) / 8000));
  return QuonCore::Audio::AmrEncodeTask::Get("", nullptr, 8000, nullptr)->Encode(samples);
}

TEST(AmrDecodeTaskTest, CountsWholeFramesOfEveryTypeAndNeverReadsPastTheData) {
  Bytes everyType = Magic();
  for (int type = 0; type < 16; ++type) AppendFrame(everyType, type);
  Bytes truncated = Tone(5);
  // Five frames make 6 + 5 × 32 = 166 bytes; with 165 left, only four frames are complete.
  truncated.resize(truncated.size() - 1);  // the last frame loses its final byte
  Bytes headerOnlyLast = Tone(3);
  headerOnlyLast.push_back(7 << 3);  // an MR122 header byte without its 31 payload bytes
  Bytes badMagic = Tone(3);
  // Length and frames stay intact, so only the check of the magic can bring the count to 0.
  badMagic[1] = '?';
  const struct {
    const char* name;
    Bytes file;
    int32_t samples;
  } cases[] = {
      {"magic only", Magic(), 0},
      {"empty", {}, 0},
      {"short magic", {'#', '!', 'A', 'M'}, 0},
      {"bad magic", badMagic, 0},
      {"every frame type, 9 to 15 without payload", everyType, 16 * 160},
      {"truncated last frame", truncated, 4 * 160},
      {"header byte only at the end", headerOnlyLast, 3 * 160},
      {"whole tone", Tone(50), 50 * 160},
  };
  for (const auto& c : cases) {
    auto task = AmrDecodeTask::Get("", nullptr);
    // An exact-size copy: the sanitizer catches any read past it.
    const auto heap = std::make_unique<uint8_t[]>(std::max<size_t>(c.file.size(), 1));
    std::copy(c.file.begin(), c.file.end(), heap.get());
    EXPECT_EQ(task->Decode(std::span(heap.get(), c.file.size())), c.samples) << c.name;
  }
}

TEST(AmrDecodeTaskTest, DecodedToneFollowsTheEncodedOne) {
  auto task = AmrDecodeTask::Get("", nullptr);
  ASSERT_EQ(task->Decode(Tone(100)), 16000);
  double energy = 0;
  // The middle 8000 samples skip the codec's start and end and hold 300 whole periods, so the RMS
  // should be 0.3/√2, about 0.212.
  for (int i = 4000; i < 12000; ++i)
    energy += task->samples()[static_cast<size_t>(i)] * task->samples()[static_cast<size_t>(i)];
  EXPECT_NEAR(std::sqrt(energy / 8000), 0.3 / std::sqrt(2.0), 0.05);  // the tone's level survives
}

}  // namespace
