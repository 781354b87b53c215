/*
 * Checks three components that pass values on to what draws a model or effect: sorting from a
 * canvas to effect renderers, shadow values to materials, and animation requests to a skeleton.
 * The objects are built in code, and the player is stepped by hand because the components do their
 * work when they start or as time passes. What has arrived at the renderers, materials or skeleton
 * is then checked.
 */
#include <gtest/gtest.h>

#include "animation/EffectRenderQueue.h"
#include "animation/ModelShaderArg.h"
#include "animation/SpineController.h"
#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/Renderer.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/ui/Canvas.h"

namespace {

TEST(EffectRenderQueue, EffectsDrawJustAboveTheCanvasThatSortsThem) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto root = Engine::GameObject::Create("Canvas");
  auto top = root->AddComponent<Engine::Canvas>();
  top->sortingOrder = 1;
  auto panel = Engine::GameObject::Create("Panel");
  panel->transform()->SetParent(root->transform());
  auto sorted = panel->AddComponent<Engine::Canvas>();
  sorted->overrideSorting = true;
  sorted->sortingOrder = 5;
  sorted->sortingLayerName = "UI";
  auto fx = Engine::GameObject::Create("Fx");
  fx->transform()->SetParent(panel->transform());
  auto spark = Engine::GameObject::Create("Spark");
  spark->transform()->SetParent(fx->transform());
  auto a = fx->AddComponent<Engine::ParticleSystemRenderer>();
  auto b = spark->AddComponent<Engine::MeshRenderer>();
  // Sits on Fx alone, yet Spark below it is sorted as well. Both get order 6, one above the
  // panel's 5, and not 2 from the root canvas.
  fx->AddComponent<Game::UI::EffectRenderQueue>();
  player.Step(0.02f);
  // The casts give both pointers one type, which the braced list needs.
  for (auto* r : {static_cast<Engine::Renderer*>(a.get()), static_cast<Engine::Renderer*>(b.get())}) {
    EXPECT_EQ(r->sortingOrder, 6);
    EXPECT_EQ(r->sortingLayerName, "UI");
  }
  // Without a sorting canvas above: the topmost object's canvas.
  sorted->overrideSorting = false;
  EXPECT_EQ(Game::UI::EffectRenderQueue::FindCanvas(*fx), top.get());
  // Outside any canvas: none.
  auto loose = Engine::GameObject::Create("Loose");
  EXPECT_EQ(Game::UI::EffectRenderQueue::FindCanvas(*loose), nullptr);
}

TEST(ModelShaderArg, FeedsShadowValuesToTheModelsMaterialsOfItsShaders) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto changing = Engine::Shader::Create("Custom/ModelChangeColorNotCull");
  auto other = Engine::Shader::Create("Custom/Other");
  auto model = Engine::GameObject::Create("Model");
  model->transform()->localPosition = {1, 2, 3};
  auto body = Engine::GameObject::Create("Body");
  body->transform()->SetParent(model->transform());
  auto skin = body->AddComponent<Engine::SkinnedMeshRenderer>();
  // Puts one material for each shader on the same renderer, so the second can show that a material
  // with another shader is left alone.
  for (const auto& shader : {changing, other}) {
    auto m = std::make_shared<Engine::Material>("m");
    m->shader = shader;
    skin->materials.push_back(m);
  }
  auto arg = model->AddComponent<ModelShaderArg>();
  player.Step(0.02f);  // done when it starts
  const auto& fed = *skin->materials[0];
  // The model stands at 1, 2, 3, and its y arrives lowered by 0.2 as 1.8.
  EXPECT_EQ(fed.GetVector("_PlayerPos"), (Engine::Vector4{1, 1.8f, 3, 0}));
  EXPECT_EQ(fed.GetVector("_LightDirection"), (Engine::Vector4{-1.69f, 9.87f, 1.4f, 0}));
  EXPECT_FLOAT_EQ(fed.GetFloat("_ShadowTransparent"), 0.284f);
  EXPECT_FALSE(skin->materials[1]->HasProperty("_PlayerPos"));
  arg->iShadowTransparent = 0.5f;
  // RefreshShadow hands over the changed value without another step. fed refers to the same
  // material and so sees it.
  arg->RefreshShadow();
  EXPECT_FLOAT_EQ(fed.GetFloat("_ShadowTransparent"), 0.5f);
}

TEST(SpineController, StartsAnimationsAndReportsTheirCompletion) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto o = Engine::GameObject::Create("Hero");
  // The object stays inactive until its animation list and both components are in place.
  o->SetActive(false);
  auto skeleton = o->AddComponent<Engine::SkeletonAnimation>();
  skeleton->animations = {{"attack", 0.3f}};
  auto spine = o->AddComponent<Game::Spine::SpineController>();
  o->SetActive(true);
  int done = 0;
  spine->PlayComplete([&] { ++done; });
  spine->PlayAnimation("attack", false);
  EXPECT_EQ(skeleton->AnimationName(), "attack");
  EXPECT_FALSE(skeleton->loop);
  // Five steps of 0.1 run past the 0.3 seconds of attack, so a report repeated after the end would
  // show in done.
  for (int i = 0; i < 5; ++i) player.Step(0.1f);
  EXPECT_EQ(done, 1);
  spine->PlayComplete(nullptr);  // replaced: nothing is called
  spine->PlayAnimation("attack", true);
  for (int i = 0; i < 5; ++i) player.Step(0.1f);
  EXPECT_EQ(done, 1);
}

}  // namespace
