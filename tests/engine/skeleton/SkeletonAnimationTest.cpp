/*
 * Plays named animations on a stepped player and checks how looping, the completion event and the
 * playing state follow the elapsed time.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/skeleton/SkeletonAnimation.h"

using namespace Engine;

namespace {

TEST(SkeletonAnimation, PlaysLoopsAndReportsEachCompletion) {
  Player player{PlayerConfig{}};
  auto s = GameObject::Create("Hero")->AddComponent<SkeletonAnimation>();
  s->animations = {{"idle", 1.0f}, {"jump", 0.5f}};
  std::vector<std::string> done;
  s->Complete.AddListener([&](const std::string& name) { done.push_back(name); });
  s->loop = true;
  s->set_AnimationName("idle");
  // 25 steps of 0.1 s make 2.5 s, so the 1 s clip ends twice and is halfway through its third
  // round.
  for (int i = 0; i < 25; ++i) player.Step(0.1f);
  EXPECT_EQ(done, (std::vector<std::string>{"idle", "idle"}));
  EXPECT_TRUE(s->isPlaying());
  s->loop = false;
  s->set_AnimationName("jump");
  // One second for a 0.5 s clip: without looping it reports one completion, and the track time
  // stays at the clip's end.
  for (int i = 0; i < 10; ++i) player.Step(0.1f);
  EXPECT_EQ(done.back(), "jump");
  EXPECT_EQ(done.size(), 3u);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->trackTime(), 0.5f);
  s->set_AnimationName("missing");
  EXPECT_FALSE(s->isPlaying());
}

}  // namespace
