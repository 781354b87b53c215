/*
 * Checks ImageDecoder against PNG and JPEG files encoded in memory, so the expected pixels are
 * known. PNG results are compared byte for byte, JPEG ones within a tolerance at points far from
 * colour edges. The rest of the tests damage, shorten or enlarge those files and expect a refusal
 * with a message. Decoded pixels are RGBA with the top row first, whatever the source's channels.
 */
#include <gtest/gtest.h>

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
  // Each colour is appended whole, so its length sets the channel count and the same helper makes
  // gray, RGB, RGBA or CMYK data. With an odd width the right half gets the extra column.
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto& c = x < w / 2 ? left : right;
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

// Compares the four channels of one pixel. The caller must pass a point inside the image and four
// expected values, as neither is checked here.
void ExpectNear(const DecodedImage& image, int x, int y, std::vector<int> rgba, int tolerance) {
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
  // The third pixel has alpha 0 and must still come back with blue 255: colour is neither cleared
  // nor multiplied by alpha.
  EXPECT_EQ(image->rgba, pixels);
}

// Files without alpha get 255 in the fourth byte, and a gray value is copied into all three
// colours: 200 becomes 200, 200, 200, 255.
TEST(ImageDecoder, PngWithoutAlphaBecomesOpaque) {
  auto rgb = ImageDecoder::Decode(EncodePng(2, 1, {1, 2, 3, 4, 5, 6}, PngKind::Rgb));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->rgba, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  auto gray = ImageDecoder::Decode(EncodePng(2, 1, {0, 200}, PngKind::Gray));
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->rgba, (std::vector<uint8_t>{0, 0, 0, 255, 200, 200, 200, 255}));
}

TEST(ImageDecoder, JpegDecodesEveryColourModelItWrites) {
  // The pixels are in the encoder's channel layout, while left and right are the RGBA values
  // expected after decoding.
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    JpegKind kind;
    bool progressive;
    std::vector<int> left, right;
  };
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
    // Fatal on a mismatch, because ExpectNear indexes into the buffer without a bounds check.
    ASSERT_EQ(image->rgba.size(), static_cast<size_t>(w * h * 4));
    // The colours meet at x = 16. Sampling at x = 4 and x = 28 stays clear of that edge, where
    // lossy coding mixes the two sides.
    ExpectNear(*image, 4, 8, c.left, 8);
    ExpectNear(*image, w - 4, 8, c.right, 8);
  }
}

TEST(ImageDecoder, EveryTruncationAndDamageIsRefusedWithAReason) {
  const std::vector<uint8_t> png = EncodePng(8, 8, Halves(8, 8, {1, 2, 3, 4}, {200, 100, 50, 255}));
  const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, Halves(16, 16, {200, 10, 10}, {10, 10, 200}));
  // A PNG cut inside its closing 12-byte IEND chunk still holds every pixel and is taken.
  const size_t pngKept = png.size() - 12;
  for (const auto* file : {&png, &jpeg}) {
    // Tries each shorter length from 0 upwards. For the JPEG that is each proper prefix; for the
    // PNG it stops just before the first length that is accepted.
    for (size_t n = 0; n < (file == &png ? pngKept : file->size()); ++n) {
      std::string error;
      const std::vector<uint8_t> prefix(file->begin(), file->begin() + static_cast<ptrdiff_t>(n));
      EXPECT_FALSE(ImageDecoder::Decode(prefix, &error)) << (file == &png ? "png" : "jpeg") << " cut at " << n;
      EXPECT_FALSE(error.empty());
    }
  }
  // The boundary itself: with the whole IEND chunk gone the image still decodes, while the loop
  // above showed that one byte less is refused.
  EXPECT_TRUE(ImageDecoder::Decode(std::span(png).first(pngKept)));
  std::vector<uint8_t> badCrc = png;
  badCrc[png.size() / 2] ^= 0x5A;  // inside the image data: its checksum no longer holds
  // Start-of-image followed directly by end-of-image: well-formed markers with no frame between
  // them.
  std::vector<uint8_t> noFrame = {0xFF, 0xD8, 0xFF, 0xD9};
  std::vector<uint8_t> garbage(64);
  // A fixed formula keeps failures repeatable. It begins 11, 48, 85, which matches neither file
  // signature.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  // With a genuine signature in front, the same bytes get past format detection and must be
  // refused by the PNG reader; the JPEG variant below does the same with a start-of-image marker.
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
  // Bytes with no known signature get this general message rather than one from either format's
  // reader.
  EXPECT_EQ(error, "not a PNG or JPEG image");
}

TEST(ImageDecoder, OversizedImagesAreRefusedBeforeDecoding) {
  std::string error;
  // The last argument limits the pixel count, not the bytes: 20 * 10 = 200 is refused at 199 and
  // accepted at 200, so the limit is inclusive.
  EXPECT_FALSE(ImageDecoder::Decode(EncodePng(20, 10, std::vector<uint8_t>(20 * 10 * 4, 7)), &error, 199));
  EXPECT_EQ(error, "image of 20x10 pixels is too large");
  EXPECT_TRUE(ImageDecoder::Decode(EncodePng(20, 10, std::vector<uint8_t>(20 * 10 * 4, 7)), &error, 200));

  // A JPEG frame header claiming a side beyond the largest texture.
  std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, std::vector<uint8_t>(16 * 16 * 3, 90));
  // Starts after the two-byte start-of-image marker and looks for FF C0, the baseline frame
  // header. Counted from there, the width is at offsets 7 and 8, high byte first, and the bound of
  // 9 keeps both inside the file.
  size_t sof = 2;
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpeg.size());
  // 0x4E20 is 20000. The height stays 16, so the total of 320000 pixels is modest and the width is
  // what gets the image refused.
  jpeg[sof + 7] = 0x4E;  // width 20000
  jpeg[sof + 8] = 0x20;
  EXPECT_FALSE(ImageDecoder::Decode(jpeg, &error));
  EXPECT_EQ(error, "image of 20000x16 pixels is too large");
}

}  // namespace
