/*
 * Checks Texture2D::LoadImage from encoded bytes to pixels on screen: what a successful load
 * replaces, what a failed one leaves alone, and how the result is drawn through a canvas. Row
 * order matters throughout. Images are encoded top row first, raw texture data is bottom row
 * first, and rendered frames are top row first again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ImageFixtures.h"
#include "LogCapture.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

using namespace Engine;

namespace {

// 2x2, rows top to bottom: red, green / blue, half-transparent white.
const std::vector<uint8_t> kPixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

TEST(Texture2D, LoadImageTakesTheImagesSizeFormatAndRowsBottomUp) {
  // The starting size and format differ from the image's, so the values checked after the load
  // must have come from the image.
  Texture2D tex(64, 64, TextureFormat::ETC1_RGB, true, false);
  const int applied = tex.applyCount();
  ASSERT_TRUE(tex.LoadImage(QuonTest::EncodePng(2, 2, kPixels)));
  EXPECT_EQ(tex.width(), 2);
  EXPECT_EQ(tex.height(), 2);
  EXPECT_EQ(tex.format(), TextureFormat::RGBA32);
  EXPECT_EQ(tex.applyCount(), applied + 1);
  EXPECT_TRUE(tex.isReadable());
  // The rows swap places, blue and white first, while the pixels within a row keep their order.
  const std::vector<uint8_t> bottomUp = {0, 0, 255, 255, 255, 255, 255, 128, 255, 0, 0, 255, 0, 255, 0, 255};
  EXPECT_EQ(tex.GetRawTextureData(), bottomUp);

  // A JPEG replaces it again, size included.
  ASSERT_TRUE(tex.LoadImage(QuonTest::EncodeJpeg(8, 4, std::vector<uint8_t>(8 * 4 * 3, 100))));
  EXPECT_EQ(tex.width(), 8);
  EXPECT_EQ(tex.height(), 4);
  // JPEG has no alpha, but the texture still stores four bytes per pixel: 8 * 4 * 4 = 128.
  EXPECT_EQ(tex.GetRawTextureData().size(), 8u * 4 * 4);

  // Passing true drops the CPU copy once the load is done. The texture is then unreadable, and the
  // next LoadImage is refused even with a valid image.
  ASSERT_TRUE(tex.LoadImage(QuonTest::EncodePng(2, 2, kPixels), true));
  EXPECT_FALSE(tex.isReadable());
  EXPECT_TRUE(tex.GetRawTextureData().empty());
  EXPECT_FALSE(tex.LoadImage(QuonTest::EncodePng(2, 2, kPixels)));
}

TEST(Texture2D, LoadImageOfBadDataChangesNothing) {
  QuonTest::LogCapture log;
  Texture2D tex(4, 2, TextureFormat::RGB24, false, false);
  tex.set_name("avatar");
  const std::vector<uint8_t> raw(4 * 2 * 3, 9);
  ASSERT_TRUE(tex.LoadRawTextureData(raw));
  std::vector<uint8_t> png = QuonTest::EncodePng(2, 2, kPixels);
  // The last 20 bytes hold the 12-byte IEND chunk and the end of the chunk before it. The data
  // still starts like a PNG but cannot be decoded in full, unlike the other two inputs, which fail
  // on their first bytes.
  png.resize(png.size() - 20);
  for (const auto& bad : {png, std::vector<uint8_t>{}, std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}}) {
    EXPECT_FALSE(tex.LoadImage(bad));
    EXPECT_EQ(tex.width(), 4);
    EXPECT_EQ(tex.format(), TextureFormat::RGB24);
    EXPECT_EQ(tex.GetRawTextureData(), raw);
  }
  EXPECT_TRUE(log.Contains(LogType::Warning, "Texture2D.LoadImage: 'avatar': not a PNG or JPEG image"));

  auto gone = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA32, false, false);
  Asset::Destroy(gone.get());
  EXPECT_FALSE(gone->LoadImage(QuonTest::EncodePng(2, 2, kPixels)));
}

TEST(Texture2D, LoadedImageIsDrawnByTheRenderer) {
  PlayerConfig config;
  config.screenWidth = 4;
  config.screenHeight = 4;
  Player player(config);
  auto canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  auto object = GameObject::Create("Picture");
  object->transform()->SetParent(canvas->transform());
  auto rt = object->AddComponent<RectTransform>();
  // Anchors and pivot at zero with a 4x4 size make the picture cover the whole screen.
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
  rt->sizeDelta = {4, 4};
  auto raw = object->AddComponent<RawImage>();
  auto tex = std::make_shared<Texture2D>(1, 1, TextureFormat::Alpha8, false, false);
  ASSERT_TRUE(tex->LoadImage(QuonTest::EncodePng(2, 2, kPixels)));
  // The component shares the texture, so the second LoadImage below shows in the next render
  // without another assignment.
  raw->texture = tex;

  SoftwareRenderer renderer;
  std::vector<uint8_t> frame;
  renderer.Render(4, 4, frame);
  // Frame rows are top to bottom; each texel covers 2x2 screen pixels.
  auto at = [&](int x, int y) {
    // Four bytes per pixel, row by row: (3, 3) starts at byte (3 * 4 + 3) * 4 = 60. The frame is
    // captured by reference, so the same helper reads the second render too.
    const uint8_t* p = &frame[(static_cast<size_t>(y) * 4 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(at(3, 0), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(at(0, 3), (std::vector<int>{0, 0, 255, 255}));
  const std::vector<int> blended = at(3, 3);  // half white over the black clear colour
  // White at alpha 128 over black gives 255 * 128 / 255 = 128; the margin allows for rounding. The
  // frame itself stays opaque.
  EXPECT_NEAR(blended[0], 128, 2);
  EXPECT_EQ(blended[3], 255);

  // Made unreadable, its pixels are gone from the CPU but it still draws.
  ASSERT_TRUE(tex->LoadImage(QuonTest::EncodePng(2, 2, std::vector<uint8_t>(16, 255)), true));
  EXPECT_TRUE(tex->GetRawTextureData().empty());
  renderer.Render(4, 4, frame);
  EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 255, 255}));
}

}  // namespace
