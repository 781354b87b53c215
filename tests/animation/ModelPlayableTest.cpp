#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AnimTestSupport.h"
#include "animation/ModelPlayable.h"

namespace {

using Game::Animation::AnimInfo;
using QuonTest::Info;
using QuonTest::MixerRig;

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
    MixerRig rig({Info("cur", c.curLoop, 10, c.curForceLength, c.curPriority), Info("req", true, 1, 0, c.reqPriority)});
    rig.mp->ForcePlay("cur", 0);
    rig.Frame(0.1f);  // the enable frame: time starts advancing on the next
    rig.mp->Play("req", 0);
    EXPECT_EQ(rig.mp->queue().size(), c.queued ? 1u : 0u);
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

TEST(ModelPlayableTest, AWaitingQueueIsReducedToTheLatestRequest) {
  MixerRig rig({Info("boss", true, 1, 0, 5), Info("a", true, 1), Info("b", true, 1)});
  rig.mp->ForcePlay("boss", 0);
  rig.Frame(0.1f);
  rig.mp->Play("a", 0);
  rig.mp->Play("b", 0.25f);
  ASSERT_EQ(rig.mp->queue().size(), 2u);
  rig.Frame(0.1f);
  ASSERT_EQ(rig.mp->queue().size(), 1u);
  EXPECT_EQ(rig.mp->queue()[0], (Game::Animation::QueuedAnimState{rig.Index("b"), 0.25f, 0}));
  rig.Frames(10, 0.1f);
  EXPECT_EQ(rig.Current(), "boss");
  rig.mp->Stop();  // the current state changes: the waiting request goes
  rig.Frame(0.1f);
  EXPECT_EQ(rig.Current(), "b");
  EXPECT_FLOAT_EQ(static_cast<float>(rig.State("b").time), 0.25f);
}

TEST(ModelPlayableTest, CrossFadesMoveWeightsLinearlyAndTheMixerAlwaysSumsToOne) {
  // Frames of 1/8 s keep the float steps exact.
  const float dt = 0.125f;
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
    EXPECT_EQ(rig.Current(), "b");
    for (int frame = 1; frame <= c.framesToEnd; ++frame) {
      rig.Frame(dt);
      EXPECT_NEAR(rig.MixerSum(), 1, 1e-6);
      const float expectedB = c.fadeTime > 0 ? std::min(1.0f, frame * dt / c.fadeTime) : 1.0f;
      EXPECT_NEAR(rig.MixerWeight("b"), expectedB, 1e-6) << "frame " << frame;
      EXPECT_NEAR(rig.MixerWeight("a"), 1 - expectedB, 1e-6) << "frame " << frame;
      EXPECT_EQ(rig.State("a").m_Enabled, frame < c.framesToEnd) << "frame " << frame;
    }
    EXPECT_FLOAT_EQ(rig.State("a").m_Weight, 0);
    EXPECT_FLOAT_EQ(rig.State("b").m_Weight, 1);
    EXPECT_EQ(rig.Current(), "b");
    // Nothing changes any more: the mixer's weights are not pushed again.
    rig.mp->mixer().SetInputWeight(rig.Index("b"), 0.25f);
    rig.Frames(3, dt);
    EXPECT_FLOAT_EQ(rig.MixerWeight("b"), 0.25f);
  }
}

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
  EXPECT_NEAR(rig.MixerSum(), 1, 1e-6);
  rig.Frames(12, 0.1f);
  EXPECT_EQ(rig.Current(), "c");
  EXPECT_FALSE(rig.State("b").m_Enabled);
  EXPECT_FLOAT_EQ(rig.MixerWeight("c"), 1);
}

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
    rig.mp->SetSpeed("s", c.speed);
    rig.mp->ForcePlay("s", 0);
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
  rig.mp->AddAnimEvent("s", 2, 0.6f);
  rig.mp->AddAnimEvent("s", 1, -1);  // at forceLength 0.3
  rig.mp->AddAnimEvent("nobody", 9, 0.1f);
  ASSERT_EQ(rig.State("s").animEvents.size(), 2u);
  EXPECT_FLOAT_EQ(rig.State("s").animEvents[0].time, 0.3f);
  rig.mp->ForcePlay("s", 0);
  rig.Frame(0.1f);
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

TEST(ModelPlayableTest, TheEndOfANonLoopingClipStopsItUnlessItHoldsAtTheEnd) {
  struct Case {
    bool stopAtEnd;
    bool current;  // played as the current state, else faded in beside another
  } cases[] = {{false, true}, {true, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stopAtEnd ? "stopAtEnd" : "no stopAtEnd") + (c.current ? ", current" : ", other"));
    MixerRig rig({Info("once", false, 0.5f, 0.2f, 0, c.stopAtEnd), Info("loop", true, 1)});
    rig.mp->ForcePlay("once", 0);
    if (!c.current) rig.mp->ForceCrossFade("loop", 0, 10);  // "once" stays enabled, fading slowly
    rig.Frames(8, 0.1f);
    const bool holds = c.stopAtEnd && c.current;
    EXPECT_EQ(rig.State("once").m_Enabled, holds);
    if (holds) {
      EXPECT_FLOAT_EQ(rig.State("once").m_Weight, 1);
      EXPECT_EQ(rig.Current(), "once");
      EXPECT_TRUE(rig.mp->playable(rig.Index("once")).IsDone());
    } else {
      EXPECT_EQ(rig.Current(), c.current ? "" : "loop");
      EXPECT_FLOAT_EQ(rig.State("once").m_Weight, 0);
    }
  }
}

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
  ASSERT_GE(before, 0.5);
  rig.mp->Play("hit", 0.1f);
  EXPECT_TRUE(rig.mp->queue().empty());
  EXPECT_FLOAT_EQ(static_cast<float>(rig.State("hit").time), 0.1f);
  EXPECT_FLOAT_EQ(static_cast<float>(rig.mp->playable(rig.Index("hit")).GetTime()), 0.1f);
  EXPECT_FALSE(rig.State("hit").m_EnabledChanged);
  EXPECT_FLOAT_EQ(rig.State("hit").m_Weight, 1);
}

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
  rig.mp->bStop = false;
  rig.Frame(0.1f);
  EXPECT_EQ(rig.Current(), "a");
}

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

}  // namespace
