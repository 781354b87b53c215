/*
 * Drives a ModelPlayable frame by frame and checks which animation state is current, how weights
 * move between states, when events fire and what pose results. The first tests use a MixerRig:
 * they describe states with Info, issue requests such as Play or ForceCrossFade, run frames of
 * known length and then read states, queue and mixer weights. Requests take effect at once or wait
 * in a queue served at the start of a frame, and the frame that enables a state does not advance
 * its time, so expected times count from the frame after it. The last test plays real clips on
 * small object trees and compares pooled models with a separate calculation and with twins
 * evaluated alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AnimTestSupport.h"
#include "animation/ModelPlayable.h"
#include "engine/animation/AnimatedProperties.h"
#include "engine/animation/Animator.h"
#include "engine/animation/Rotation.h"
#include "engine/core/GameObject.h"

namespace {

using Game::Animation::AnimInfo;
using QuonTest::Info;
using QuonTest::MixerRig;

// Each case plays "cur", requests "req" and measures when the change happens. With forceLength
// 0.45 the current time is 0.5 after frame 5, but the queue was already served in that frame;
// frame 6 is the first to see 0.5, so the start is expected at 0.6. For 0.75 the same count gives
// 0.9.
TEST(ModelPlayableTest, PriorityAndForceLengthDecideWhenAQueuedRequestStarts) {
  struct Case {
    const char* what;
    bool curLoop;
    int32_t curPriority;
    float curForceLength;
    int32_t reqPriority;
    bool queued;          // the request waits instead of starting at once
    float expectedStart;  // seconds after the request at which it has started; < 0: never within 2 s
  } cases[] = {
      {"higher priority interrupts at once", true, 1, 0, 2, false, 0},
      {"looping, equal priority: yields on the next frame", true, 1, 0, 1, true, 0.1f},
      {"looping, higher priority: never yields by itself", true, 5, 0, 1, true, -1},
      // The queue is served before the frame's time advances: the first frame that sees
      // the current state's time at its forceLength starts the request.
      {"non-looping, equal priority: yields at its forceLength", false, 1, 0.45f, 1, true, 0.6f},
      {"non-looping, higher priority: yields at its forceLength", false, 3, 0.75f, 1, true, 0.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The length of 10 keeps "cur" from reaching its end within the two seconds tested, so only
    // priority and forceLength can let the request in.
    MixerRig rig({Info("cur", c.curLoop, 10, c.curForceLength, c.curPriority), Info("req", true, 1, 0, c.reqPriority)});
    rig.mp->ForcePlay("cur", 0);
    rig.Frame(0.1f);  // the enable frame: time starts advancing on the next
    rig.mp->Play("req", 0);
    EXPECT_EQ(rig.mp->queue().size(), c.queued ? 1u : 0u);
    // Stays -1 when no frame within the 2 s window shows "req" as current; the loop leaves early
    // once it does.
    float started = -1;
    for (int frame = 1; frame <= 20 && started < 0; ++frame) {
      rig.Frame(0.1f);
      if (rig.Current() == "req") started = static_cast<float>(frame) * 0.1f;
    }
    if (!c.queued) {
      EXPECT_EQ(rig.Current(), "req");
    } else if (c.expectedStart < 0) {
      EXPECT_EQ(rig.Current(), "cur");
      EXPECT_EQ(rig.mp->queue().size(), 1u);
    } else {
      EXPECT_NEAR(started, c.expectedStart, 0.01f);
      EXPECT_FALSE(rig.State("cur").m_Enabled);
      EXPECT_TRUE(rig.mp->queue().empty());
    }
  }
}

// Both requests are kept until the next frame, which drops all but the newest. "boss" loops with a
// higher priority, so it does not yield by itself and the surviving request can be watched while
// it waits.
TEST(ModelPlayableTest, AWaitingQueueIsReducedToTheLatestRequest) {
  MixerRig rig({Info("boss", true, 1, 0, 5), Info("a", true, 1), Info("b", true, 1)});
  rig.mp->ForcePlay("boss", 0);
  rig.Frame(0.1f);
  rig.mp->Play("a", 0);
  rig.mp->Play("b", 0.25f);
  ASSERT_EQ(rig.mp->queue().size(), 2u);
  rig.Frame(0.1f);
  ASSERT_EQ(rig.mp->queue().size(), 1u);
  // The start time travels with the queued entry, so 0.25 must still be there when the request is
  // finally served.
  EXPECT_EQ(rig.mp->queue()[0], (Game::Animation::QueuedAnimState{rig.Index("b"), 0.25f, 0}));
  rig.Frames(10, 0.1f);
  EXPECT_EQ(rig.Current(), "boss");
  rig.mp->Stop();  // the current state changes: the waiting request goes
  rig.Frame(0.1f);
  EXPECT_EQ(rig.Current(), "b");
  // Still 0.25 and not 0.35, because the frame that serves the queue only enables "b" and does not
  // advance it.
  EXPECT_FLOAT_EQ(static_cast<float>(rig.State("b").time), 0.25f);
}

TEST(ModelPlayableTest, CrossFadesMoveWeightsLinearlyAndTheMixerAlwaysSumsToOne) {
  // Frames of 1/8 s keep the float steps exact.
  const float dt = 0.125f;
  // With frames of 0.125 s, a fade of 0.5 s takes 4 frames and one of 0.25 s takes 2. A fade time
  // of 0 completes in the first frame after the request.
  struct Case {
    float fadeTime;
    int framesToEnd;  // frames until the outgoing state is stopped
  } cases[] = {{0, 1}, {0.5f, 4}, {0.25f, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fadeTime);
    MixerRig rig({Info("a", true, 1), Info("b", true, 1)});
    rig.mp->ForcePlay("a", 0);
    rig.Frame(dt);
    ASSERT_FLOAT_EQ(rig.MixerWeight("a"), 1);
    rig.mp->ForceCrossFade("b", 0, c.fadeTime);
    // The incoming state is current as soon as the fade is requested, before any weight has moved.
    EXPECT_EQ(rig.Current(), "b");
    for (int frame = 1; frame <= c.framesToEnd; ++frame) {
      rig.Frame(dt);
      EXPECT_NEAR(rig.MixerSum(), 1, 1e-6);
      // For a fade of 0.5 s the first frame gives 0.125 / 0.5 = 0.25 for "b" and 0.75 for "a". The
      // zero case is split off to avoid dividing by zero.
      const float expectedB = c.fadeTime > 0 ? std::min(1.0f, frame * dt / c.fadeTime) : 1.0f;
      EXPECT_NEAR(rig.MixerWeight("b"), expectedB, 1e-6) << "frame " << frame;
      EXPECT_NEAR(rig.MixerWeight("a"), 1 - expectedB, 1e-6) << "frame " << frame;
      // The outgoing state stays enabled while it has weight and is disabled in the very frame in
      // which its weight reaches 0, not one frame later.
      EXPECT_EQ(rig.State("a").m_Enabled, frame < c.framesToEnd) << "frame " << frame;
    }
    EXPECT_FLOAT_EQ(rig.State("a").m_Weight, 0);
    EXPECT_FLOAT_EQ(rig.State("b").m_Weight, 1);
    EXPECT_EQ(rig.Current(), "b");
    // Nothing changes any more: the mixer's weights are not pushed again.
    rig.mp->mixer().SetInputWeight(rig.Index("b"), 0.25f);
    // The 0.25 written by hand survives only if these frames leave the mixer alone; a push of the
    // state's weight would bring back 1.
    rig.Frames(3, dt);
    EXPECT_FLOAT_EQ(rig.MixerWeight("b"), 0.25f);
  }
}

// Interrupts a fade with a second one. After 0.1 s at speed 5, "a" is down to 0.5; spreading that
// over the new 1 s fade would give 0.5 per second and keep "a" audible in the blend for another
// second. Keeping speed 5 takes it to 0 in the next frame.
TEST(ModelPlayableTest, AFadeBackKeepsTheFasterFadeAndStopsTheOutgoingState) {
  MixerRig rig({Info("a", true, 1), Info("b", true, 1), Info("c", true, 1)});
  rig.mp->ForcePlay("a", 0);
  rig.Frame(0.1f);
  rig.mp->ForceCrossFade("b", 0, 0.2f);  // a fades out at 5 per second
  rig.Frame(0.1f);
  rig.mp->ForceCrossFade("c", 0, 1.0f);  // a would fade at 0.5 per second: the faster fade stays
  EXPECT_FLOAT_EQ(rig.State("a").m_FadeSpeed, 5);
  rig.Frame(0.1f);
  EXPECT_FALSE(rig.State("a").m_Enabled);
  // The states' own weights do not add up to 1 here: "a" has gone, "c" has only 0.1 and "b" has at
  // most 0.5. The mixer's sum is 1 because its inputs are the weights divided by their total.
  EXPECT_NEAR(rig.MixerSum(), 1, 1e-6);
  // The fade to "c" needs 1 s from its request; 1.2 s more leaves room for rounding before the
  // final weights are checked.
  rig.Frames(12, 0.1f);
  EXPECT_EQ(rig.Current(), "c");
  EXPECT_FALSE(rig.State("b").m_Enabled);
  EXPECT_FLOAT_EQ(rig.MixerWeight("c"), 1);
}

// An event fires when it lies after the frame's start time and no later than its end time. An
// event at 0.2 with frames of 0.2 therefore fires in the step from 0 to 0.2 and not in the one
// from 0.2 to 0.4, and an event at 0 is never passed. A looping state's time keeps growing beyond
// the clip's length, so an event at 0.25 is passed once, in the first round.
TEST(ModelPlayableTest, EventsFireOnceAtTheEdgesOfEachFrameAndLoopsDoNotRepeatThem) {
  struct Case {
    const char* what;
    bool loop;
    float length;
    float eventTime;
    double speed;
    std::vector<float> frames;  // deltas after the enable frame
    int expected;
  } cases[] = {
      {"passing 0.5 at speed 1 fires once", false, 2, 0.5f, 1, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, 1},
      {"an event at a frame's end fires in that frame only", false, 2, 0.2f, 1, {0.2f, 0.2f}, 1},
      {"an event at the start time does not fire", false, 2, 0, 1, {0.1f, 0.1f}, 0},
      {"negative speed fires nothing", false, 2, 0.5f, -1, {0.3f, 0.3f}, 0},
      {"looping: the first pass only", true, 1, 0.25f, 1, {0.5f, 0.5f, 0.5f, 0.5f}, 1},
      {"looping: one frame spanning several passes", true, 1, 0.25f, 1, {3.5f}, 1},
      {"looping: an event at the clip's start never fires", true, 1, 0, 1, {1.0f, 1.0f, 0.5f}, 0},
      {"looping at double speed", true, 1, 0.5f, 2, {1.0f, 1.0f}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MixerRig rig({Info("s", c.loop, c.length, 0.1f)});
    std::vector<int32_t> fired;
    rig.mp->SetAnimEventListener([&fired](int32_t id) { fired.push_back(id); });
    rig.mp->AddAnimEvent("s", 7, c.eventTime);
    // The speed is set before the state plays and must survive ForcePlay. In the negative case,
    // time would otherwise reach 0.6 in the second frame and pass the event at 0.5.
    rig.mp->SetSpeed("s", c.speed);
    rig.mp->ForcePlay("s", 0);
    // This frame enables the state and leaves its time at 0, so its 0.1 s is not part of the
    // case's frames.
    rig.Frame(0.1f);
    for (float dt : c.frames) rig.Frame(dt);
    EXPECT_EQ(static_cast<int>(fired.size()), c.expected);
    for (int32_t id : fired) EXPECT_EQ(id, 7);
  }
}

TEST(ModelPlayableTest, EventsKeepTimeOrderAndANegativeTimeMeansTheForceLength) {
  MixerRig rig({Info("s", false, 2, 0.3f)});
  std::vector<int32_t> fired;
  rig.mp->SetAnimEventListener([&fired](int32_t id) { fired.push_back(id); });
  // Added out of order on purpose: the later event goes in first, and the list must still end up
  // sorted by time.
  rig.mp->AddAnimEvent("s", 2, 0.6f);
  rig.mp->AddAnimEvent("s", 1, -1);  // at forceLength 0.3
  // No state has this name, so nothing is added and the count below stays at 2.
  rig.mp->AddAnimEvent("nobody", 9, 0.1f);
  ASSERT_EQ(rig.State("s").animEvents.size(), 2u);
  EXPECT_FLOAT_EQ(rig.State("s").animEvents[0].time, 0.3f);
  rig.mp->ForcePlay("s", 0);
  rig.Frame(0.1f);
  // A single frame from 0 to 1.0 passes both 0.3 and 0.6, so the order of the ids shows the order
  // inside one frame.
  rig.Frame(1.0f);
  EXPECT_EQ(fired, (std::vector<int32_t>{1, 2}));
  // A listener that clears the events while they fire stops the rest.
  rig.mp->AddAnimEvent("s", 3, 1.2f);
  rig.mp->AddAnimEvent("s", 4, 1.3f);
  rig.mp->SetAnimEventListener([&](int32_t id) {
    fired.push_back(id);
    rig.mp->ClearAllAnimEvents();
  });
  rig.Frame(0.5f);
  EXPECT_EQ(fired, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(rig.State("s").animEvents.empty());
}

// A clip that ends is kept enabled on its last pose only if it has stopAtEnd and is also the
// current state. With either condition missing it is stopped and its weight drops to 0.
TEST(ModelPlayableTest, TheEndOfANonLoopingClipStopsItUnlessItHoldsAtTheEnd) {
  struct Case {
    bool stopAtEnd;
    bool current;  // played as the current state, else faded in beside another
  } cases[] = {{false, true}, {true, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stopAtEnd ? "stopAtEnd" : "no stopAtEnd") + (c.current ? ", current" : ", other"));
    MixerRig rig({Info("once", false, 0.5f, 0.2f, 0, c.stopAtEnd), Info("loop", true, 1)});
    rig.mp->ForcePlay("once", 0);
    // A 10 s fade is far from over after 0.8 s, so in this case it is the end of the clip, not the
    // fade, that stops "once".
    if (!c.current) rig.mp->ForceCrossFade("loop", 0, 10);  // "once" stays enabled, fading slowly
    // One enable frame and seven frames of 0.1 s bring the time to 0.7, past the clip's length of
    // 0.5.
    rig.Frames(8, 0.1f);
    const bool holds = c.stopAtEnd && c.current;
    EXPECT_EQ(rig.State("once").m_Enabled, holds);
    if (holds) {
      EXPECT_FLOAT_EQ(rig.State("once").m_Weight, 1);
      EXPECT_EQ(rig.Current(), "once");
      EXPECT_TRUE(rig.mp->playable(rig.Index("once")).IsDone());
    } else {
      // When the current state ends without holding, no state is current and the name is empty; an
      // ending state beside the current one leaves "loop" in place.
      EXPECT_EQ(rig.Current(), c.current ? "" : "loop");
      EXPECT_FLOAT_EQ(rig.State("once").m_Weight, 0);
    }
  }
}

// The same request is made on both sides of the forceLength: at 0.3 it has to wait in the queue,
// and past 0.5 it takes effect inside the call to Play.
TEST(ModelPlayableTest, ReplayingTheCurrentStateAfterItsForceLengthRestartsItInPlace) {
  MixerRig rig({Info("hit", false, 2, 0.5f)});
  rig.mp->ForcePlay("hit", 0);
  rig.Frames(4, 0.1f);  // time 0.3: below forceLength, so the request is queued
  rig.mp->Play("hit", 0.1f);
  EXPECT_EQ(rig.mp->queue().size(), 1u);
  rig.Frames(4, 0.1f);  // the queue's ForcePlay restarted it at 0.1
  EXPECT_TRUE(rig.mp->queue().empty());
  rig.Frames(6, 0.1f);  // past forceLength
  const double before = rig.State("hit").time;
  // The immediate restart checked next depends on being past the forceLength; with less time the
  // request would be queued again and the later checks would mean nothing.
  ASSERT_GE(before, 0.5);
  rig.mp->Play("hit", 0.1f);
  EXPECT_TRUE(rig.mp->queue().empty());
  EXPECT_FLOAT_EQ(static_cast<float>(rig.State("hit").time), 0.1f);
  // The clip's node is moved along with the state during the call, so no frame is needed before
  // both show 0.1.
  EXPECT_FLOAT_EQ(static_cast<float>(rig.mp->playable(rig.Index("hit")).GetTime()), 0.1f);
  // A restart in place does not switch the state off and on, so it raises no enable change and
  // keeps its full weight without a new fade.
  EXPECT_FALSE(rig.State("hit").m_EnabledChanged);
  EXPECT_FLOAT_EQ(rig.State("hit").m_Weight, 1);
}

// Covers the ways to halt playback: Stop with a name, which disables the state and pauses its
// node; ForceUpdate, which poses without playing; and Clear, which leaves no current state and
// sets bStop, so that frames serve nothing until the flag is lowered.
TEST(ModelPlayableTest, StopsForceUpdateAndClearFreezing) {
  MixerRig rig({Info("a", true, 1), Info("b", true, 1)});
  rig.mp->ForcePlay("a", 0);
  rig.Frames(3, 0.1f);
  rig.mp->Stop("a");
  EXPECT_EQ(rig.Current(), "a");  // Stop(name) keeps the current index
  EXPECT_FALSE(rig.State("a").m_Enabled);
  EXPECT_EQ(rig.mp->playable(rig.Index("a")).GetPlayState(), Engine::PlayState::Paused);

  // ForceUpdate shows a still pose: the node is done, so its time holds.
  rig.mp->ForceUpdate("b", 0.4f);
  rig.Frame(0.1f);
  rig.Frames(3, 0.1f);
  const auto node = rig.mp->playable(rig.Index("b"));
  EXPECT_TRUE(node.IsDone());
  // The tolerance is slightly more than one frame of 0.1 s. The exact check follows below, where
  // the time must not move at all.
  EXPECT_NEAR(node.GetTime(), 0.4, 0.11);
  const double held = node.GetTime();
  rig.Frames(3, 0.1f);
  EXPECT_DOUBLE_EQ(node.GetTime(), held);

  rig.mp->Play("a", 0);
  rig.mp->Clear();
  EXPECT_TRUE(rig.mp->bStop);
  EXPECT_EQ(rig.Current(), "");
  EXPECT_EQ(rig.mp->queue().size(), 1u);  // Clear is Stop: the queue stays
  rig.Frames(3, 0.1f);                    // frozen: the queue is not served
  EXPECT_EQ(rig.Current(), "");
  // Lowering the flag is enough to resume: the request kept from before Clear is served by the
  // next frame.
  rig.mp->bStop = false;
  rig.Frame(0.1f);
  EXPECT_EQ(rig.Current(), "a");
}

// Requests for names or indices that do not exist must leave the player as it was, with nothing
// current. A lookup that finds nothing gives -1, so that index has to be harmless when passed on
// to CrossFade.
TEST(ModelPlayableTest, UnknownNamesAndBadArgumentsChangeNothing) {
  MixerRig rig({Info("a", true, 1), Info("a", false, 2)});  // a duplicate: the first one counts
  EXPECT_EQ(rig.Index("a"), 0);
  EXPECT_EQ(rig.mp->FindState(""), -1);
  rig.mp->Play("", 0);
  rig.mp->ForcePlay("zzz", 0);
  rig.mp->CrossFade(-1, 0, 1);
  rig.mp->SetSpeed("zzz", 2);
  rig.Frame(0.1f);
  EXPECT_EQ(rig.Current(), "");
  // A negative fade time fades at once instead of driving the weight away.
  rig.mp->ForceCrossFade("a", 0, -1);
  rig.Frame(0.1f);
  EXPECT_FLOAT_EQ(rig.State("a").m_Weight, 1);
}

namespace pose {

using Engine::AnimationClip;
using Engine::CurveTarget;
using Engine::Vector3;
using Engine::Vector4;
using V = Engine::SerializedValue;

// Positions and rotations of "Bone", the x scale of "Bone/Tip", the float "glow" of
// the root and a path no model has, over keys of uneven spacing.
std::shared_ptr<AnimationClip> MovingClip(int variant, float length, bool loop) {
  // Builds one key as a time followed by its component values. The times are fractions of the
  // length: 0.35 in a clip of 0.8 s gives a key at 0.28. Variant and component shift the phase of
  // the sine, so clips and axes differ and a mix-up between them would show in the pose.
  auto keys = [&](int components, float amplitude) {
    V::Array out;
    for (float f : {0.0f, 0.1f, 0.35f, 0.5f, 0.8f, 1.0f}) {
      V::Array key{V::Float(f * length)};
      for (int k = 0; k < components; ++k) key.push_back(V::Float(amplitude * std::sin(3 * f + variant + k)));
      out.push_back(V::MakeArray(std::move(key)));
    }
    return V::MakeArray(std::move(out));
  };
  // Odd variants use Hermite curves and even ones Linear, so blending two clips also mixes both
  // kinds of interpolation.
  auto curve = [&](const char* path, const char* property, V k) {
    return V::MakeObject({{"path", V::String(path)},
                          {"property", V::String(property)},
                          {"interpolation", V::String(variant % 2 ? "Hermite" : "Linear")},
                          {"keys", std::move(k)}});
  };
  V fields = V::MakeObject(
      {{"length", V::Float(length)},
       {"loop", V::Bool(loop)},
       {"curves",
        V::MakeArray({curve("Bone", "localPosition", keys(3, 2)), curve("Bone", "localEulerAngles", keys(3, 50)),
                      curve("Bone/Tip", "localScale.x", keys(1, 1)), curve("", "glow", keys(1, 3)),
                      curve("Missing", "localPosition.x", keys(1, 1))})}});
  std::string error;
  auto clip = AnimationClip::FromFields("clip" + std::to_string(variant), fields, &error);
  EXPECT_TRUE(clip) << error;
  return clip;
}

// The position in this list serves as the state's index, the mixer's input number and the clip's
// variant, so reordering the entries changes all three.
const std::vector<AnimInfo> kInfos = {Info("idle", true, 1.0f), Info("walk", true, 0.8f),
                                      Info("attack", false, 0.5f, 0.3f, 2), Info("die", false, 0.6f, 0.4f, 3, true)};

// A model with its own graph: in the player's set, or alone (evaluated by hand).
struct Model {
  std::shared_ptr<Engine::GameObject> root = Engine::GameObject::Create("Model");
  std::shared_ptr<Engine::GameObject> bone = Engine::GameObject::Create("Bone");
  std::shared_ptr<Engine::GameObject> tip = Engine::GameObject::Create("Tip");
  std::shared_ptr<Engine::PlayableGraph> graph;
  std::shared_ptr<Game::Animation::ModelPlayable> mp = std::make_shared<Game::Animation::ModelPlayable>();
  std::vector<int32_t> events;

  // The graph either joins the player's set, which evaluates it with the others, or stands alone
  // and must be evaluated by the test. Everything after that is the same for both, so any
  // difference in results comes from the way they are evaluated.
  explicit Model(bool inSet)
      : graph(inSet ? Engine::PlayableGraph::Create("model") : std::make_shared<Engine::PlayableGraph>("alone")) {
    // The object names and this hierarchy must match the curve paths "Bone" and "Bone/Tip" in
    // MovingClip.
    bone->transform()->SetParent(root->transform());
    tip->transform()->SetParent(bone->transform());
    // These three values are the rest pose and are repeated in Reference; change them in both
    // places.
    bone->transform()->localPosition = {1, 2, 3};
    bone->transform()->localEulerAngles = {0, 10, 0};
    tip->transform()->localScale = {1, 2, 3};
    auto node = graph->CreateScriptPlayable(mp, 1);
    graph->CreateAnimationOutput("out", root->AddComponent<Engine::Animator>())->SetSourcePlayable(node);
    Game::Animation::AnimInfoSet set;
    set.animations = kInfos;
    mp->SetAnimInfoSet(set);
    // The listener holds this object's address, so a Model must not be copied or moved. The test
    // keeps each one in a unique_ptr for that reason to hold while its vectors grow.
    mp->SetAnimEventListener([this](int32_t id) { events.push_back(id); });
    graph->Play();
  }

  struct Pose {
    Vector3 position, euler, scale;
    float glow = 0;
  };
  // Gathers what the clips can change: position and rotation from the bone, scale from the tip,
  // and "glow" from the root, which counts as 0 while the root has no AnimatedProperties.
  Pose Read() const {
    auto props = root->GetComponent<Engine::AnimatedProperties>();
    return {bone->transform()->localPosition, bone->transform()->localEulerAngles, tip->transform()->localScale,
            props ? props->Get("glow") : 0.0f};
  }
};

enum class Do { ForcePlay, Play, CrossFade, ForceCrossFade, SetSpeed, Event, Stop };
// The meaning of a and b depends on the request: start time and fade time for the fades, start
// time alone for plays, the speed for SetSpeed, and id and time for Event.
struct Step {
  int frame;
  Do what;
  const char* state;
  float a = 0, b = 0;
};

void Apply(Game::Animation::ModelPlayable& mp, const Step& s) {
  switch (s.what) {
    case Do::ForcePlay: mp.ForcePlay(s.state, s.a); break;
    case Do::Play: mp.Play(s.state, s.a); break;
    case Do::CrossFade: mp.CrossFade(s.state, s.a, s.b); break;
    case Do::ForceCrossFade: mp.ForceCrossFade(s.state, s.a, s.b); break;
    case Do::SetSpeed: mp.SetSpeed(s.state, s.a); break;
    case Do::Event: mp.AddAnimEvent(s.state, static_cast<int32_t>(s.a), s.b); break;
    case Do::Stop: mp.Stop(); break;
  }
}

float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// A quaternion and its negative are the same rotation, so one pointing away from the sum is added
// with its sign flipped; otherwise the two would cancel out. The first one added to a zero sum has
// a dot product of 0 and goes in unchanged.
void AddScaled(Vector4& sum, const Vector4& q, float w) {
  if (Dot(sum, q) < 0) w = -w;
  sum = {sum.x + q.x * w, sum.y + q.y * w, sum.z + q.z * w, sum.w + q.w * w};
}

// The pose from the mixer's weights and the clip nodes' times, each curve searched in
// full: what the output must write. `previous` stands where no clip has weight.
Model::Pose Reference(const Model& m, const Model::Pose& previous) {
  // Totals per channel. The weights are kept next to the values because whatever is missing to 1
  // is filled up from the rest pose at the end.
  struct Sum {
    float weight = 0;
    Vector3 value;
    Vector4 rotation;
  } position, rotation, scale, glow;
  const Model::Pose rest{{1, 2, 3}, {0, 10, 0}, {1, 2, 3}, 0};
  bool any = false;
  for (int i = 0; i < m.mp->mixer().GetInputCount(); ++i) {
    const float w = m.mp->mixer().GetInputWeight(i);
    const Engine::Playable node = m.mp->playable(i);
    // Written as a negated comparison so that a weight that is not a number is skipped as well.
    if (!(w > 0) || !node.IsValid()) continue;
    any = true;
    auto clip = node.GetAnimationClip();
    const float t = clip->SampleTime(node.GetTime());
    // Starting from rest gives components without a curve their rest value: only the x scale of
    // the tip is animated, so y and z stay 2 and 3.
    Model::Pose v = rest;
    for (const auto& c : clip->curves) {
      float* at = nullptr;
      if (c.path == "Bone" && c.target == CurveTarget::Position) at = &v.position.x + c.component;
      if (c.path == "Bone" && c.target == CurveTarget::Rotation) at = &v.euler.x + c.component;
      if (c.path == "Bone/Tip" && c.target == CurveTarget::Scale) at = &v.scale.x + c.component;
      if (c.path.empty() && c.property == "glow") at = &v.glow;
      // The pointer stays null for the curve on the path "Missing", which must have no effect on
      // the pose.
      if (at) *at = c.curve.Evaluate(t);
    }
    position.value = position.value + v.position * w;
    scale.value = scale.value + v.scale * w;
    glow.value.x += v.glow * w;
    // Angles are blended as quaternions, since averaging Euler angles directly would go astray
    // around the wrap at 360 degrees.
    AddScaled(rotation.rotation, Engine::EulerToQuaternion(v.euler), w);
    for (Sum* s : {&position, &rotation, &scale, &glow}) s->weight += w;
  }
  if (!any) return previous;
  // With a total weight of 0.75, for example, the rest pose would count for 0.25. Totals of 1 or
  // slightly above leave nothing to fill.
  const float left = position.weight < 1 ? 1 - position.weight : 0;
  Model::Pose out{position.value + rest.position * left, previous.euler, scale.value + rest.scale * left,
                  glow.value.x + rest.glow * left};
  Vector4 q = rotation.rotation;
  if (left > 0) AddScaled(q, Engine::EulerToQuaternion(rest.euler), left);
  // The weighted sum is not of unit length and has to be normalized before conversion. If the
  // rotations cancel out to nearly 0 there is no direction to recover, and the previous angles
  // stay.
  const float n = std::sqrt(Dot(q, q));
  if (n > 1e-12f) out.euler = Engine::QuaternionToEuler({q.x / n, q.y / n, q.z / n, q.w / n});
  return out;
}

}  // namespace pose

// Many models evaluated one after another by the player's set, each running a script of
// requests (queued, cross-faded, forced, sped up, stopped, with events) shifted by a few
// frames and with frames of uneven length: every frame each model's mixer weights, clip
// node times and pose must match a direct evaluation of its states, and weights, times,
// pose and events must be exactly those of the same model evaluated alone.
TEST(ModelPlayableTest, ManyModelsInOneSetMatchADirectEvaluationAndTheSameModelAlone) {
  using namespace pose;
  // The player comes first because the models of the set register their graphs with it, and it is
  // destroyed last.
  Engine::Player player{Engine::PlayerConfig{}};
  Game::Animation::AnimManager::Init();
  std::vector<std::shared_ptr<AnimationClip>> clips;
  for (size_t i = 0; i < kInfos.size(); ++i) {
    clips.push_back(MovingClip(static_cast<int>(i), kInfos[i].length, kInfos[i].loop));
    // The clips are cached under the paths of their infos before any model exists, so that the
    // states find them by path.
    QuonTest::CacheClip(kInfos[i].path, clips.back());
  }
  const std::vector<Step> script = {
      {0, Do::ForcePlay, "idle", 0},
      {2, Do::Event, "walk", 7, 0.35f},
      {2, Do::Event, "walk", 8, 0.2f},
      {2, Do::Event, "attack", 9, 0.1f},
      {3, Do::CrossFade, "walk", 0, 0.3f},
      {10, Do::Play, "attack", 0},              // higher priority: at once
      {11, Do::CrossFade, "idle", 0.2f, 0.2f},  // waits for the attack's force length
      {20, Do::SetSpeed, "idle", 1.5f},
      {25, Do::ForceCrossFade, "die", 0, 0.25f},  // holds its last pose
      {40, Do::CrossFade, "walk", 0.1f, 0.5f},    // lower priority: queued behind it
      {55, Do::Stop, ""},
      {58, Do::ForcePlay, "walk", 0.5f},
      {60, Do::Event, "walk", 10, 0.9f},
  };
  // The script is shifted by the model number modulo 5, so neighbours in the set are at different
  // points of it while several models share each shift. The last step comes at frame 64 at the
  // latest, well inside the 80 frames.
  constexpr int kModels = 24;
  std::vector<std::unique_ptr<Model>> together, alone;
  std::vector<Model::Pose> expected;
  for (int m = 0; m < kModels; ++m) {
    together.push_back(std::make_unique<Model>(true));
    alone.push_back(std::make_unique<Model>(false));
    // Read before the first frame, this is the rest pose; it stands as the expected result until
    // some clip has weight.
    expected.push_back(together.back()->Read());
  }
  for (int frame = 0; frame < 80; ++frame) {
    for (int m = 0; m < kModels; ++m) {
      for (const Step& s : script) {
        // Model 7 has a shift of 2, so it gets the step of frame 10 at frame 12.
        if (s.frame + m % 5 != frame) continue;
        Apply(*together[static_cast<size_t>(m)]->mp, s);
        Apply(*alone[static_cast<size_t>(m)]->mp, s);
      }
    }
    // The frame length runs from 0.02 to 0.05 s and repeats every 7 frames.
    const float dt = 0.02f + 0.005f * static_cast<float>(frame % 7);
    player.graphs().EvaluateFrame(dt, dt);
    for (auto& a : alone) a->graph->Evaluate(dt);
    for (int m = 0; m < kModels; ++m) {
      SCOPED_TRACE("model " + std::to_string(m) + ", frame " + std::to_string(frame));
      const Model& a = *together[static_cast<size_t>(m)];
      const Model& b = *alone[static_cast<size_t>(m)];
      const auto& states = a.mp->animStates();
      float sum = 0;
      for (const auto& s : states) sum += s.m_Weight;
      for (size_t i = 0; i < states.size(); ++i) {
        const int input = static_cast<int>(i);
        // Mixer inputs are the state weights scaled to a sum of 1, or all 0 when no state has
        // weight.
        EXPECT_FLOAT_EQ(a.mp->mixer().GetInputWeight(input), sum > 0 ? states[i].m_Weight / sum : 0) << i;
        // Compared exactly, unlike the line above: both twins received the same requests and
        // deltas, so even the last bit must agree.
        EXPECT_EQ(a.mp->mixer().GetInputWeight(input), b.mp->mixer().GetInputWeight(input)) << i;
        const Engine::Playable node = a.mp->playable(input);
        if (!node.IsValid()) continue;
        EXPECT_EQ(node.GetTime(), b.mp->playable(input).GetTime()) << i;
        if (states[i].m_Enabled && !states[i].paused) {
          const double length = kInfos[i].length;
          // The state's time may run past the end of a clip that does not loop, while the node
          // stops at the clip's length: "attack" stays at 0.5.
          EXPECT_DOUBLE_EQ(node.GetTime(), kInfos[i].loop ? states[i].time : std::min(states[i].time, length)) << i;
        }
      }
      const Model::Pose got = a.Read(), solo = b.Read();
      expected[static_cast<size_t>(m)] = Reference(a, expected[static_cast<size_t>(m)]);
      const Model::Pose& want = expected[static_cast<size_t>(m)];
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR((&got.position.x)[k], (&want.position.x)[k], 1e-5f) << k;
        // The angles pass through quaternions and back, which loses more precision than the plain
        // sums, hence the wider tolerance.
        EXPECT_NEAR((&got.euler.x)[k], (&want.euler.x)[k], 2e-3f) << k;
        EXPECT_NEAR((&got.scale.x)[k], (&want.scale.x)[k], 1e-5f) << k;
        EXPECT_EQ((&got.position.x)[k], (&solo.position.x)[k]) << k;
        EXPECT_EQ((&got.euler.x)[k], (&solo.euler.x)[k]) << k;
        EXPECT_EQ((&got.scale.x)[k], (&solo.scale.x)[k]) << k;
      }
      EXPECT_NEAR(got.glow, want.glow, 1e-5f);
      EXPECT_EQ(got.glow, solo.glow);
      EXPECT_EQ(a.events, b.events);
    }
    // Stops after the first frame with a mismatch, since later frames build on it and would bury
    // the first report under thousands more.
    if (HasFailure()) break;
  }
  // Two empty event lists would also compare equal, so this makes sure that events really fired.
  for (const auto& m : together) EXPECT_FALSE(m->events.empty());
  // The models go before the animation manager is released and before the player ends with the
  // test.
  together.clear();
  alone.clear();
  Game::Animation::AnimManager::Release();
}

}  // namespace
