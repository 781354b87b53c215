/*
 * Checks how a button's scale follows presses, by injecting pointer events and stepping the player
 * in fixed time steps. The scale runs from 1 to 1.1 in 0.3 s, so each test picks a number of
 * frames that stops the tween halfway or lets it finish.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "ui/ButtonScale.h"

using namespace QuonCore::UI;

namespace {

struct Pressable {
  UITest::Scene s;
  // Members initialise in order: the scene must come before the button made from it, and the
  // button before its ButtonScale.
  std::shared_ptr<Engine::GameObject> button = s.Add("Ok", 100, 100, 100, 100);
  std::shared_ptr<ButtonScale> scale = button->AddComponent<ButtonScale>();
  void Frames(int n) {
    for (int i = 0; i < n; ++i) s.player.Step(0.05f);
  }
  float X() const { return button->transform()->localScale.x; }
};

TEST(ButtonScale, GrowsWhilePressedAndShrinksOnRelease) {
  Pressable p;
  p.s.events->PointerDown({150, 150});
  p.Frames(3);  // 0.15 of 0.3 s
  EXPECT_NEAR(p.X(), 1.05f, 1e-4);
  // Ten more frames add 0.5 s, well past the end of the tween, so the scale rests at its limit.
  p.Frames(10);
  EXPECT_FLOAT_EQ(p.X(), 1.1f);
  EXPECT_FALSE(p.scale->isPlaying);
  p.s.events->PointerUp({150, 150});
  EXPECT_TRUE(p.scale->isPlaying);
  p.Frames(10);
  EXPECT_FLOAT_EQ(p.X(), 1);
  EXPECT_FALSE(p.scale->isPlaying || p.scale->hasTriggerDown || p.scale->hasTriggerUp);
}

TEST(ButtonScale, DraggingOutRestoresAndTheLaterReleaseDoesNothing) {
  Pressable p;
  p.s.events->PointerDown({150, 150});
  p.Frames(10);
  p.s.events->PointerMove({400, 400});  // out: restore at once
  EXPECT_FALSE(p.scale->hasTriggerDown);
  EXPECT_TRUE(p.scale->tween->isBackward());
  // Two frames are 0.1 s, too short to finish shrinking, so the value lies below the full 1.1.
  p.Frames(2);
  const float shrinking = p.X();
  EXPECT_LT(shrinking, 1.1f);
  p.s.events->PointerMove({150, 150});  // back in: only clears isMoveOut
  EXPECT_FALSE(p.scale->isMoveOut);
  p.s.events->PointerUp({150, 150});  // hasTriggerDown was cleared: nothing
  EXPECT_FALSE(p.scale->hasTriggerUp);
  p.Frames(10);
  EXPECT_FLOAT_EQ(p.X(), 1);
  // The tween is made once and reused by the next press.
  auto first = p.scale->tween;
  p.s.events->PointerDown({150, 150});
  // The same tween object turns forward again, which is why its direction is checked as well as
  // its identity.
  EXPECT_EQ(p.scale->tween, first);
  EXPECT_FALSE(p.scale->tween->isBackward());
}

}  // namespace
