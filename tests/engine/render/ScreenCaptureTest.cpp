#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "TempDir.h"
#include "engine/render/ScreenCapture.h"

using namespace Engine;

namespace {

// The file's pixels as RGBA and whether it stored an alpha channel; empty when unreadable.
std::vector<uint8_t> ReadPng(const std::string& path, bool& hasAlpha) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return {};
  return rgba;
}

}  // namespace

TEST(ScreenCapture, WritePngKeepsEveryPixelAndAlphaOnlyWhereThereIsSome) {
  QuonTest::TempDir dir;
  // Rows of no round length; the tall frame is deflated in several strips.
  for (const auto& [width, height] : {std::pair{37, 11}, std::pair{37, 700}}) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7 % 256);
    for (const bool translucent : {false, true}) {
      SCOPED_TRACE(std::to_string(height) + (translucent ? " rows, translucent" : " rows, opaque"));
      if (translucent) frame[4 * 20 + 3] = 17;
      const std::string path = dir / "frame.png";
      std::string error;
      ASSERT_TRUE(ScreenCapture::WritePng(path, width, height, frame, &error)) << error;
      bool hasAlpha = !translucent;
      EXPECT_EQ(ReadPng(path, hasAlpha), frame);
      EXPECT_EQ(hasAlpha, translucent);  // an opaque frame leaves its alpha out
    }
  }
  constexpr int W = 37, H = 11;
  std::vector<uint8_t> frame(static_cast<size_t>(W) * H * 4, 255);
  std::string error;
  EXPECT_FALSE(ScreenCapture::WritePng(dir / "no/such/folder/x.png", W, H, frame, &error));
  EXPECT_NE(error.find("cannot open the file"), std::string::npos) << error;
  // A full disk is a failure, not a truncated file reported as written.
  error.clear();
  EXPECT_FALSE(ScreenCapture::WritePng("/dev/full", W, H, frame, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ScreenCapture::WritePng(dir / "short.png", W, H + 1, frame, &error));
  EXPECT_EQ(error, "the frame holds fewer pixels than its size");
}

// The vector filter works four pixels at a time and the checksum in runs of thousands of
// bytes: widths around those steps, noise (nothing repeats) and all-255 bytes (the
// largest sums) must read back exactly; libpng checks the stream's checksum.
TEST(ScreenCapture, WritePngRowsOfEveryWidthAndTheLargestChecksumSums) {
  QuonTest::TempDir dir;
  std::mt19937 rng(7);
  for (const auto& [width, height, fill] : {std::tuple{1, 5, -1}, std::tuple{4, 3, -1}, std::tuple{5, 9, -1},
                                            std::tuple{1283, 70, -1}, std::tuple{1280, 40, 255}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : fill >= 0 ? fill : static_cast<int>(rng() & 0xFF));
    std::string error;
    ASSERT_TRUE(ScreenCapture::WritePng(dir / "noise.png", width, height, frame, &error)) << error;
    bool hasAlpha = true;
    EXPECT_EQ(ReadPng(dir / "noise.png", hasAlpha), frame);
    EXPECT_FALSE(hasAlpha);
  }
}

// Writing over an existing capture replaces it; a path that is a symbolic link still
// writes the file it points to and leaves the link in place.
TEST(ScreenCapture, WritePngReplacesAFileAndWritesThroughALink) {
  QuonTest::TempDir dir;
  constexpr int W = 6, H = 4;
  const std::string target = dir / "target.png", link = dir / "link.png";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& path : {target, link}) {
    for (const uint8_t shade : {10, 200}) {
      std::vector<uint8_t> frame(static_cast<size_t>(W) * H * 4, shade);
      for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
      ASSERT_TRUE(ScreenCapture::WritePng(path, W, H, frame));
      bool hasAlpha = false;
      EXPECT_EQ(ReadPng(target, hasAlpha), frame) << path;
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}
