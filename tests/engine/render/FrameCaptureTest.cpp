/*
 * Tests the parsing of capture requests and the writing of rendered frames to PNG files. A scene
 * with one image over the left half of a 20 by 10 screen is drawn by the software renderer, either
 * when the player's frame-end listener passes the frame number to the capture or when a screenshot
 * asks the registered frame source for pixels. The files are then read back through libpng and
 * single pixels compared. Both callbacks refer to locals, so the tests unhook them before those go
 * away.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "TempDir.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

using namespace Engine;

namespace {

// The PNG's pixels, rows top to bottom; empty when it cannot be read.
std::vector<uint8_t> ReadPng(const std::string& path, int& width, int& height) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  // The size macro below depends on the format, so RGBA has to be set first; it also makes libpng
  // convert whatever the file stores to four bytes a pixel.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return {};
  width = static_cast<int>(png.width), height = static_cast<int>(png.height);
  return rgba;
}

struct Shown {
  Player player{[] {
    PlayerConfig c;
    c.screenWidth = 20;
    c.screenHeight = 10;
    return c;
  }()};
  std::shared_ptr<GameObject> canvas = GameObject::Create("Canvas");
  std::shared_ptr<Image> image;
  Shown() {
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    auto o = GameObject::Create("Left");
    o->transform()->SetParent(canvas->transform());
    auto rt = o->AddComponent<RectTransform>();
    // With all three at zero the 10 by 10 image sits in the canvas's bottom-left corner and covers
    // columns 0 to 9 of 20.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->sizeDelta = {10, 10};
    image = o->AddComponent<Image>();
  }
};

}  // namespace

TEST(FrameCapture, ParsesFrameAndPath) {
  struct Case {
    const char* text;
    int64_t frame;  // 0: refused
    const char* path;
  };
  const Case cases[] = {
      {"12:shots/a.png", 12, "shots/a.png"},
      {"1:C:/x.png", 1, "C:/x.png"},
      {"0:a.png", 0, ""},
      {"-3:a.png", 0, ""},
      {"x:a.png", 0, ""},
      {"3:", 0, ""},
      {":a.png", 0, ""},
      {"3a:b.png", 0, ""},
      {"a.png", 0, ""},
  };
  for (const auto& c : cases) {
    auto shot = FrameCapture::Parse(c.text);
    // Zero can mark a refusal in the table because frame 0 is itself refused.
    if (c.frame == 0) {
      EXPECT_FALSE(shot) << c.text;
      continue;
    }
    ASSERT_TRUE(shot) << c.text;
    EXPECT_EQ(shot->frame, c.frame);
    EXPECT_EQ(shot->path, c.path);
  }
}

TEST(FrameCapture, WritesTheFrameAsItWasAtTheEndOfThatFrame) {
  QuonTest::TempDir dir;
  Shown s;
  SoftwareRenderer renderer;
  FrameCapture capture(renderer);
  capture.Add({2, dir / "two.png"});
  capture.Add({2, dir / "again.png"});
  capture.Add({9, dir / "later.png"});
  capture.Add({3, dir / "missing/folder.png"});
  s.player.SetFrameEndListener([&] { capture.OnFrameEnd(Time::frameCount()); });
  s.image->color = {1, 0, 0, 1};
  s.player.Step(0.02f);
  // Step 1 runs with red and step 3 with blue, so green in the files shows that the capture ran at
  // the end of frame 2, neither earlier nor later.
  s.image->color = {0, 1, 0, 1};  // shown at frame 2
  s.player.Step(0.02f);
  s.image->color = {0, 0, 1, 1};
  s.player.Step(0.02f);
  s.player.SetFrameEndListener(nullptr);
  for (const char* name : {"two.png", "again.png"}) {
    int w = 0, h = 0;
    auto rgba = ReadPng(dir / name, w, h);
    ASSERT_EQ(rgba.size(), 20u * 10 * 4) << name;
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    // Left half green, right half the opaque black clear colour.
    const uint8_t* left = &rgba[(5 * 20 + 2) * 4];
    // Row 5, column 15 is byte (5 * 20 + 15) * 4 = 460, past the image's edge at column 10.
    const uint8_t* right = &rgba[(5 * 20 + 15) * 4];
    EXPECT_EQ((std::vector<int>{left[0], left[1], left[2], left[3]}), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ((std::vector<int>{right[0], right[1], right[2], right[3]}), (std::vector<int>{0, 0, 0, 255}));
  }
  // The unwritable one is done (and logged); the one of frame 9 is still to come.
  auto pending = capture.Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].frame, 9);
  EXPECT_FALSE(std::filesystem::exists(dir / "later.png"));
}

TEST(FrameCapture, ScreenshotFunctionDrawsThroughTheRenderer) {
  QuonTest::TempDir dir;
  Shown s;
  s.image->color = {1, 1, 1, 0.5f};
  SoftwareRenderer renderer;
  ScreenCapture::SetFrameSource([&](int w, int h, std::vector<uint8_t>& rgba) { renderer.Render(w, h, rgba); });
  const bool written = ScreenCapture::CaptureScreenshot(dir / "screen.png");
  // This comes before the assertion, which returns early on failure and would leave a source that
  // refers to a destroyed renderer.
  ScreenCapture::SetFrameSource(nullptr);
  ASSERT_TRUE(written);
  int w = 0, h = 0;
  auto rgba = ReadPng(dir / "screen.png", w, h);
  ASSERT_EQ(rgba.size(), 20u * 10 * 4);
  EXPECT_NEAR(rgba[(9 * 20) * 4], 128, 1);  // bottom left: half white over black
}
