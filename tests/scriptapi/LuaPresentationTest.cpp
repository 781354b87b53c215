// Scene renderers reached from Lua: a sprite renderer's sprite, tint and flips.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LuaTestSupport.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRenderer.h"
#include "scriptapi/ScriptApi.h"

namespace {

using namespace Engine;

// Draws one sprite into a tiny square frame and reads its centre pixel to see what Lua set on the
// sprite renderer. The atlas is built in memory and handed to Lua as the global `atlas`, while `r`
// is the hero's renderer. Sprite scale and camera size both follow from this constant, so a single
// sprite covers the whole view. The test changes `r` from Lua and renders again after the changes.
constexpr int kSize = 8;

PlayerConfig Screen() {
  PlayerConfig c;
  c.screenWidth = c.screenHeight = kSize;
  return c;
}

// An atlas of two one-pixel sprites, "red" and "white", on one 2x1 texture.
std::shared_ptr<SpriteAtlas> TwoSprites() {
  auto texture = std::make_shared<Texture2D>(2, 1, TextureFormat::RGB24, false, false);
  // Two RGB pixels of three bytes: red at x = 0, white at x = 1. This is EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_TRUE(texture->LoadRawTextureData(std::vector<uint8_t>{255, 0, 0, 255, 255, 255}));
  auto textureRef = SerializedValue::Asset("", "t.ppm");
  // The reference gets its texture object directly; no file of that name is written here.
  textureRef.assetRef()->target = texture;
  // At 1/8 pixel per unit, a one-pixel sprite is 8 units wide, exactly the 2 * 4 units that the
  // camera shows.
  auto sprite = [](const char* name, int x) {
    return SerializedValue::MakeObject(
        {{"name", SerializedValue::String(name)},
         {"rect", SerializedValue::MakeArray({SerializedValue::Int(x), SerializedValue::Int(0), SerializedValue::Int(1),
                                              SerializedValue::Int(1)})},
         {"pixelsPerUnit", SerializedValue::Float(1.0 / kSize)}});
  };
  return SpriteAtlas::FromFields(
      "pair",
      SerializedValue::MakeObject(
          {{"texture", textureRef}, {"sprites", SerializedValue::MakeArray({sprite("red", 0), sprite("white", 1)})}}));
}

struct LuaPresentationTest : QuonTest::LuaFixture {
  // Declared before the objects, so it is constructed before them and destroyed after them.
  Player player{Screen()};
  std::shared_ptr<GameObject> camera = GameObject::Create("Main Camera");
  std::shared_ptr<GameObject> hero = GameObject::Create("Hero");
  std::shared_ptr<SpriteAtlas> atlas = TwoSprites();

  void SetUp() override {
    QuonCore::Api::RegisterAll(env);
    auto c = camera->AddComponent<Camera>();
    c->orthographic = true;
    c->orthographicSize = kSize / 2.0f;
    camera->transform()->localPosition = {0, 0, -10};
    hero->AddComponent<SpriteRenderer>();
    // Leaves the atlas on the Lua stack, from where lua_setglobal pops it into the global.
    QuonLua::PushObject(env.state(), atlas);
    lua_setglobal(env.state(), "atlas");
    Run("r = Engine.GameObject.Find('Hero'):GetComponent('SpriteRenderer')");
  }
  // The colour of the frame's centre pixel.
  std::vector<int> Centre() {
    std::vector<uint8_t> frame;
    SoftwareRenderer().Render(kSize, kSize, frame);
    // With a size of 8 this is pixel (4, 4), at byte (4 * 8 + 4) * 4 = 144.
    const uint8_t* p = &frame[(static_cast<size_t>(kSize / 2) * kSize + kSize / 2) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST_F(LuaPresentationTest, SpriteAndTintSetFromLuaAreDrawn) {
  EXPECT_EQ(Centre(), (std::vector<int>{0, 0, 0, 255})) << "nothing drawn without a sprite";
  Run(R"(
    assert(getmetatable(r).__name == "Engine.SpriteRenderer")
    r.sprite = atlas:GetSprite("white")
    r.color = {0, 0, 1}
    r.flipX = true
    r.sortingOrder = 3
    local c = r.color
    readBack = string.format("%s %s %g %g %g %g %s %d", r.sprite == atlas:GetSprite("white"), r.sprite.name,
                             c[1], c[2], c[3], c[4], r.flipX, r.sortingOrder)
  )");
  EXPECT_EQ(Eval<std::string>("readBack"), "true white 0 0 1 1 true 3");
  auto renderer = hero->GetComponent<SpriteRenderer>();
  EXPECT_EQ(renderer->sprite, atlas->GetSprite("white"));
  // The tint multiplies the sprite's colour: white times blue is blue, and below, red times white
  // stays red. Flipping a one-pixel sprite changes nothing here.
  EXPECT_EQ(Centre(), (std::vector<int>{0, 0, 255, 255}));
  Run("r.sprite = atlas:GetSprite('red') r.color = {1, 1, 1, 1}");
  EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0, 255}));
  Run("r.sprite = nil");
  EXPECT_EQ(renderer->sprite, nullptr);
  EXPECT_EQ(Centre(), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_NE(ErrorOf("r.color = {1}").find("Engine.SpriteRenderer.color"), std::string::npos);
  EXPECT_NE(ErrorOf("r.sprite = atlas").find("Engine.SpriteRenderer.sprite"), std::string::npos);
}

}  // namespace
