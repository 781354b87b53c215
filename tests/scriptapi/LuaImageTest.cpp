// Engine.Image and Engine.RawImage reached from Lua through their scene objects.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "UITestScene.h"
#include "animation/AnimationComponentTypes.h"
#include "animation/ImageAnimation.h"
#include "engine/assets/Material.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "scriptapi/ScriptApi.h"

namespace {

// Drives image components from Lua and reads the result back in C++. Each test adds an object to a
// test canvas, lets a script find it by its path under Canvas, and compares the component's state
// afterwards. Script and test work on the same component, so nothing has to be stepped or copied
// between the write and the check.
struct LuaImageTest : QuonTest::LuaFixture {
  UITest::Scene scene;
  void SetUp() override { QuonCore::Api::RegisterAll(env); }
};

TEST_F(LuaImageTest, ScriptsChangeWhatTheImageDraws) {
  auto bar = scene.Add("Bar", 0, 0, 200, 20);
  auto* image = bar->GetComponent<Engine::Image>().get();
  // The component is a local of this chunk, while result is a global, so that a later Eval, which
  // runs as its own chunk, can read it.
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
  // Filled reads back as the integer 3 and the sprite was never set. The script gave three colour
  // components, and the fourth, alpha, was filled in as 1.0.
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
  // In pixels of the 100 by 50 texture: x, y, width, height.
  image->sprite->rect = {10, 5, 20, 10};
  Run("Engine.GameObject.Find('Canvas/Icon'):GetComponent('AtlasSpriteUV'):Refresh()");
  ASSERT_TRUE(image->material);
  // The vector holds the two corners as fractions of the texture, not a corner and a size: 10/100
  // and 5/50 give 0.1, 0.1; (10+20)/100 and (5+10)/50 give 0.3, 0.3.
  EXPECT_EQ(image->material->GetVector("_UVRect"), (Engine::Vector4{0.1f, 0.1f, 0.3f, 0.3f}));
}

TEST_F(LuaImageTest, RawImageRectIsFourNumbers) {
  auto photo = scene.Add("Photo", 0, 0, 64, 64, nullptr, false);
  auto raw = photo->AddComponent<Engine::RawImage>();
  Run("raw = Engine.GameObject.Find('Canvas/Photo'):GetComponent('RawImage') raw.uvRect = {0, 0.5, 1, 0.5}");
  EXPECT_EQ(raw->uvRect, (Engine::Rect{0, 0.5f, 1, 0.5f}));
  EXPECT_EQ(Eval<bool>("raw.texture == nil"), true);
  EXPECT_NE(ErrorOf("raw.uvRect = {1, 2}").find("bad value for property 'Engine.RawImage.uvRect'"), std::string::npos);
  // The refused two-number table changed nothing: the rectangle is still the one set before.
  EXPECT_EQ(raw->uvRect, (Engine::Rect{0, 0.5f, 1, 0.5f}));
}

}  // namespace
