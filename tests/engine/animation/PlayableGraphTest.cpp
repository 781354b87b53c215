/*
 * Builds small playable graphs of clip, mixer and script nodes and checks their timing, their
 * connection rules and the pose they write to a bone. Clips come from inline JSON curves, and an
 * animation output links the root node to the Animator of a model with one child bone. Time
 * reaches a graph in two ways: a playing graph advances with the Player's frames, while Evaluate
 * moves it directly by a given number of seconds. Nodes are held through handles that turn invalid
 * once the node or its graph is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/AnimatedProperties.h"
#include "engine/animation/Animator.h"
#include "engine/animation/PlayableGraph.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/AssetSource.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"

namespace {

using Engine::Playable;
using Engine::PlayableGraph;

// Length and looping are written after parsing, so the arguments win over whatever the description
// gave.
std::shared_ptr<Engine::AnimationClip> Clip(const std::string& curves, float length = 1, bool loop = false) {
  std::string error;
  auto fields = Engine::AssetSource::ParseJson(R"({"curves": )" + curves + "}", &error);
  EXPECT_TRUE(fields) << error;
  auto clip = Engine::AnimationClip::FromFields("clip", *fields, &error);
  EXPECT_TRUE(clip) << error;
  clip->length = length;
  clip->isLooping = loop;
  return clip;
}

// x of "Bone" moves from 0 to 10 over one second.
const char* kRamp = R"([{"path": "Bone", "property": "localPosition.x", "keys": [[0, 0], [1, 10]]}])";

// Logs the callbacks in order. The frame time is cut to five characters, so 0.1 s reads "0.100"
// and float noise in later digits cannot break the comparison. A negative clipTime leaves the clip
// alone.
struct Recorder : Engine::PlayableBehaviour {
  std::vector<std::string> calls;
  Playable clip;  // set to `clipTime` in each PrepareFrame
  double clipTime = -1;
  void OnPlayableCreate(Playable) override { calls.push_back("create"); }
  void OnPlayableDestroy(Playable) override { calls.push_back("destroy"); }
  void PrepareFrame(Playable, const Engine::FrameData& info) override {
    calls.push_back("prepare " + std::to_string(info.deltaTime).substr(0, 5));
    if (clipTime >= 0) clip.SetTime(clipTime);
  }
};

// The bone has to be a child of the model, because curve paths such as "Bone" are looked up from
// the Animator's object. Its x of 5 is the rest value that the blending test counts on.
struct PlayableGraphTest : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  std::shared_ptr<Engine::GameObject> model = Engine::GameObject::Create("Model");
  std::shared_ptr<Engine::GameObject> bone = Engine::GameObject::Create("Bone");
  std::shared_ptr<Engine::Animator> animator;

  void SetUp() override {
    bone->transform()->SetParent(model->transform());
    bone->transform()->localPosition = {5, 7, 0};
    animator = model->AddComponent<Engine::Animator>();
  }
  float X() const { return bone->transform()->localPosition.x; }
};

TEST_F(PlayableGraphTest, TheScriptNodeIsToldOfCreationEachFrameBeforeTheEvaluationAndDestruction) {
  auto graph = PlayableGraph::Create("g");
  auto recorder = std::make_shared<Recorder>();
  Playable script = graph->CreateScriptPlayable(recorder, 1);
  Playable clip = graph->CreateClipPlayable(Clip(kRamp));
  ASSERT_TRUE(graph->Connect(clip, script, 0));
  script.SetInputWeight(0, 1);
  graph->CreateAnimationOutput("out", animator)->SetSourcePlayable(script);
  recorder->clip = clip;
  recorder->clipTime = 0.5;  // set in PrepareFrame: the pose of this frame shows it
  // Paused, so the clip does not advance by itself and its time is the one PrepareFrame writes.
  // The ramp then gives 10 * 0.5 = 5.
  clip.Pause();
  player.Step(0.1f);  // not playing yet
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"create"}));
  graph->Play();
  player.Step(0.1f);
  EXPECT_FLOAT_EQ(X(), 5);
  EXPECT_FLOAT_EQ(bone->transform()->localPosition.y, 7);  // not animated: left alone
  // Destroying the graph tells the script node, invalidates the handles to its nodes and removes
  // its outputs.
  graph->Destroy();
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"create", "prepare 0.100", "destroy"}));
  EXPECT_FALSE(script.IsValid());
  EXPECT_FALSE(clip.IsValid());
  EXPECT_EQ(graph->GetOutputCount(), 0);
}

// Each expected time is two frames of 0.1 s, times the time scale if the mode follows game time,
// times the node's speed: 2 * 0.1 * 0.5 * 2 = 0.2 for the third row. A Manual graph ignores the
// frames even while it plays.
TEST_F(PlayableGraphTest, TimeAdvancesByTheGraphsUpdateModeAndEachNodesSpeed) {
  struct Case {
    Engine::DirectorUpdateMode mode;
    double speed;
    double expected;  // after two frames of 0.1 s at time scale 0.5
  } cases[] = {
      {Engine::DirectorUpdateMode::GameTime, 1, 0.1},
      {Engine::DirectorUpdateMode::UnscaledGameTime, 1, 0.2},
      {Engine::DirectorUpdateMode::GameTime, 2, 0.2},
      {Engine::DirectorUpdateMode::Manual, 1, 0},
  };
  Engine::Time::set_timeScale(0.5f);
  for (const auto& c : cases) {
    auto graph = PlayableGraph::Create();
    graph->SetTimeUpdateMode(c.mode);
    Playable clip = graph->CreateClipPlayable(Clip(kRamp));
    clip.SetSpeed(c.speed);
    graph->Play();
    player.Step(0.1f);
    player.Step(0.1f);
    EXPECT_NEAR(clip.GetTime(), c.expected, 1e-6) << static_cast<int>(c.mode) << " " << c.speed;
  }
  // The time scale is global, so it is put back for the tests that run after this one.
  Engine::Time::set_timeScale(1);
}

// Evaluate works here on a graph that was never played. The second call would bring the time to
// 0.4, but it stops at the duration of 0.25 and the node counts as done. A paused node stands
// still under Evaluate too.
TEST_F(PlayableGraphTest, ClipNodesPauseAndFinishAtTheirDuration) {
  auto graph = PlayableGraph::Create();
  Playable clip = graph->CreateClipPlayable(Clip(kRamp));
  clip.SetDuration(0.25);
  graph->Evaluate(0.2f);
  EXPECT_FALSE(clip.IsDone());
  graph->Evaluate(0.2f);
  EXPECT_TRUE(clip.IsDone());
  EXPECT_DOUBLE_EQ(clip.GetTime(), 0.25);
  graph->Evaluate(0.2f);
  EXPECT_DOUBLE_EQ(clip.GetTime(), 0.25);  // done: held
  clip.SetTime(0);                         // a new time starts it again
  EXPECT_FALSE(clip.IsDone());
  clip.Pause();
  graph->Evaluate(0.2f);
  EXPECT_DOUBLE_EQ(clip.GetTime(), 0);
  clip.Play();
  graph->Evaluate(0.2f);
  EXPECT_NEAR(clip.GetTime(), 0.2, 1e-6);
}

// A connection needs a free input that exists, a source that feeds nothing yet, both nodes in the
// same graph and no loop. Each refusal below breaks one of these rules.
TEST_F(PlayableGraphTest, ConnectRefusesWhatWouldBreakTheTree) {
  auto graph = PlayableGraph::Create();
  auto other = PlayableGraph::Create();
  Playable mixer = graph->CreateMixerPlayable(2);
  Playable inner = graph->CreateMixerPlayable(1);
  Playable a = graph->CreateClipPlayable(Clip(kRamp));
  Playable b = graph->CreateClipPlayable(Clip(kRamp));
  Playable foreign = other->CreateClipPlayable(Clip(kRamp));
  EXPECT_FALSE(graph->CreateClipPlayable(nullptr).IsValid());
  ASSERT_TRUE(graph->Connect(inner, mixer, 0));
  ASSERT_TRUE(graph->Connect(a, inner, 0));
  EXPECT_FALSE(graph->Connect(mixer, inner, 0));  // taken
  EXPECT_FALSE(graph->Connect(b, mixer, 0));      // taken
  EXPECT_FALSE(graph->Connect(b, mixer, 2));      // no such input
  EXPECT_FALSE(graph->Connect(a, mixer, 1));      // a already feeds inner
  EXPECT_FALSE(graph->Connect(foreign, mixer, 1));
  // Input 0 of inner is taken, so a second, free input is needed to show that the cycle itself is
  // refused.
  inner.SetInputCount(2);
  EXPECT_FALSE(graph->Connect(mixer, inner, 1));  // a cycle
  // The refused attempts left b unconnected, so it can still be joined here.
  EXPECT_TRUE(graph->Connect(b, mixer, 1));
  EXPECT_EQ(b.GetOutput(), mixer);
  // Disconnecting clears both ends: the source loses its output and the mixer its input.
  graph->Disconnect(mixer, 1);
  EXPECT_FALSE(b.GetOutput().IsValid());
  EXPECT_FALSE(mixer.GetInput(1).IsValid());
  // Destroying a node frees its slot; the old handle stays invalid when it is reused.
  a.Destroy();
  EXPECT_FALSE(a.IsValid());
  EXPECT_FALSE(inner.GetInput(0).IsValid());
  // Created right after a was destroyed so that it can take over the freed slot; a must not come
  // alive again with it.
  Playable reused = graph->CreateMixerPlayable(0);
  EXPECT_TRUE(reused.IsValid());
  EXPECT_FALSE(a.IsValid());
  a.SetTime(3);  // ignored
  // Reading through an invalid handle gives 0 and not the 3 just passed to SetTime.
  EXPECT_EQ(a.GetTime(), 0);
  inner.SetInputCount(0);
  EXPECT_EQ(inner.GetInputCount(), 0);
}

// Both clips are paused and evaluated with a step of 0, so the results depend on weights and set
// times alone. The second clip also animates a path that has no object, which must not disturb the
// rest.
TEST_F(PlayableGraphTest, TheOutputBlendsByWeightAndFillsTheRestWithTheRestPose) {
  auto graph = PlayableGraph::Create();
  Playable mixer = graph->CreateMixerPlayable(2);
  Playable ramp = graph->CreateClipPlayable(Clip(kRamp));
  Playable glow = graph->CreateClipPlayable(Clip(R"([{"path": "Bone", "property": "glow", "keys": [[0, 4]]},
               {"path": "Missing/Part", "property": "localScale", "keys": [[0, 2, 2, 2]]}])"));
  graph->Connect(ramp, mixer, 0);
  graph->Connect(glow, mixer, 1);
  graph->CreateAnimationOutput("out", animator)->SetSourcePlayable(mixer);
  ramp.SetTime(1);
  ramp.Pause();
  glow.Pause();
  mixer.SetInputWeight(0, 0.25f);
  mixer.SetInputWeight(1, 0.5f);
  graph->Evaluate(0);
  // The weight of glow does not count here because that clip has no curve for the position: 0.25 *
  // 10 + 0.75 * 5 = 6.25.
  EXPECT_FLOAT_EQ(X(), 0.25f * 10 + 0.75f * 5);  // the rest pose fills what the weights leave
  // glow is not a transform property, so its value lands in this component, which the test never
  // adds itself. With nothing to fill the remaining weight it is 0.5 * 4 = 2.
  auto props = bone->GetComponent<Engine::AnimatedProperties>();
  ASSERT_TRUE(props);
  EXPECT_FLOAT_EQ(props->Get("glow"), 0.5f * 4);
  mixer.SetInputWeight(0, 0);
  mixer.SetInputWeight(1, 0);
  // A value that neither the ramp nor the rest pose would produce, so any write by the graph would
  // show.
  bone->transform()->localPosition.x = 42;
  graph->Evaluate(0);
  EXPECT_FLOAT_EQ(X(), 42);  // no weight: nothing is written
  // A looping clip wraps; a destroyed bone is skipped.
  auto looping = Clip(kRamp, 1, true);
  Playable loop = graph->CreateClipPlayable(looping);
  mixer.SetInputCount(3);
  graph->Connect(loop, mixer, 2);
  mixer.SetInputWeight(2, 1);
  // With a length of 1 the time 2.5 wraps to 0.5, where the ramp is at 5.
  loop.SetTime(2.5);
  loop.Pause();
  graph->Evaluate(0);
  EXPECT_FLOAT_EQ(X(), 5);
  // The fixture still holds the C++ object, but the engine object is gone; the last Evaluate has
  // to get through without touching it.
  Engine::GameObject::Destroy(bone.get());
  graph->Evaluate(0);
}

}  // namespace
