/*
 * Plays sprite sequences on image components and checks that animations sharing a group name stay
 * in step, while those that do not fit the group run by themselves. The Frames fixture owns the
 * player and eight numbered sprites, builds animations from them and advances time; the sprite
 * shown on the image is then read back as a number. Groups live in static storage and advance in
 * UIMgr::Update, after the components, so a frame needs both steps in that order.
 */
#include <gtest/gtest.h>

#include <set>

#include "animation/SpriteAnimation.h"
#include "animation/SpriteAnimationGroup.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "ui/UIMgr.h"

using namespace QuonCore::UI;

namespace {

// The groups are static and would outlive a test, so they are cleared on both sides of it.
struct Frames {
  Engine::Player player{Engine::PlayerConfig{}};
  std::vector<std::shared_ptr<Engine::Sprite>> sprites;
  Frames() {
    SpriteAnimationGroup::Clear();
    // The number in the name is what Shown reads back: "f3" on the image gives 3.
    for (int i = 0; i < 8; ++i) sprites.push_back(std::make_shared<Engine::Sprite>("f" + std::to_string(i)));
  }
  ~Frames() { SpriteAnimationGroup::Clear(); }
  std::shared_ptr<SpriteAnimation> Make(int frames, int fps, const std::string& group, bool loop = true,
                                        bool ignoreTimeScale = true) {
    auto o = Engine::GameObject::Create("Anim");
    // Kept inactive while the fields are filled in. Activation comes last, so frames, fps and
    // group are known when the animation looks for its group; the tests read selfControl right
    // after Make.
    o->SetActive(false);
    o->AddComponent<Engine::Image>();
    auto a = o->AddComponent<SpriteAnimation>();
    a->frames.assign(sprites.begin(), sprites.begin() + frames);
    a->fps = fps;
    a->group = group;
    a->loop = loop;
    a->ignoreTimeScale = ignoreTimeScale;
    o->SetActive(true);
    return a;
  }
  // One frame as the framework runs it: the components, then the UI manager's groups.
  void Frame(float dt) {
    player.Step(dt);
    UIMgr::Update();
  }
  // Gives -1 when the image is gone or has no sprite, which no real frame number can equal.
  static int Shown(const SpriteAnimation& a) {
    auto image = a.image.lock();
    return image && image->sprite ? std::stoi(image->sprite->name().substr(1)) : -1;
  }
};

TEST(SpriteAnimation, MembersOfAGroupShowTheSameFrameAndMisfitsRunAlone) {
  Frames f;
  auto a = f.Make(8, 12, "a");
  f.Frame(0.03f);
  auto b = f.Make(8, 12, "a");  // joins later, in step at once
  auto c = f.Make(6, 12, "a");  // another frame count: by itself
  auto d = f.Make(8, 12, "a", false);
  EXPECT_FALSE(a->selfControl);
  EXPECT_FALSE(b->selfControl);
  EXPECT_TRUE(c->selfControl);
  EXPECT_TRUE(d->selfControl);  // groups take only looping members
  EXPECT_EQ(SpriteAnimationGroup::s_Groups["a"]->m_Animations.size(), 2u);
  std::vector<int> seen;
  // At 12 frames per second the eight sprites take about 0.67 s, so 40 frames of 0.03 s cover the
  // whole cycle at least once.
  for (int i = 0; i < 40; ++i) {
    f.Frame(0.03f);
    ASSERT_EQ(Frames::Shown(*a), Frames::Shown(*b)) << i;
    seen.push_back(Frames::Shown(*a));
  }
  EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 8u);  // it cycles through all
  // Disabled: leaves the group, which is kept.
  b->set_enabled(false);
  EXPECT_EQ(SpriteAnimationGroup::s_Groups["a"]->m_Animations.size(), 1u);
}

TEST(SpriteAnimation, ANonLoopingAnimationStopsOnItsLastFrame) {
  Frames f;
  // At 10 frames per second a sprite lasts 0.1 s, so each step of 0.11 s moves on by one. The
  // surplus of 0.01 s per step adds up to only 0.08 s after 8 steps and never skips a sprite.
  auto a = f.Make(4, 10, "");
  std::vector<int> seen{Frames::Shown(*a)};
  for (int i = 0; i < 8; ++i) {
    f.Frame(0.11f);
    seen.push_back(Frames::Shown(*a));
  }
  a->loop = false;
  a->Play();
  std::vector<int> once{Frames::Shown(*a)};
  for (int i = 0; i < 6; ++i) {
    f.Frame(0.11f);
    once.push_back(Frames::Shown(*a));
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
  EXPECT_EQ(once, (std::vector<int>{0, 1, 2, 3, 3, 3, 3}));
  // While paused, a sprite set by hand stays. The indices just outside the range 0 to 3 are
  // ignored and change neither the image nor spriteIndex.
  a->Pause();
  a->UpdateSprite(1);
  f.Frame(0.11f);
  EXPECT_EQ(Frames::Shown(*a), 1);
  for (int bad : {-1, 4}) {
    a->UpdateSprite(bad);
    EXPECT_EQ(Frames::Shown(*a), 1);
    EXPECT_EQ(a->spriteIndex, 1);
  }
}

TEST(SpriteAnimationGroup, AddRefusesWhatCannotBeGrouped) {
  Frames f;
  EXPECT_FALSE(SpriteAnimationGroup::Add(nullptr));
  EXPECT_TRUE(f.Make(0, 10, "g")->selfControl);
  EXPECT_TRUE(f.Make(3, 0, "g")->selfControl);
  EXPECT_TRUE(f.Make(3, 10, "  ")->selfControl);
  auto scaled = f.Make(3, 10, "g", true, false);  // makes group "g" from it
  EXPECT_FALSE(scaled->selfControl);
  auto unscaled = f.Make(3, 10, "g");
  EXPECT_TRUE(unscaled->selfControl);                    // another clock
  EXPECT_TRUE(SpriteAnimationGroup::Add(scaled.get()));  // once only
  EXPECT_EQ(SpriteAnimationGroup::s_Groups["g"]->m_Animations.size(), 1u);
}

}  // namespace
