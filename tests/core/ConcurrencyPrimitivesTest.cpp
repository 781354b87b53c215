/*
 * Checks the containers and the lock that other code uses to pass work between threads: a bounded
 * queue that refuses when full, a queue that grows instead, a mutual exclusion lock and an object
 * pool. The single-threaded tests pin down capacity, order and behaviour when empty. The threaded
 * ones use totals that come out wrong if a value or an increment is lost.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/BlockQueue.h"
#include "core/ObjectPool.h"
#include "core/Queue.h"
#include "core/SimpleHybridLock.h"

using namespace QuonCore;

TEST(BlockQueue, HoldsOneLessThanItsCapacityAndFailsWhenFull) {
  // A requested 4 becomes a ring of 8, and one slot stays free, so 7 values fit and the eighth is
  // refused.
  BlockQueue<int> q(4);
  EXPECT_EQ(q.capacity(), 8);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(q.Enqueue(i));
  EXPECT_FALSE(q.Enqueue(99));
  EXPECT_EQ(q.Count(), 7);
  int v = -1;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(q.Dequeue(v));
    EXPECT_EQ(v, i);
  }
  v = 42;
  EXPECT_FALSE(q.Dequeue(v));
  EXPECT_EQ(v, 42);  // untouched when empty
}

TEST(BlockQueue, CountStaysRightAcrossWrapAndClear) {
  BlockQueue<std::string> q(8);
  std::string s;
  for (int round = 0; round < 20; ++round) {
    EXPECT_TRUE(q.Enqueue(std::to_string(round)));
    EXPECT_TRUE(q.Enqueue("x"));
    EXPECT_EQ(q.Count(), 2);
    ASSERT_TRUE(q.Dequeue(s));
    EXPECT_EQ(s, std::to_string(round));
    ASSERT_TRUE(q.Dequeue(s));
  }
  q.Enqueue("a");
  q.Clear();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_FALSE(q.Dequeue(s));
}

TEST(BlockQueue, ManyProducersAndConsumersLoseNothing) {
  BlockQueue<int> q(64);
  constexpr int kPerProducer = 20000;
  std::atomic<long long> sum{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < 4; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 1; i <= kPerProducer; ++i) {
        // The four producers together cover 1 to 80000 without gaps or repeats, so the sum must be
        // 80000 * 80001 / 2 = 3200040000. That is too large for a 32-bit int, hence the long long.
        int v = p * kPerProducer + i;
        while (!q.Enqueue(v)) std::this_thread::yield();
      }
    });
  }
  for (int c = 0; c < 4; ++c) {
    threads.emplace_back([&] {
      int v;
      // Consumers stop on the shared count, not on an empty queue, because empty may only mean
      // that the producers are behind.
      while (taken.load() < 4 * kPerProducer) {
        if (q.Dequeue(v)) {
          sum += v;
          ++taken;
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  const long long n = 4LL * kPerProducer;
  EXPECT_EQ(sum.load(), n * (n + 1) / 2);
}

TEST(SimpleHybridLock, ExcludesUnderContention) {
  SimpleHybridLock lock;
  long long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        HybridLockGuard g(lock);
        // A plain, non-atomic increment: only the lock keeps updates from being lost.
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(Queue, GrowsWhenFullAfterWrappingAndKeepsArrivalOrder) {
  Queue<int> q(8);
  int v;
  // Moves the start to slot 5, so the values straddle the end of the ring when it grows. Copying
  // the storage straight across would break the arrival order.
  for (int i = 0; i < 5; ++i) q.Enqueue(-1);
  for (int i = 0; i < 5; ++i) q.Dequeue(v);  // read and write counters now mid-ring
  for (int i = 0; i < 8; ++i) q.Enqueue(i);  // the eighth does not fit in 7 slots
  EXPECT_EQ(q.capacity(), 16);
  EXPECT_EQ(q.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(q.Dequeue(v));
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(q.Dequeue(v));
}

namespace {
struct Resettable : IResetInterface {
  int value = 0;
  void Reset() override { value = 0; }
};
}  // namespace

TEST(ObjectPool, EmptyGivesNoneRecycledComesBackReset) {
  ObjectPool<Resettable> pool(4);
  EXPECT_EQ(pool.Get(), nullptr);
  auto x = std::make_shared<Resettable>();
  x->value = 5;
  pool.Recycle(x);
  // Recycling null must add nothing: the pool then yields x once and is empty again.
  pool.Recycle(nullptr);
  auto back = pool.Get();
  EXPECT_EQ(back, x);
  EXPECT_EQ(back->value, 0);
  EXPECT_EQ(pool.Get(), nullptr);
}
