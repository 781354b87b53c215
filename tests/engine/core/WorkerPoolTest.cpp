#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/WorkerPool.h"

TEST(WorkerPool, RunsEveryItemOffTheCallingThread) {
  Engine::WorkerPool pool(3);
  std::atomic<int> count{0};
  std::atomic<bool> onCaller{false};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 1000; ++i) {
    pool.Post([&] {
      if (std::this_thread::get_id() == caller) onCaller = true;
      ++count;
    });
  }
  pool.WaitIdle();
  EXPECT_EQ(count.load(), 1000);
  EXPECT_FALSE(onCaller.load());
  EXPECT_GE(Engine::WorkerPool::Shared().threadCount(), 2u);
}

TEST(WorkerPool, StartsAThreadOnlyWhenNoneIsFreeAndNeverMoreThanItsSize) {
  Engine::WorkerPool pool(3);
  EXPECT_EQ(pool.threadCount(), 3u);
  EXPECT_EQ(pool.startedThreads(), 0u);
  // One item at a time: the first thread takes every one.
  for (int i = 0; i < 5; ++i) {
    pool.Post([] {});
    pool.WaitIdle();
  }
  EXPECT_EQ(pool.startedThreads(), 1u);

  // Three items that each wait for all three to run need three threads at once; a
  // fourth posted while they hold them waits its turn instead of starting a fourth.
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  bool release = false;
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i) {
    pool.Post([&] {
      std::unique_lock<std::mutex> lock(m);
      ++running;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      ++done;
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return running == 3; }));
  }
  pool.Post([&] { ++done; });
  EXPECT_EQ(pool.startedThreads(), 3u);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  pool.WaitIdle();
  EXPECT_EQ(done.load(), 4);
  EXPECT_EQ(pool.startedThreads(), 3u);
}
