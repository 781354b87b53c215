/*
 * Checks a pool that hands out zeroed byte vectors in fixed bucket sizes and takes them back
 * through Recycle. The pool is static, so idle buffers survive from one test to the next; most
 * checks therefore compare IdleCount with a value read just before. That count covers both the
 * shared queue and the calling thread's cache. Buffers are dirtied before they go back, so a
 * missed clear shows up in the next Get.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/CacheBuffer.h"

using QuonCore::CacheBuffer;

// A request is rounded up to the next bucket: 65 gives 256, as there is no 128 bucket. Above 16384
// the exact size comes back, and zero or a negative size gives an empty vector.
TEST(CacheBuffer, SizesOfHandedOutBuffers) {
  struct Case {
    int asked;
    size_t got;
  } cases[] = {{1, 64},      {64, 64},       {65, 256},      {1000, 1024}, {1024, 1024},
               {1025, 2048}, {16384, 16384}, {16385, 16385}, {0, 0},       {-5, 0}};
  for (const auto& c : cases) {
    auto b = CacheBuffer::Get(c.asked);
    EXPECT_EQ(b.size(), c.got) << c.asked;
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; }));
  }
}

TEST(CacheBuffer, RecycledBuffersComeBackClearedOnlyWhenTheyMatchABucket) {
  auto b = CacheBuffer::Get(200);
  ASSERT_EQ(b.size(), 256u);
  std::fill(b.begin(), b.end(), 0xAB);
  const uint8_t* data = b.data();
  const int before = CacheBuffer::IdleCount(256);
  CacheBuffer::Recycle(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(CacheBuffer::IdleCount(256), before + 1);
  auto again = CacheBuffer::Get(200);
  EXPECT_EQ(again.data(), data);  // the same storage, reused
  EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](uint8_t x) { return x == 0; }));

  // Neither 100 nor 16385 is a bucket size, so both buffers are dropped and the neighbouring
  // counts stay put.
  std::vector<uint8_t> odd(100, 1), big(16385, 1);
  const int idle64 = CacheBuffer::IdleCount(64), idle256 = CacheBuffer::IdleCount(256);
  CacheBuffer::Recycle(odd);
  CacheBuffer::Recycle(big);
  EXPECT_EQ(CacheBuffer::IdleCount(64), idle64);
  EXPECT_EQ(CacheBuffer::IdleCount(256), idle256);
}

TEST(CacheBuffer, AFullBucketDropsTheBuffer) {
  std::vector<std::vector<uint8_t>> held;
  for (int i = 0; i < 9000; ++i) held.push_back(std::vector<uint8_t>(64));
  for (auto& b : held) CacheBuffer::Recycle(b);
  // The shared queue holds 8191; this thread's cache a few more; the rest was dropped.
  const int idle = CacheBuffer::IdleCount(64);
  EXPECT_GE(idle, 8191);
  EXPECT_LE(idle, 8191 + CacheBuffer::ThreadCacheCapacity(64));
  std::vector<std::vector<uint8_t>> drain;
  // Taking out exactly the idle number must empty both the thread's cache and the shared queue,
  // which also leaves no surplus for later tests.
  for (int i = 0; i < idle; ++i) drain.push_back(CacheBuffer::Get(64));
  EXPECT_EQ(CacheBuffer::IdleCount(64), 0);
}

TEST(CacheBuffer, BuffersMoveBetweenThreadsAndOutliveTheirThread) {
  // Taken here, given back on another thread, which then ends: its cache goes to the
  // shared bucket, where this thread finds them again, cleared.
  std::vector<std::vector<uint8_t>> taken;
  for (int i = 0; i < 100; ++i) {
    taken.push_back(CacheBuffer::Get(256));
    std::fill(taken.back().begin(), taken.back().end(), 0x5A);
  }
  // Read after the 100 Gets, since those may have used up idle buffers themselves.
  const int before = CacheBuffer::IdleCount(256);
  std::thread([&taken] {
    for (auto& b : taken) CacheBuffer::Recycle(b);
  }).join();
  EXPECT_EQ(CacheBuffer::IdleCount(256), before + 100);
  for (int i = 0; i < 100; ++i) {
    auto b = CacheBuffer::Get(256);
    ASSERT_EQ(b.size(), 256u);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; }));
  }
  EXPECT_EQ(CacheBuffer::IdleCount(256), before);
}

TEST(CacheBuffer, ConcurrentGetAndRecycle) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 5000; ++i) {
        // Sizes run from 1 to 16000, so b[0] exists and requests are spread over all the buckets.
        auto b = CacheBuffer::Get(1 + (i * 37 + t) % 16000);
        b[0] = 1;
        CacheBuffer::Recycle(b);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int size : {64, 256, 512, 1024, 2048, 4096, 8192, 16384}) {
    auto b = CacheBuffer::Get(size);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; })) << size;
  }
}
