/*
 * Moves, scales and fades objects over time through TweenUtility and checks the values after each
 * step. Tweens are records in static lists: an Add call stores one, Step advances them by a given
 * time, and Update does the same with the delta of the player's current frame. The lists are
 * shared by all tests, so each test clears them before use.
 */
#include <gtest/gtest.h>

#include "animation/TweenUtility.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/TextMeshLabel.h"

using Game::TweenUtility;

namespace {

TEST(TweenUtility, AScaleTweenWaitsItsDelayRunsItsTimeAndIsRemoved) {
  Engine::Player player{Engine::PlayerConfig{}};
  TweenUtility::Clear();
  auto o = Engine::GameObject::Create("Box");
  // The last two arguments are the running time of 2 s and the delay of 1 s. Two steps pass in the
  // delay; the third is 0.5 s into the run, a quarter of the way from 1 to 3, which gives 1.5. The
  // end is reached at 3 s.
  TweenUtility::AddScaleTween(o->transform(), {1, 1, 1}, {3, 3, 3}, 2, 1);
  std::vector<float> x;
  for (int i = 0; i < 8; ++i) {
    TweenUtility::Step(0.5f);
    x.push_back(o->transform()->localScale.x);
  }
  EXPECT_EQ(x, (std::vector<float>{1, 1, 1.5f, 2, 2.5f, 3, 3, 3}));
  EXPECT_TRUE(TweenUtility::scaleTweens.empty());
}

TEST(TweenUtility, MoveAndAlphaTweensAndGoneTargets) {
  Engine::Player player{Engine::PlayerConfig{}};
  TweenUtility::Clear();
  auto parent = Engine::GameObject::Create("Parent");
  parent->transform()->localPosition = {10, 0, 0};
  auto o = Engine::GameObject::Create("Ball");
  o->transform()->SetParent(parent->transform());
  auto label = Engine::GameObject::Create("Label")->AddComponent<Engine::TextMeshLabel>();
  TweenUtility::AddMoveTween(o->transform(), {0, 0, 0}, {4, 0, 0}, 1, 0);
  // The parent sits at x = 10, so a tween that wrote local positions would show 10 here.
  EXPECT_EQ(o->transform()->position(), (Engine::Vector3{0, 0, 0}));  // world position, at once
  TweenUtility::AddTMPAlphaTween(label.get(), 1, 0, 1, 0);
  EXPECT_FLOAT_EQ(label->alpha(), 1);
  TweenUtility::Step(0.25f);
  EXPECT_FLOAT_EQ(o->transform()->position().x, 1);
  EXPECT_FLOAT_EQ(label->alpha(), 0.75f);
  // A destroyed target's record goes at the next step; a removed one at once.
  Engine::GameObject::Destroy(label->gameObject());
  TweenUtility::Step(0.25f);
  EXPECT_TRUE(TweenUtility::alphaTweens.empty());
  TweenUtility::RemoveMoveTween(o->transform());
  EXPECT_TRUE(TweenUtility::moveTweens.empty());
  TweenUtility::Step(1);
  // Stays at 2, the half-way point reached at 0.5 s, because the removed tween no longer moves it.
  EXPECT_FLOAT_EQ(o->transform()->position().x, 2);
  // Update takes the frame's scaled delta.
  TweenUtility::AddScaleTween(o->transform(), {0, 0, 0}, {1, 1, 1}, 1, 0);
  player.Step(0.2f);
  TweenUtility::Update();
  EXPECT_NEAR(o->transform()->localScale.x, 0.2f, 1e-5);
  TweenUtility::Clear();
}

}  // namespace
