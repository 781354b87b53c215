/*
 * Checks frame animations that swap sprites from an atlas, and a component that passes a sprite's
 * place in its texture to a material. The animations are stepped directly with a chosen time and
 * not through the player, so the sprite shown after each step can be worked out from the frame
 * rate and the interval. Sprite names are a prefix and a number that starts at 1.
 */
#include <gtest/gtest.h>

#include "animation/ImageAnimation.h"
#include "engine/assets/Material.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/Renderer.h"

namespace {

std::shared_ptr<Engine::SpriteAtlas> Atlas(const std::string& prefix, int count) {
  using V = Engine::SerializedValue;
  V::Array sprites;
  for (int i = 1; i <= count; ++i) {
    sprites.push_back(V::MakeObject({{"name", V::String(prefix + std::to_string(i))},
                                     {"rect", V::MakeArray({V::Int(i), V::Int(0), V::Int(10), V::Int(10)})}}));
  }
  return Engine::SpriteAtlas::FromFields("fx", V::MakeObject({{"sprites", V::MakeArray(sprites)}}));
}

std::string Shown(const Engine::Image& image) { return image.sprite ? image.sprite->name() : "-"; }

TEST(ImageAnimation, PlaysOnceRestsOnTheLastFrameThenStartsAgain) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto o = Engine::GameObject::Create("Fx");
  auto image = o->AddComponent<Engine::Image>();
  auto a = o->AddComponent<ImageAnimation>();
  // s_SpriteDict is static and keyed by sprite name, so another test in this process that used
  // star_ could meet these sprites.
  a->mPrefix = "star_";
  a->mIDX = 3;
  a->interval = 2;
  a->mFPS = 2;  // a frame every 0.5 s
  // This step must not use up a frame either, as the sequence below still begins at star_1.
  a->Step(1);
  EXPECT_EQ(Shown(*image), "-");  // nothing before the atlas arrives
  a->atlas = Atlas("star_", 3);
  std::vector<std::string> seen;
  // star_3 becomes the next frame at step 2, and the 2 second interval lasts four steps from
  // there. Steps 3 to 6 show it and step 7 starts again, so 16 steps cover two cycles of six and
  // four steps of a third.
  for (int i = 0; i < 16; ++i) {
    a->Step(0.5f);
    seen.push_back(Shown(*image));
  }
  // 1, 2, 3, then 3 rests while the 2 s interval runs out (counted from when the next
  // frame to show became the last), then 1 again.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"star_1", "star_2", "star_3", "star_3", "star_3", "star_3", "star_1", "star_2",
                                      "star_3", "star_3", "star_3", "star_3", "star_1", "star_2", "star_3", "star_3"}));
  // The cache is shared by name, misses included.
  EXPECT_TRUE(ImageAnimation::s_SpriteDict.count("star_1"));
}

TEST(SpriteRenderAnimation, LoopsWithoutRestOnASceneSprite) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto o = Engine::GameObject::Create("Coin");
  auto r = o->AddComponent<Engine::SpriteRenderer>();
  auto a = o->AddComponent<SpriteRenderAnimation>();
  a->mPrefix = "coin";
  a->mIDX = 2;
  a->mFPS = 10;
  a->atlas = Atlas("coin", 2);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    a->Step(0.1f);
    seen.push_back(r->sprite ? r->sprite->name() : "-");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"coin1", "coin2", "coin1", "coin2", "coin1"}));
}

TEST(AtlasSpriteUV, HandsTheSpriteRectangleToTheMaterial) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto o = Engine::GameObject::Create("Icon");
  auto image = o->AddComponent<Engine::Image>();
  auto uv = o->AddComponent<AtlasSpriteUV>();
  uv->Refresh();  // no sprite: nothing
  EXPECT_FALSE(image->material);
  auto texture = std::make_shared<Engine::Texture2D>(100, 50, Engine::TextureFormat::RGBA32, false, false);
  image->sprite = std::make_shared<Engine::Sprite>("s");
  image->sprite->texture = texture;
  image->sprite->rect = {10, 5, 20, 10};
  uv->Refresh();
  ASSERT_TRUE(image->material);
  // The rectangle arrives as two corners, not as a corner and a size: 10/100 and 5/50 give 0.1 and
  // 0.1, then 30/100 and 15/50 give 0.3 and 0.3.
  EXPECT_EQ(image->material->GetVector("_UVRect"), (Engine::Vector4{0.1f, 0.1f, 0.3f, 0.3f}));
  EXPECT_EQ(image->material->GetVector("_UVScale"), (Engine::Vector4{1, 1, 0, 0}));
}

}  // namespace
