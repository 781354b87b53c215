/*
 * Runs tasks through ThreadMgr: Work happens on a worker of the shared pool, and Update, called
 * from the test's thread, finds the tasks that report done and calls their Finish. Results
 * therefore arrive only while a test pumps Update. Hand-made tasks check ordering, restarting and
 * cancelling, then the file-reading and digest tasks are checked for their results. After each
 * test the tasks are cancelled before the pool is waited on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "core/MD5.h"
#include "core/ReadFileTask.h"
#include "core/ThreadMgr.h"
#include "engine/core/WorkerPool.h"

using namespace QuonCore::Util::Thread;

namespace {

std::string Hex(const std::optional<Bytes>& d) {
  // Keeps a missing digest apart from an empty one, which would give an empty string.
  if (!d) return "none";
  static const char* k = "0123456789abcdef";
  std::string s;
  for (uint8_t b : *d) {
    s += k[b >> 4];
    s += k[b & 15];
  }
  return s;
}

// Waits for the event, however busy the machine; the bound only keeps a broken build
// from hanging.
void PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Running into the deadline is not reported here; the expectations after the call fail instead.
  // Finish callbacks run inside Update on this thread, so the counters they change need no lock.
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    ThreadMgr::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A task whose work waits for a gate, to control when it reports done.
struct GatedTask : IThreadTask {
  // Shared between the worker in Work and the test's thread, hence atomic.
  std::atomic<bool> open{false}, done{false}, cancelled{false};
  std::vector<int>* finished;
  int id;
  GatedTask(std::vector<int>* f, int i) : finished(f), id(i) {}
  void Work(void*) override {
    while (!open.load() && !cancelled.load()) std::this_thread::yield();
    // Pairs with the acquire load in IsDone: whoever sees true also sees what Work wrote before
    // it.
    done.store(true, std::memory_order_release);
  }
  // Ends the spin in Work even if the gate stays shut; otherwise waiting for the pool would hang.
  void Cancel() override { cancelled = true; }
  void Finish() override { finished->push_back(id); }
  bool IsDone() override { return done.load(std::memory_order_acquire); }
};

struct ThreadMgrTest : ::testing::Test {
  void TearDown() override {
    // The order matters: Release cancels tasks still held at their gate, and only then can the
    // pool become idle.
    ThreadMgr::Release();
    Engine::WorkerPool::Shared().WaitIdle();
  }
};

}  // namespace

TEST_F(ThreadMgrTest, DeliversInStartOrderAmongFinishedTasksAndRunsATaskOnce) {
  std::vector<int> finished;
  auto a = std::make_shared<GatedTask>(&finished, 1);
  auto b = std::make_shared<GatedTask>(&finished, 2);
  ThreadMgr::Run(a);
  // A task already under way is not added again, so the count below is 2, not 3.
  ThreadMgr::Run(a);
  ThreadMgr::Run(b);
  EXPECT_EQ(ThreadMgr::TaskCount(), 2u);
  // Task a was started first but is still held, and must not keep b from being delivered.
  b->open = true;
  PumpUntil([&] { return !finished.empty(); });
  EXPECT_EQ(finished, (std::vector<int>{2}));
  a->open = true;
  PumpUntil([&] { return finished.size() == 2; });
  EXPECT_EQ(finished, (std::vector<int>{2, 1}));
  EXPECT_EQ(ThreadMgr::TaskCount(), 0u);
}

// A finishing task's callback that starts the same object again (as a pooled task is
// handed out anew from the callback of another) gets it run again.
TEST_F(ThreadMgrTest, ATaskStartedAgainFromItsOwnFinishRunsAgain) {
  // Run takes a shared pointer, so the task needs one to itself to start again from inside Finish.
  struct Rerun : IThreadTask, std::enable_shared_from_this<Rerun> {
    std::atomic<int> works{0};
    std::atomic<bool> done{false};
    int finishes = 0;
    void Work(void*) override {
      ++works;
      done.store(true, std::memory_order_release);
    }
    void Cancel() override {}
    void Finish() override {
      if (++finishes == 1) {
        // Cleared before Run, or Update could take the old flag for the second run's result and
        // finish before Work ran again.
        done.store(false, std::memory_order_relaxed);
        ThreadMgr::Run(shared_from_this());
      }
    }
    bool IsDone() override { return done.load(std::memory_order_acquire); }
  };
  auto task = std::make_shared<Rerun>();
  ThreadMgr::Run(task);
  PumpUntil([&] { return task->finishes == 2; });
  EXPECT_EQ(task->finishes, 2);
  EXPECT_EQ(task->works.load(), 2);
  EXPECT_EQ(ThreadMgr::TaskCount(), 0u);
}

TEST_F(ThreadMgrTest, ReleaseCancelsAndNeverFinishes) {
  std::vector<int> finished;
  auto a = std::make_shared<GatedTask>(&finished, 1);
  ThreadMgr::Run(a);
  ThreadMgr::Release();
  // The gate was never opened, so this flag is all that lets Work return.
  EXPECT_TRUE(a->cancelled.load());
  // Once the pool is idle the task reports done, so the Update below would deliver it if the
  // manager still held it.
  Engine::WorkerPool::Shared().WaitIdle();
  ThreadMgr::Update();
  EXPECT_TRUE(finished.empty());
}

TEST_F(ThreadMgrTest, ReadFileTaskReadsAndReturnsToItsPool) {
  QuonTest::TempDir dir;
  // The explicit length keeps the zero byte and what follows it; a plain C string would stop at
  // "hello".
  QuonTest::WriteFile(dir / "a.bin", std::string("hello\0world", 11));
  std::optional<Bytes> got;
  // Starts out filled, so finding it empty later proves that the callback passed no data.
  std::optional<Bytes> missing = Bytes{1};
  int calls = 0;
  auto task = ReadFileTask::Get(dir / "a.bin", [&](const std::string&, const std::optional<Bytes>& d) {
    got = d;
    ++calls;
  });
  ThreadMgr::Run(task);
  ThreadMgr::Run(ReadFileTask::Get(dir / "none", [&](const std::string&, const std::optional<Bytes>& d) {
    missing = d;
    ++calls;
  }));
  PumpUntil([&] { return calls == 2; });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::string(got->begin(), got->end()), std::string("hello\0world", 11));
  EXPECT_FALSE(missing.has_value());
  auto reused = ReadFileTask::Get("x", nullptr);
  // The pool may hand out either of the two used tasks or a new one, so only the path is sure to
  // match.
  EXPECT_TRUE(reused.get() == task.get() || reused->path() == "x");
  // A recycled task must have lost its done flag, or it would be delivered before its work ran.
  EXPECT_FALSE(reused->IsDone());
}

TEST_F(ThreadMgrTest, DigestTasks) {
  QuonTest::TempDir dir;
  std::string big(300000, 'q');  // read in several pieces
  QuonTest::WriteFile(dir / "big", big);
  // The two results expected to be missing start out filled, so only the callback can have emptied
  // them.
  std::optional<Bytes> fileMd5, missingMd5 = Bytes{}, emptyMd5, noneMd5 = Bytes{};
  int calls = 0;
  ThreadMgr::Run(std::make_shared<CalcFileMD5Task>(dir / "big", [&](const std::string&, const std::optional<Bytes>& d) {
    fileMd5 = d;
    ++calls;
  }));
  ThreadMgr::Run(
      std::make_shared<CalcFileMD5Task>(dir / "nope", [&](const std::string&, const std::optional<Bytes>& d) {
        missingMd5 = d;
        ++calls;
      }));
  // No bytes still have a digest, while the nullopt input further down gives none.
  ThreadMgr::Run(std::make_shared<CalcDataMD5Task>(Bytes{}, [&](const std::optional<Bytes>& d) {
    emptyMd5 = d;
    ++calls;
  }));
  ThreadMgr::Run(std::make_shared<CalcDataMD5Task>(std::nullopt, [&](const std::optional<Bytes>& d) {
    noneMd5 = d;
    ++calls;
  }));
  PumpUntil([&] { return calls == 4; });
  Bytes bigBytes(big.begin(), big.end());
  EXPECT_EQ(Hex(fileMd5), Hex(QuonCore::MD5::Compute(bigBytes)));
  EXPECT_EQ(Hex(missingMd5), "none");
  EXPECT_EQ(Hex(emptyMd5), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex(noneMd5), "none");
  const std::string abc = "abc";
  EXPECT_EQ(Hex(QuonCore::MD5::Compute(reinterpret_cast<const uint8_t*>(abc.data()), abc.size())),
            "900150983cd24fb0d6963f7d28e17f72");
}
