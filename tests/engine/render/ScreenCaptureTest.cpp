#include <gtest/gtest.h>
#include <png.h>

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
