/*
 * Checks how FrameTask coroutines advance with the player's frames. StartCoroutine runs a task to
 * its first co_yield at once, and later Step calls resume it when the yielded value allows: null
 * waits for the next frame, other values wait for time, a condition, the end of a frame or another
 * task. A task belongs to the component that started it and ends by finishing, throwing, being
 * stopped or having its object deactivated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

class Host : public Component {};

// The order of the members matters: the player must exist before the object and its component are
// created, and it is destroyed after them.
struct SchedulerTest : ::testing::Test {
  Player player{PlayerConfig{}};
  std::shared_ptr<GameObject> go = GameObject::Create("host");
  std::shared_ptr<Host> host = go->AddComponent<Host>();
  std::vector<std::string> trace;
};

// The name is taken by value so that the coroutine keeps its own copy across yields. The trace is
// a bare pointer and must outlive the task.
FrameTask Steps(std::vector<std::string>* trace, std::string name, int n) {
  for (int i = 0; i < n; ++i) {
    trace->push_back(name + std::to_string(i));
    co_yield nullptr;
  }
  trace->push_back(name + "end");
}

FrameTask Outer(std::vector<std::string>* trace) {
  trace->push_back("outer-start");
  co_yield Steps(trace, "inner", 2);
  trace->push_back("outer-after");
}

}  // namespace

TEST_F(SchedulerTest, RunsToFirstYieldAtOnceThenOneStepPerFrame) {
  host->StartCoroutine(Steps(&trace, "a", 2));
  EXPECT_EQ(trace, (std::vector<std::string>{"a0"}));
  player.Step(0.016f);
  EXPECT_EQ(trace, (std::vector<std::string>{"a0", "a1"}));
  player.Step(0.016f);
  EXPECT_EQ(trace.back(), "aend");
  EXPECT_EQ(player.scheduler().ActiveCount(), 0u);
}

TEST_F(SchedulerTest, NestedTaskRunsToItsEndBeforeTheParentGoesOn) {
  host->StartCoroutine(Outer(&trace));
  // Starting logs outer-start and inner0, and the first step logs inner1. The second logs innerend
  // and outer-after together, so returning to the parent costs no extra frame.
  player.Step(0.016f);
  player.Step(0.016f);
  EXPECT_EQ(trace, (std::vector<std::string>{"outer-start", "inner0", "inner1", "innerend", "outer-after"}));
}

TEST_F(SchedulerTest, WaitValues) {
  double resumedAt = -1;
  bool flag = false;
  bool afterCondition = false;
  bool endOfFrame = false;
  // These lambdas capture nothing and take pointers as parameters, because parameters are copied
  // into the coroutine while captures would stay in the lambda object.
  auto seconds = [](double* at) -> FrameTask {
    co_yield WaitForSeconds{0.5f};
    *at = Time::time();
  };
  auto until = [](bool* f, bool* done) -> FrameTask {
    co_yield WaitUntil{[f] { return *f; }};
    *done = true;
  };
  auto eof = [](bool* done) -> FrameTask {
    co_yield WaitForEndOfFrame{};
    *done = true;
  };
  host->StartCoroutine(seconds(&resumedAt));
  host->StartCoroutine(until(&flag, &afterCondition));
  player.Step(0.1f);
  host->StartCoroutine(eof(&endOfFrame));
  EXPECT_FALSE(endOfFrame);
  player.Step(0.1f);
  EXPECT_TRUE(endOfFrame);  // same frame as the request's next end of frame
  for (int i = 0; i < 2; ++i) player.Step(0.1f);
  EXPECT_LT(resumedAt, 0);  // 0.4 s of game time
  EXPECT_FALSE(afterCondition);
  // The flag changes between frames and is noticed when the next Step checks the condition again.
  flag = true;
  player.Step(0.1f);
  EXPECT_NEAR(resumedAt, 0.5, 1e-6);  // first frame at or past start + 0.5
  EXPECT_TRUE(afterCondition);
}

TEST_F(SchedulerTest, WaitingOnAnotherTaskAndStopping) {
  Coroutine long_ = host->StartCoroutine(Steps(&trace, "l", 100));
  bool waited = false;
  auto waiter = [](Coroutine other, bool* done) -> FrameTask {
    co_yield other;
    *done = true;
  };
  host->StartCoroutine(waiter(long_, &waited));
  player.Step(0.016f);
  EXPECT_FALSE(waited);
  // Stopping a task releases whoever waits on it: the waiter goes on in the next frame although
  // the task never reached its end.
  host->StopCoroutine(long_);
  EXPECT_FALSE(long_.IsRunning());
  player.Step(0.016f);
  EXPECT_TRUE(waited);
}

TEST_F(SchedulerTest, StopByRoutineIdentityAndOwnerLifetime) {
  FrameTask routine = Steps(&trace, "r", 100);
  host->StartCoroutine(routine);
  host->StartCoroutine(Steps(&trace, "s", 100));
  host->StopCoroutine(routine);  // only the task started with this very routine
  EXPECT_EQ(player.scheduler().ActiveCount(), 1u);
  go->SetActive(false);  // deactivation stops the rest
  EXPECT_EQ(player.scheduler().ActiveCount(), 0u);
}

TEST_F(SchedulerTest, AFailingTaskIsLoggedAndEnds) {
  QuonTest::LogCapture log;
  auto failing = []() -> FrameTask {
    // The first yield moves the throw into a later frame, so the exception is raised inside Step,
    // which must log it and carry on.
    co_yield nullptr;
    throw std::runtime_error("boom");
  };
  host->StartCoroutine(failing());
  player.Step(0.016f);
  EXPECT_TRUE(log.Contains(LogType::Exception, "boom"));
  EXPECT_EQ(player.scheduler().ActiveCount(), 0u);
}

TEST_F(SchedulerTest, CustomYieldInstructionIsPolledEachFrame) {
  struct Gate : CustomYieldInstruction {
    int polls = 0;
    bool open = false;
    bool keepWaiting() override {
      ++polls;
      return !open;
    }
  };
  auto gate = std::make_shared<Gate>();
  bool passed = false;
  auto task = [](std::shared_ptr<Gate> g, bool* done) -> FrameTask {
    co_yield g;
    *done = true;
  };
  host->StartCoroutine(task(gate, &passed));
  player.Step(0.016f);
  player.Step(0.016f);
  // Starting the coroutine does not poll the gate; each of the two steps polls it once.
  EXPECT_EQ(gate->polls, 2);
  gate->open = true;
  player.Step(0.016f);
  EXPECT_TRUE(passed);
}
