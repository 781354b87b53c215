/*
 * Plays a one-second scale tween forward, reverses it midway, then plays it to the end, checking
 * the scale and the completion callback after fixed frame steps.
 */
#include <gtest/gtest.h>

#include "engine/animation/ScaleTween.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

TEST(ScaleTween, PlaysForwardAndBackwardFromWhereItIsAndStays) {
  Player player{PlayerConfig{}};
  auto o = GameObject::Create("Box");
  EXPECT_EQ(ScaleTween::Create(nullptr, {2, 2, 2}, 1), nullptr);
  auto tween = ScaleTween::Create(o->transform(), {3, 2, 1}, 1);
  int done = 0;
  tween->onComplete = [&] { ++done; };
  tween->PlayForward();
  // Half of the second has passed: x is 1 + (3 - 1) * 0.5 = 2.
  for (int i = 0; i < 5; ++i) player.Step(0.1f);
  EXPECT_NEAR(o->transform()->localScale.x, 2, 1e-4);
  tween->PlayBackward();  // from the middle back to the start
  for (int i = 0; i < 2; ++i) player.Step(0.1f);
  // Going back runs at the same rate: 2 - 0.2 * 2 = 1.6.
  EXPECT_NEAR(o->transform()->localScale.x, 1.6f, 1e-4);
  for (int i = 0; i < 5; ++i) player.Step(0.1f);
  EXPECT_EQ(o->transform()->localScale, (Vector3{1, 1, 1}));
  // The reversal midway did not count as a completion; reaching the start did.
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(tween->isPlaying());
  tween->PlayForward();
  // Two frames more than needed, so the scale must stop exactly at the target.
  for (int i = 0; i < 12; ++i) player.Step(0.1f);
  EXPECT_EQ(o->transform()->localScale, (Vector3{3, 2, 1}));
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(Object::IsNull(tween));  // kept for the next play
}

}  // namespace
