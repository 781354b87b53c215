/*
 * Compares the span blenders with a plain per-pixel integer formula, byte for byte. For each span
 * length the test makes a random opaque frame, lets PixelBlend change one copy and the formula
 * another, and requires both to be equal. Fill is tried with single colours at chosen alphas,
 * Texels with columns picked from a shared texel table, with and without a tint.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/render/PixelBlend.h"

using namespace Engine;

namespace {

// "Over" of one straight-alpha colour onto an opaque pixel, x / 255 rounded to nearest.
void Reference(uint8_t* d, unsigned r, unsigned g, unsigned b, unsigned a) {
  const unsigned s[3] = {r, g, b};
  // Adding 127 before the division rounds to nearest: 50 at alpha 90 over 0 is 4500 / 255 = 17.65,
  // and 4627 / 255 gives 18.
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
  d[3] = 255;
}

unsigned Tint(unsigned x, unsigned y) { return (x * y + 127) / 255; }

}  // namespace

TEST(PixelBlend, SpansMatchThePerPixelFormulaAtEveryLengthAndAlpha) {
  std::mt19937 random(7);
  const auto byte = [&] { return static_cast<uint8_t>(random() & 255); };
  // Texels: clear, opaque and in between, so runs of four take every path.
  std::vector<uint8_t> texels(64 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = byte();
  for (int t = 0; t < 64; ++t) texels[t * 4 + 3] = t < 16 ? 0 : t < 32 ? 255 : texels[t * 4 + 3];
  for (int count = 0; count <= 21; ++count) {  // runs of 8 and 4 and the rest
    // The frame holds one pixel more than the span, so a write just past the end shows up in the
    // comparison.
    std::vector<uint8_t> frame(static_cast<size_t>(count + 1) * 4);
    // Alpha has to start at 255, since the formula stores 255 even where the source alpha is 0.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 4 == 3 ? 255 : byte();
    for (const unsigned alpha : {0u, 1u, 90u, 128u, 254u, 255u}) {
      const uint8_t r = byte(), g = byte(), b = byte();
      auto got = frame, want = frame;
      PixelBlend::Fill(got.data(), count, r, g, b, static_cast<uint8_t>(alpha));
      for (int i = 0; i < count; ++i) Reference(&want[static_cast<size_t>(i) * 4], r, g, b, alpha);
      ASSERT_EQ(got, want) << "fill of " << count << " at alpha " << alpha;  // the pixel after stays
    }
    std::vector<int> columns(static_cast<size_t>(count));
    for (const int run : {0, 16, 32}) {  // clear, opaque or mixed runs of texels
      for (int i = 0; i < count; ++i) columns[static_cast<size_t>(i)] = run + (run == 32 ? byte() % 32 : i % 16);
      for (const bool plain : {true, false}) {
        // A tint of 255 leaves a channel as it is: (x * 255 + 127) / 255 = x.
        const uint8_t tint[4] = {plain ? uint8_t{255} : byte(), plain ? uint8_t{255} : byte(),
                                 plain ? uint8_t{255} : byte(), plain ? uint8_t{255} : byte()};
        auto got = frame, want = frame;
        PixelBlend::Texels(got.data(), count, texels.data(), columns.data(), tint);
        for (int i = 0; i < count; ++i) {
          const uint8_t* s = &texels[static_cast<size_t>(columns[static_cast<size_t>(i)]) * 4];
          Reference(&want[static_cast<size_t>(i) * 4], Tint(s[0], tint[0]), Tint(s[1], tint[1]), Tint(s[2], tint[2]),
                    Tint(s[3], tint[3]));
        }
        ASSERT_EQ(got, want) << "texels of " << count << ", run " << run << (plain ? ", untinted" : ", tinted");
      }
    }
  }
}
