/*
 * Drives the coroutine scheduler and its next-frame action queue by stepping an Engine::Player by
 * hand, so each test decides when a frame passes. The fixture builds the player first, then
 * computes the frame time and starts the scheduler, and releases the scheduler at the end.
 * Coroutines and posted actions report through counters local to the test, which the assertions
 * compare with the queue's own active, waiting and pending counts. The last test needs neither
 * player nor scheduler and checks the argument pool by itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "core/CoroutineMgr.h"
#include "core/ExtraArgs.h"
#include "core/GameTime.h"
#include "core/WaitForThreadTask.h"
#include "engine/player/Player.h"

using namespace QuonCore;
using Engine::FrameTask;

namespace {

struct CoroutineMgrTest : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  void SetUp() override {
    // The frame time comes from the player's settings, so the player member has to exist before
    // this call.
    GameTime::UpdateFrameTime();
    CoroutineMgr::Init();
  }
  void TearDown() override { CoroutineMgr::Release(); }
  void Frame() { player.Step(1.0f / 30); }
};

FrameTask Frames(int n, int* ended) {
  // With n = 0 the body never suspends and ends within its first resume.
  for (int i = 0; i < n; ++i) co_yield nullptr;
  ++*ended;
}

FrameTask Immediate(int* ended) {
  ++*ended;
  co_return;
}

}  // namespace

TEST_F(CoroutineMgrTest, RunHonoursTheLimitOfFiveAndStartsTheNextInTheSameStep) {
  int ended = 0;
  auto& q = CoroutineMgr::instance()->gameQueue();
  EXPECT_EQ(q.maxActive(), 5);
  // Run starts these five at once. The first yields once and so ends in the next frame; the others
  // outlast the test, so exactly one slot comes free.
  for (int i = 0; i < 5; ++i) CoroutineMgr::Run(Frames(i == 0 ? 1 : 100, &ended));
  int sixthEnded = 0;
  CoroutineMgr::Run(Frames(0, &sixthEnded));
  EXPECT_EQ(q.numActive(), 5);
  EXPECT_EQ(q.waiting(), 1);
  Frame();  // the first ends, the sixth starts and (yielding nothing) ends at once
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(sixthEnded, 1);
  EXPECT_EQ(q.numActive(), 4);
  EXPECT_EQ(q.waiting(), 0);
}

TEST_F(CoroutineMgrTest, StartIgnoresTheLimitButCounts) {
  int ended = 0;
  auto& q = CoroutineMgr::instance()->gameQueue();
  std::vector<Engine::Coroutine> handles;
  for (int i = 0; i < 6; ++i) handles.push_back(CoroutineMgr::Start(Frames(100, &ended)));
  EXPECT_EQ(q.numActive(), 6);
  // With six active and a limit of five, a coroutine passed to Run has to wait although it would
  // end at once.
  int later = 0;
  CoroutineMgr::Run(Immediate(&later));
  EXPECT_EQ(later, 0);
  CoroutineMgr::Stop(handles[0]);  // stopping frees the slot: 5 active, still no room
  EXPECT_EQ(q.numActive(), 5);
  EXPECT_EQ(later, 0);
  // Now 4 of 5 slots are taken, so the waiting coroutine starts inside Stop, without a frame in
  // between.
  CoroutineMgr::Stop(handles[1]);
  EXPECT_EQ(later, 1);  // started in the step the slot came free
  int immediate = 0;
  CoroutineMgr::Start(Immediate(&immediate));
  EXPECT_EQ(immediate, 1);
  EXPECT_EQ(q.numActive(), 4);
}

TEST_F(CoroutineMgrTest, ActionsFromOtherThreadsRunOnTheMainThreadInOrder) {
  std::vector<int> ran;
  const auto mainThread = std::this_thread::get_id();
  // Plain variables are enough here: only the actions write them, and those run inside Frame on
  // this thread.
  bool allOnMain = true;
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i)
      CoroutineMgr::CallNextFrame([&, i] {
        ran.push_back(i);
        allOnMain &= std::this_thread::get_id() == mainThread;
      });
  });
  // Joining first puts all 100 actions in the queue before the frame, and shows that posting alone
  // runs none of them.
  producer.join();
  EXPECT_TRUE(ran.empty());
  Frame();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
  EXPECT_TRUE(allOnMain);
}

TEST_F(CoroutineMgrTest, ProducersPostWhileFramesRun) {
  std::atomic<int> posted{0};
  int ran = 0;
  std::atomic<bool> go{true};
  std::vector<std::thread> producers;
  for (int t = 0; t < 8; ++t) {
    producers.emplace_back([&] {
      for (int i = 0; i < 2000 && go.load(); ++i) {
        // The test and the post are separate steps, so all eight producers may pass at 3999 and
        // bring the queue to 4007. That is still below the 4095 it can hold, so nothing is dropped
        // and the counts can match.
        if (CoroutineMgr::PendingActions() < 4000) {
          CoroutineMgr::CallNextFrame([&] { ++ran; });
          ++posted;
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  // An attempt that finds the queue full uses up one of a producer's 2000 turns, so the total may
  // stay below 16000. The frame bound ends the loop then, and the final check compares with what
  // was really posted.
  for (int f = 0; f < 20000 && (posted.load() < 16000 || CoroutineMgr::PendingActions() > 0); ++f) Frame();
  go = false;
  for (auto& p : producers) p.join();
  while (CoroutineMgr::PendingActions() > 0) Frame();
  EXPECT_EQ(ran, posted.load());
}

TEST_F(CoroutineMgrTest, BudgetSpreadsABurstOverFramesAndDropsOverflow) {
  Engine::ManualClock clock;
  Engine::Clock::SetBackend(&clock);
  int ran = 0;
  for (int i = 0; i < 5000; ++i)
    CoroutineMgr::CallNextFrame([&] {
      ++ran;
      clock.AdvanceMilliseconds(1.0);  // each action costs 1 ms of a 3.33 ms budget
    });
  // The queue holds 4095 actions, so the last 905 of the 5000 are dropped.
  EXPECT_EQ(CoroutineMgr::PendingActions(), 4095);
  Frame();
  // After three actions 3.0 ms are spent, still under 3.33, so a fourth starts and brings the cost
  // to 4.0 ms.
  EXPECT_EQ(ran, 4);
  EXPECT_NEAR(CoroutineMgr::CostTime(), 4.0, 1e-3);
  int frames = 1;
  while (CoroutineMgr::PendingActions() > 0 && frames < 5000) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(ran, 4095);
  // 1023 frames run four actions each, 4092 in all, and one more runs the last three.
  EXPECT_EQ(frames, 1024);
  // The clock is a local, so the backend must let go of it before the test returns.
  Engine::Clock::SetBackend(nullptr);
}

TEST_F(CoroutineMgrTest, AFailingActionEndsTheFramesLoopAndTheRestWait) {
  QuonTest::LogCapture log;
  int ran = 0;
  CoroutineMgr::CallNextFrame([] { throw std::runtime_error("action failed"); });
  CoroutineMgr::CallNextFrame([&] { ++ran; });
  Frame();
  EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "action failed"));
  EXPECT_EQ(ran, 0);
  Frame();
  EXPECT_EQ(ran, 1);
}

TEST_F(CoroutineMgrTest, NothingRunsWithoutTheScheduler) {
  CoroutineMgr::Release();
  int ran = 0;
  // Posted while no scheduler exists, the action is dropped rather than kept for the Init below.
  CoroutineMgr::CallNextFrame([&] { ++ran; });
  EXPECT_FALSE(CoroutineMgr::Start(Immediate(&ran)));
  CoroutineMgr::Init();
  Frame();
  EXPECT_EQ(ran, 0);
}

TEST_F(CoroutineMgrTest, WaitForThreadTaskResumesAfterTheThreadEnds) {
  std::atomic<bool> release{false};
  bool resumed = false;
  // The lambda takes its state as parameters because those are copied into the coroutine frame,
  // while captures would stay in the lambda object.
  auto task = [](std::atomic<bool>* r, bool* done) -> FrameTask {
    co_yield std::make_shared<WaitForThreadTask>([r] {
      while (!r->load()) std::this_thread::yield();
    });
    *done = true;
  };
  CoroutineMgr::Start(task(&release, &resumed));
  Frame();
  Frame();
  EXPECT_FALSE(resumed);
  release = true;
  for (int i = 0; i < 1000 && !resumed; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(resumed);
}

TEST(ExtraArgs, RecycleTwicePoolsOnceAndResetsNestedBundles) {
  auto a = ExtraArgs::Get();
  auto nested = ExtraArgs::Get();
  a->intArg = 3;
  a->stringArg = "x";
  a->extraArg = nested;
  // Counted after both Get calls, since these may themselves take bundles from the pool.
  const int before = ExtraArgs::PoolCount();
  ExtraArgs::Recycle(a);
  ExtraArgs::Recycle(a);
  EXPECT_EQ(ExtraArgs::PoolCount(), before + 2);  // a and its nested bundle
  EXPECT_EQ(a->intArg, 0);
  EXPECT_EQ(a->extraArg, nullptr);
  EXPECT_TRUE(nested->m_Cached);
}
