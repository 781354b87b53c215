#include <gtest/gtest.h>

#include <atomic>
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
