/*
 * Drives one Animator, built from a JSON description, through the frames of a Player and compares
 * its state and the callbacks it makes with the expected ones. The fixture registers a behaviour
 * type by name, parses the description and applies it to the component. The behaviours then write
 * to a journal shared by the whole process, which the fixture empties before each test. Parameters
 * are set between frames, and the next frame step acts on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/animation/Animator.h"
#include "engine/assets/AssetSource.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"

namespace {

using Engine::Animator;

// The animator makes its behaviours through a registered factory, so a test has no pointer to
// them; this static list is where their calls can be read back.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

struct Journaling : Engine::StateMachineBehaviour {
  void OnStateEnter(Animator&, const Engine::AnimatorStateInfo& s) override { Journal().push_back("enter " + s.name); }
  void OnStateUpdate(Animator&, const Engine::AnimatorStateInfo& s) override {
    Journal().push_back("update " + s.name);
  }
  void OnStateExit(Animator&, const Engine::AnimatorStateInfo& s) override { Journal().push_back("exit " + s.name); }
};

struct AnimatorTest : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  std::shared_ptr<Animator> animator;

  void SetUp() override {
    // The journal outlives each fixture, so entries of an earlier test would otherwise show up in
    // the comparison.
    Journal().clear();
    Engine::StateMachineBehaviour::RegisterType("Journaling", [] { return std::make_shared<Journaling>(); });
    // Six parameters are described but four count: the one with an empty name and the one of type
    // Colour are dropped. Idle also lists a behaviour of an unregistered type, "Nope", and must
    // still work with its other one.
    auto fields = Engine::AssetSource::ParseJson(R"({
      "parameters": [{"name": "speed", "type": "Float", "default": 0.5}, {"name": "hp", "type": "Int", "default": 3},
                     {"name": "armed", "type": "Bool"}, {"name": "jump", "type": "Trigger"},
                     {"name": "", "type": "Bool"}, {"name": "odd", "type": "Colour"}],
      "states": [
        {"name": "Idle", "behaviours": ["Journaling", {"$type": "Nope"}],
         "transitions": [{"to": "Run", "conditions": [{"parameter": "speed", "mode": "Greater", "threshold": 1}]},
                         {"to": "Jump", "conditions": [{"parameter": "jump", "mode": "If"}, {"parameter": "armed", "mode": "IfNot"}]},
                         {"to": "Dead", "conditions": [{"parameter": "hp", "mode": "Equals", "threshold": 0}]}]},
        {"name": "Run", "behaviours": ["Journaling"],
         "transitions": [{"to": "Idle", "conditions": [{"parameter": "speed", "mode": "Less", "threshold": 1}]}]},
        {"name": "Jump", "behaviours": ["Journaling"], "transitions": [{"to": "Idle"}]},
        {"name": "Dead", "behaviours": ["Journaling"]}],
      "defaultState": "Idle"})",
                                                 nullptr);
    animator = Engine::GameObject::Create("M")->AddComponent<Animator>();
    animator->ApplyFields(*fields);
  }
  std::string State() const { return animator->GetCurrentAnimatorStateInfo().name; }
};

TEST_F(AnimatorTest, ParametersKeepTheirTypesAndUnknownNamesAreWarnedAbout) {
  QuonTest::LogCapture log;
  EXPECT_EQ(animator->parameters().size(), 4u);
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 0.5f);
  EXPECT_EQ(animator->GetInteger("hp"), 3);
  EXPECT_FALSE(animator->GetBool("armed"));
  animator->SetBool("armed", true);
  EXPECT_TRUE(animator->GetBool("armed"));
  animator->SetTrigger("jump");
  EXPECT_TRUE(animator->GetTrigger("jump"));
  animator->ResetTrigger("jump");
  EXPECT_FALSE(animator->GetTrigger("jump"));
  // Writing with the wrong type changes nothing: speed stays 0.5, and the warning is worded like
  // the one for a missing name.
  animator->SetBool("speed", true);  // a float
  EXPECT_FALSE(animator->GetBool("nothing"));
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 0.5f);
  EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "parameter 'nothing' of type Bool does not exist"));
  EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "parameter 'speed' of type Bool does not exist"));
}

TEST_F(AnimatorTest, TransitionsFollowTheParametersAndBehavioursHearEveryStep) {
  // The rows share one animator, so each starts from the state and parameters its predecessor
  // left. hp can be set to 0 only once Idle is current again, because Idle alone has a transition
  // to Dead.
  struct Step {
    std::function<void(Animator&)> change;
    const char* state;
  } steps[] = {
      {[](Animator&) {}, "Idle"},  // the default state is entered on the first step
      {[](Animator& a) { a.SetFloat("speed", 2); }, "Run"},
      {[](Animator& a) { a.SetFloat("speed", 0); }, "Idle"},
      {[](Animator& a) {
         a.SetBool("armed", true);
         a.SetTrigger("jump");
       },
       "Idle"},  // armed: the jump waits, its trigger stays set
      {[](Animator& a) { a.SetBool("armed", false); }, "Jump"},
      {[](Animator&) {}, "Idle"},  // no conditions: straight back
      {[](Animator& a) { a.SetInteger("hp", 0); }, "Dead"},
      {[](Animator&) {}, "Dead"},
  };
  for (const auto& s : steps) {
    s.change(*animator);
    player.Step(0.1f);
    EXPECT_EQ(State(), s.state);
  }
  // Taking the transition from Idle to Jump used up the trigger; the test never resets it.
  EXPECT_FALSE(animator->GetTrigger("jump"));
  // A frame that changes state records an exit and an enter but no update. Updates appear just in
  // the two frames that stay put: the fourth, where armed blocks the jump, and the eighth, in
  // Dead.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"enter Idle", "exit Idle", "enter Run", "exit Run", "enter Idle",
                                                 "update Idle", "exit Idle", "enter Jump", "exit Jump", "enter Idle",
                                                 "exit Idle", "enter Dead", "update Dead"}));
  // Play needs no transition, since Dead has none, and takes effect without a frame step. An
  // unknown name returns false and leaves Run current.
  EXPECT_TRUE(animator->Play("Run"));
  EXPECT_FALSE(animator->Play("Fly"));
  EXPECT_EQ(State(), "Run");
}

}  // namespace
