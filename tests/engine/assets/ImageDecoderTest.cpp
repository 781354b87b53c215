/*
 * Decodes PNG and JPEG images made on the spot and compares the resulting RGBA pixels with the
 * samples they were made from. PNG results must match exactly, while JPEG ones are sampled away
 * from colour edges with a tolerance. A second, hand-written PNG writer supplies depths,
 * interlacing, filters, palettes and transparency that are checked against independently computed
 * 8-bit values. The remaining tests feed cut, damaged and oversized files, which must be refused
 * with a reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "engine/assets/ImageDecoder.h"

using Engine::DecodedImage;
using Engine::ImageDecoder;
using QuonTest::EncodeJpeg;
using QuonTest::EncodePng;
using QuonTest::JpegKind;
using QuonTest::PngKind;

namespace {

// Left half one colour, right half another: areas a lossy coder keeps close.
std::vector<uint8_t> Halves(int w, int h, std::vector<uint8_t> left, std::vector<uint8_t> right) {
  // The length of the colour vectors sets the channel count: 1 for grey, 3 for RGB, 4 for RGBA or
  // CMYK. Both halves must use the same length, or the rows no longer line up.
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto& c = x < w / 2 ? left : right;
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

void ExpectNear(const DecodedImage& image, int x, int y, std::vector<int> rgba, int tolerance) {
  // Four bytes per pixel, rows from the top: in a 32-wide image pixel (4, 8) starts at (8 * 32 +
  // 4) * 4 = 1040.
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], rgba[c], tolerance) << "pixel " << x << "," << y << " channel " << c;
}

TEST(ImageDecoder, PngDecodesExactlyWithAlphaAndRowOrder) {
  // 3x2, rows top to bottom, every channel different.
  const std::vector<uint8_t> pixels = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                       10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
  std::string error;
  auto image = ImageDecoder::Decode(EncodePng(3, 2, pixels), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  // The transparent pixel keeps its blue of 255, so colours must come out without being multiplied
  // by alpha.
  EXPECT_EQ(image->rgba, pixels);
}

TEST(ImageDecoder, PngWithoutAlphaBecomesOpaque) {
  auto rgb = ImageDecoder::Decode(EncodePng(2, 1, {1, 2, 3, 4, 5, 6}, PngKind::Rgb));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->rgba, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  auto gray = ImageDecoder::Decode(EncodePng(2, 1, {0, 200}, PngKind::Gray));
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->rgba, (std::vector<uint8_t>{0, 0, 0, 255, 200, 200, 200, 255}));
}

TEST(ImageDecoder, JpegDecodesEveryColourModelItWrites) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    JpegKind kind;
    bool progressive;
    std::vector<int> left, right;
  };
  // At a width of 32 the halves meet at x = 16, a multiple of the 8-pixel JPEG block, so no block
  // mixes the two colours.
  const int w = 32, h = 16;
  const std::vector<Case> cases = {
      {"rgb", Halves(w, h, {220, 30, 30}, {20, 40, 200}), JpegKind::Rgb, false, {220, 30, 30, 255}, {20, 40, 200, 255}},
      {"progressive",
       Halves(w, h, {30, 200, 60}, {250, 250, 250}),
       JpegKind::Rgb,
       true,
       {30, 200, 60, 255},
       {250, 250, 250, 255}},
      {"gray", Halves(w, h, {40}, {180}), JpegKind::Gray, false, {40, 40, 40, 255}, {180, 180, 180, 255}},
      // Inverted CMYK: full magenta and yellow ink is red; no ink is white.
      {"adobe cmyk",
       Halves(w, h, {255, 0, 0, 255}, {255, 255, 255, 255}),
       JpegKind::AdobeCmyk,
       false,
       {255, 0, 0, 255},
       {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto image = ImageDecoder::Decode(EncodeJpeg(w, h, c.pixels, c.kind, 95, c.progressive), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, w);
    EXPECT_EQ(image->height, h);
    ASSERT_EQ(image->rgba.size(), static_cast<size_t>(w * h * 4));
    // Samples 4 pixels in from either side, well away from the colour edge, where compression may
    // ring.
    ExpectNear(*image, 4, 8, c.left, 8);
    ExpectNear(*image, w - 4, 8, c.right, 8);
  }
}

// Files of another writer than libpng: every sample depth, interlacing and filter,
// checked against the samples the file was made from (16-bit ones rounded to 8 bits,
// with no gamma applied: the files carry no gAMA chunk).
TEST(ImageDecoder, PngOfEveryDepthAndInterlacingKeepsItsSamples) {
  // A fixed seed makes the same samples on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    // The low 8 bits are dropped because the low bits of such a generator repeat after short
    // periods.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint16_t>((seed >> 8) % below);
  };
  // For 16 bits this rounds v / 257 to the nearest integer without a division: 128 gives 0 and 129
  // gives 1. Smaller depths scale exactly, since 1, 3, 15 and 255 all divide 255; the 2-bit value
  // 2 becomes 170.
  const auto to8 = [](uint16_t v, int depth) {
    if (depth == 16) return static_cast<uint8_t>((v * 255u + 32895u) >> 16);
    return static_cast<uint8_t>(v * 255u / ((1u << depth) - 1));
  };
  struct Case {
    const char* what;
    int channels, bitDepth;
    bool adam7;
    int filter;
  } cases[] = {
      {"grey 16", 1, 16, false, 0},
      {"grey 16 interlaced", 1, 16, true, 1},
      {"grey+alpha 16 interlaced", 2, 16, true, 4},
      {"rgb 16", 3, 16, false, 2},
      {"rgb 16 interlaced", 3, 16, true, 3},
      {"rgba 16 interlaced", 4, 16, true, 4},
      {"rgba 8 interlaced", 4, 8, true, 4},
      {"grey 2 interlaced", 1, 2, true, 0},
      {"grey 1", 1, 1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 11x9 is no multiple of the 8x8 Adam7 pattern, so passes end in partial rows, and at 1 or 2
    // bits a row also ends in unused bits.
    QuonTest::HandPng png{11, 9, c.channels, c.bitDepth, c.adam7, c.filter, {}, {}, {}};
    // Samples are stored one per value whatever the depth, interleaved by channel; the exclusive
    // bound of 1 << 16 still fits the 16-bit result.
    for (int i = 0; i < 11 * 9 * c.channels; ++i) png.samples.push_back(next(1u << c.bitDepth));
    std::string error;
    const auto image = ImageDecoder::Decode(QuonTest::WritePng(png), &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->rgba.size(), 11u * 9u * 4u);
    int wrong = 0;
    for (size_t p = 0; p < 11 * 9; ++p) {
      const uint16_t* s = &png.samples[p * c.channels];
      const bool grey = c.channels <= 2;
      // Grey is repeated into red, green and blue. An even channel count (2 or 4) means that the
      // last sample is alpha; otherwise the pixel is opaque.
      const uint8_t want[4] = {to8(s[0], c.bitDepth), to8(grey ? s[0] : s[1], c.bitDepth),
                               to8(grey ? s[0] : s[2], c.bitDepth),
                               c.channels % 2 == 0 ? to8(s[c.channels - 1], c.bitDepth) : uint8_t{255}};
      // Counting mismatches gives one message per case instead of up to 99.
      wrong += !std::equal(want, want + 4, &image->rgba[p * 4]);
    }
    EXPECT_EQ(wrong, 0) << "pixels decoded wrong of 99";
  }
  // Dark grey, where a gamma curve would show most: 1285 / 65535 is 5 / 255.
  const auto dark = ImageDecoder::Decode(QuonTest::WritePng({1, 1, 1, 16, false, 0, {1285}, {}, {}}));
  ASSERT_TRUE(dark);
  EXPECT_EQ(dark->rgba, (std::vector<uint8_t>{5, 5, 5, 255}));
}

TEST(ImageDecoder, PngPalettesAndTransparencyChunksBecomeAlpha) {
  // A 4-bit palette of three colours, the second one half transparent.
  const auto palette = ImageDecoder::Decode(
      QuonTest::WritePng({3, 1, 1, 4, false, 0, {0, 1, 2}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 128}}));
  ASSERT_TRUE(palette);
  EXPECT_EQ(palette->rgba, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 255}));
  // 16-bit grey whose one transparent value is 0x1234.
  const auto keyed =
      ImageDecoder::Decode(QuonTest::WritePng({2, 1, 1, 16, true, 0, {0x1234, 0xFFFF}, {}, {0x12, 0x34}}));
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->rgba, (std::vector<uint8_t>{18, 18, 18, 0, 255, 255, 255, 255}));
}

TEST(ImageDecoder, EveryTruncationAndDamageIsRefusedWithAReason) {
  const std::vector<uint8_t> png = EncodePng(8, 8, Halves(8, 8, {1, 2, 3, 4}, {200, 100, 50, 255}));
  const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, Halves(16, 16, {200, 10, 10}, {10, 10, 200}));
  // A PNG cut inside its closing 12-byte IEND chunk still holds every pixel and is taken.
  const size_t pngKept = png.size() - 12;
  for (const auto* file : {&png, &jpeg}) {
    // A JPEG gets no such allowance: even a file missing just the last byte of its end marker is
    // refused.
    for (size_t n = 0; n < (file == &png ? pngKept : file->size()); ++n) {
      std::string error;
      const std::vector<uint8_t> prefix(file->begin(), file->begin() + static_cast<ptrdiff_t>(n));
      EXPECT_FALSE(ImageDecoder::Decode(prefix, &error)) << (file == &png ? "png" : "jpeg") << " cut at " << n;
      EXPECT_FALSE(error.empty());
    }
  }
  EXPECT_TRUE(ImageDecoder::Decode(std::span(png).first(pngKept)));
  std::vector<uint8_t> badCrc = png;
  badCrc[png.size() / 2] ^= 0x5A;  // inside the image data: its checksum no longer holds
  // A start marker directly followed by an end marker: the signature is right, but there is no
  // image in between.
  std::vector<uint8_t> noFrame = {0xFF, 0xD8, 0xFF, 0xD9};
  std::vector<uint8_t> garbage(64);
  // Gives fixed bytes starting with 11, which matches neither signature. The two variants below
  // put a valid signature in front, so the damage is met further inside the decoder.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> pngGarbage = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  pngGarbage.insert(pngGarbage.end(), garbage.begin(), garbage.end());
  std::vector<uint8_t> jpegGarbage = {0xFF, 0xD8, 0xFF};
  jpegGarbage.insert(jpegGarbage.end(), garbage.begin(), garbage.end());
  for (const auto* bad : {&badCrc, &noFrame, &garbage, &pngGarbage, &jpegGarbage}) {
    std::string error;
    EXPECT_FALSE(ImageDecoder::Decode(*bad, &error));
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_FALSE(ImageDecoder::Decode(garbage, &error));
  // With no known signature the reason must name the format problem instead of a decoding error.
  EXPECT_EQ(error, "not a PNG or JPEG image");
}

TEST(ImageDecoder, OversizedImagesAreRefusedBeforeDecoding) {
  std::string error;
  // The last argument limits the pixel count and is inclusive: 20 * 10 = 200 fails against 199 and
  // passes against 200.
  EXPECT_FALSE(ImageDecoder::Decode(EncodePng(20, 10, std::vector<uint8_t>(20 * 10 * 4, 7)), &error, 199));
  EXPECT_EQ(error, "image of 20x10 pixels is too large");
  EXPECT_TRUE(ImageDecoder::Decode(EncodePng(20, 10, std::vector<uint8_t>(20 * 10 * 4, 7)), &error, 200));

  // A JPEG frame header claiming a side beyond the largest texture.
  std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, std::vector<uint8_t>(16 * 16 * 3, 90));
  // Starts after the 2-byte start marker and looks for 0xFF 0xC0, the baseline frame header. A
  // progressive file would use another marker and stop at the assertion below.
  size_t sof = 2;
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpeg.size());
  // After the marker come length (2), precision (1), height (2) and width (2), each high byte
  // first, so the width sits at offset 7: 0x4E20 = 20000. The height of 16 is untouched, and the
  // image data still belongs to a 16-pixel width, so the refusal has to come from the header
  // alone.
  jpeg[sof + 7] = 0x4E;  // width 20000
  jpeg[sof + 8] = 0x20;
  EXPECT_FALSE(ImageDecoder::Decode(jpeg, &error));
  EXPECT_EQ(error, "image of 20000x16 pixels is too large");
}

}  // namespace
