// Engine.Image, Engine.RawImage and Engine.Text reached from Lua through their scene objects.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "UITestScene.h"
#include "animation/AnimationComponentTypes.h"
#include "animation/ImageAnimation.h"
#include "engine/assets/Material.h"
#include "engine/render/FontRasterizer.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "scriptapi/ScriptApi.h"

namespace {

// Changes UI graphics from Lua and checks the result on the C++ components and, for colours, in
// rendered pixels. The tests add objects to the shared scene, and the scripts find them by their
// path under "Canvas" and fetch the component by its type name. Both sides therefore work on the
// same component, and a value written in Lua can be read directly in C++. Rejected values are
// checked by the property named in the error and by the old value staying in place.
struct LuaImageTest : QuonTest::LuaFixture {
  UITest::Scene scene;
  void SetUp() override { QuonCore::Api::RegisterAll(env); }

  // The screen's pixels; rows top to bottom.
  std::vector<uint8_t> Draw() {
    std::vector<uint8_t> frame;
    Engine::SoftwareRenderer().Render(kW, kH, frame);
    return frame;
  }
  static std::vector<int> At(const std::vector<uint8_t>& frame, int x, int y) {
    // Four bytes per pixel, row after row: pixel (50, 670) starts at (670 * 1280 + 50) * 4 =
    // 3430600. The cast makes the product size_t before it grows.
    const uint8_t* p = &frame[(static_cast<size_t>(y) * kW + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  static constexpr int kW = 1280, kH = 720;
};

TEST_F(LuaImageTest, ScriptsChangeWhatTheImageDraws) {
  auto bar = scene.Add("Bar", 0, 0, 200, 20);
  auto* image = bar->GetComponent<Engine::Image>().get();
  Run(R"(
    local image = Engine.GameObject.Find("Canvas/Bar"):GetComponent("Image")
    assert(getmetatable(image).__name == "Engine.Image")
    image.type = Engine.Image.Type.Filled
    image.fillAmount = 0.25
    image.fillMethod = Engine.Image.FillMethod.Radial360
    image.fillClockwise = false
    image.color = {1, 0, 0}
    image.raycastTarget = false
    result = string.format("%d %.2f %s %s", image.type, image.fillAmount, image.sprite == nil, image.color[4])
  )");
  EXPECT_EQ(image->type, Engine::Image::Type::Filled);
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
  EXPECT_EQ(image->fillMethod, Engine::Image::FillMethod::Radial360);
  EXPECT_FALSE(image->fillClockwise);
  EXPECT_EQ(image->color, (Engine::Color{1, 0, 0, 1}));
  EXPECT_FALSE(image->raycastTarget);
  // Filled reads back as the number 3. The colour was given three numbers, so its fourth is the
  // default alpha, a Lua float that %s prints as "1.0".
  EXPECT_EQ(Eval<std::string>("result"), "3 0.25 true 1.0");
  // Clamped by the image itself, as from C++.
  Run("Engine.GameObject.Find('Canvas/Bar'):GetComponent('Image').fillAmount = 7");
  EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
}

TEST_F(LuaImageTest, ScriptsRefreshTheAtlasRectangleOfTheImagesMaterial) {
  QuonCore::UI::RegisterAnimationComponentTypes();  // names the component for GetComponent
  auto icon = scene.Add("Icon", 0, 0, 20, 20);
  auto image = icon->GetComponent<Engine::Image>();
  icon->AddComponent<AtlasSpriteUV>();
  image->sprite = std::make_shared<Engine::Sprite>("s");
  image->sprite->texture = std::make_shared<Engine::Texture2D>(100, 50, Engine::TextureFormat::RGBA32, false, false);
  image->sprite->rect = {10, 5, 20, 10};
  Run("Engine.GameObject.Find('Canvas/Icon'):GetComponent('AtlasSpriteUV'):Refresh()");
  ASSERT_TRUE(image->material);
  // The vector holds two corners as fractions of the 100x50 texture, not a corner and a size:
  // 10/100 and 5/50 give 0.1, 0.1, then (10+20)/100 and (5+10)/50 give 0.3, 0.3.
  EXPECT_EQ(image->material->GetVector("_UVRect"), (Engine::Vector4{0.1f, 0.1f, 0.3f, 0.3f}));
}

TEST_F(LuaImageTest, RawImageRectIsFourNumbers) {
  auto photo = scene.Add("Photo", 0, 0, 64, 64, nullptr, false);
  auto raw = photo->AddComponent<Engine::RawImage>();
  Run("raw = Engine.GameObject.Find('Canvas/Photo'):GetComponent('RawImage') raw.uvRect = {0, 0.5, 1, 0.5}");
  EXPECT_EQ(raw->uvRect, (Engine::Rect{0, 0.5f, 1, 0.5f}));
  EXPECT_EQ(Eval<bool>("raw.texture == nil"), true);
  // A table of the wrong length raises an error before anything is stored, so the rectangle
  // checked next is still the one from the first script.
  EXPECT_NE(ErrorOf("raw.uvRect = {1, 2}").find("bad value for property 'Engine.RawImage.uvRect'"), std::string::npos);
  EXPECT_EQ(raw->uvRect, (Engine::Rect{0, 0.5f, 1, 0.5f}));
}

TEST_F(LuaImageTest, GraphicColourRoundTripsAndTintsWhatIsDrawn) {
  auto box = scene.Add("Box", 0, 0, 100, 100);
  auto label = scene.Add("Label", 200, 0, 400, 200, nullptr, false)->AddComponent<Engine::Text>();
  label->text = "WWW";
  label->fontSize = 150;
  Run(R"(
    image = Engine.GameObject.Find("Canvas/Box"):GetComponent("Image")
    text = Engine.GameObject.Find("Canvas/Label"):GetComponent("Text")
    image.color = {0, 1, 0, 0.5}
    text.color = {1, 0, 0}
    local c = text.color
    readBack = string.format("%g %g %g %g", c[1], c[2], c[3], c[4])
  )");
  EXPECT_EQ(Eval<std::string>("readBack"), "1 0 0 1");
  EXPECT_EQ(label->color, (Engine::Color{1, 0, 0, 1}));
  // Half-transparent green over the black clear colour, bottom left of the screen.
  auto frame = Draw();
  // Frame rows run downwards while the box sits at the bottom left, so its centre is at row 720 -
  // 50 = 670.
  const auto box_px = At(frame, 50, kH - 50);
  EXPECT_EQ(box_px[0], 0);
  // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
  EXPECT_NEAR(box_px[1], 128, 1);
  EXPECT_EQ(box_px[2], 0);
  if (!Engine::FontRasterizer::Default()) GTEST_SKIP() << "no font installed: the text's pixels are not checked";
  // Every pixel of the label's glyphs is a shade of red.
  int inked = 0;
  for (int y = kH - 200; y < kH; ++y) {
    for (int x = 200; x < 600; ++x) {
      const auto p = At(frame, x, y);
      // Zero red means background. Smoothed glyph edges are darker reds over black, so their green
      // and blue must still be 0.
      if (p[0] == 0) continue;
      ++inked;
      ASSERT_EQ(p[1], 0) << x << "," << y;
      ASSERT_EQ(p[2], 0) << x << "," << y;
    }
  }
  // Without this count, a label that drew nothing would pass the loop above.
  EXPECT_GT(inked, 100);
}

TEST_F(LuaImageTest, ColourTakesThreeOrFourNumbers) {
  auto box = scene.Add("Box", 0, 0, 10, 10);
  // Four different values are set first, so the last check would notice even one channel changed
  // by a rejected assignment.
  Run("image = Engine.GameObject.Find('Canvas/Box'):GetComponent('Image') image.color = {0.25, 0.5, 0.75, 1}");
  for (const char* bad : {"image.color = {1, 0}", "image.color = {1, 1, 1, 1, 1}", "image.color = 3"}) {
    EXPECT_NE(ErrorOf(bad).find("Engine.Image.color"), std::string::npos) << bad;
  }
  EXPECT_EQ(box->GetComponent<Engine::Image>()->color, (Engine::Color{0.25f, 0.5f, 0.75f, 1}));
}

}  // namespace
