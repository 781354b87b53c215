/*
 * Rounds a request up to one of eight fixed sizes and serves it from the calling thread's cache
 * for that size, allocating on a miss. Recycled buffers are zeroed on the way in, so a pooled one
 * can be handed out without clearing. The size table, the queue table and the per-thread caches
 * share one bucket index, so their order must agree.
 */
#include "CacheBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ThreadCache.h"

namespace QuonCore {
namespace {

constexpr int32_t kBuckets = 8;
constexpr int32_t kMaxPooled = 16384;
constexpr std::array<int32_t, kBuckets> kSizes = {64, 256, 512, 1024, 2048, 4096, 8192, 16384};

// Idle buffers a thread keeps of each bucket: about 16 KiB of them, 2 to 32.
constexpr int32_t kMaxCached = 32;
// For example 64 gives 256, cut to 32; 1024 gives 16; 16384 gives 1, raised to 2.
constexpr int32_t CachedOf(int32_t size) { return std::clamp(16384 / size, 2, kMaxCached); }

struct Bucket {
  int32_t size;
  BlockQueue<CacheBuffer::Buffer> queue;
};

// Never destroyed: threads that end during exit still return their caches to it.
Bucket* Buckets() {
  // The sizes repeat kSizes in the same order, because lookups index both tables with one number.
  static Bucket* table =
      new Bucket[kBuckets]{{64, BlockQueue<CacheBuffer::Buffer>(8192)},  {256, BlockQueue<CacheBuffer::Buffer>(4096)},
                           {512, BlockQueue<CacheBuffer::Buffer>(1024)}, {1024, BlockQueue<CacheBuffer::Buffer>(512)},
                           {2048, BlockQueue<CacheBuffer::Buffer>(128)}, {4096, BlockQueue<CacheBuffer::Buffer>(128)},
                           {8192, BlockQueue<CacheBuffer::Buffer>(128)}, {16384, BlockQueue<CacheBuffer::Buffer>(64)}};
  return table;
}

// The bucket for `size` (1 to 16384): the first whose size is not below it.
int BucketIndex(int32_t size) {
  // Sizes from 1024 up skip the three smaller buckets. 600 starts at 0 and stops at index 3
  // (1024). A size above 16384 would run off the table, so callers rule it out first.
  int i = size < 1024 ? 0 : 3;
  while (kSizes[static_cast<size_t>(i)] < size) ++i;
  return i;
}

using BufferCache = ThreadCache<CacheBuffer::Buffer, kMaxCached>;

// The calling thread's cache of bucket `i`, in front of that bucket's queue.
BufferCache& Cache(int i) {
  struct PerThread {
    Bucket* b = Buckets();
    std::array<BufferCache, kBuckets> caches = {
        BufferCache(b[0].queue, CachedOf(kSizes[0])), BufferCache(b[1].queue, CachedOf(kSizes[1])),
        BufferCache(b[2].queue, CachedOf(kSizes[2])), BufferCache(b[3].queue, CachedOf(kSizes[3])),
        BufferCache(b[4].queue, CachedOf(kSizes[4])), BufferCache(b[5].queue, CachedOf(kSizes[5])),
        BufferCache(b[6].queue, CachedOf(kSizes[6])), BufferCache(b[7].queue, CachedOf(kSizes[7]))};
  };
  thread_local PerThread perThread;
  return perThread.caches[static_cast<size_t>(i)];
}

}  // namespace

void CacheBuffer::GetPreset(int32_t size, int32_t& presetSize, BlockQueue<Buffer>*& queue) {
  if (size > kMaxPooled) {
    presetSize = size;
    queue = nullptr;
    return;
  }
  // Zero and negative sizes fall into the 64-byte bucket here, whereas Get answers them with an
  // empty buffer.
  const int i = BucketIndex(std::max(size, 1));
  presetSize = kSizes[static_cast<size_t>(i)];
  queue = &Buckets()[i].queue;
}

CacheBuffer::Buffer CacheBuffer::Get(int32_t size) {
  if (size <= 0) return {};
  if (size > kMaxPooled) return Buffer(static_cast<size_t>(size), 0);
  const int i = BucketIndex(size);
  Buffer buffer;
  if (Cache(i).Take(buffer)) return buffer;
  // Allocates the full bucket size rather than `size`, or Recycle would not accept the buffer
  // later.
  return Buffer(static_cast<size_t>(kSizes[static_cast<size_t>(i)]), 0);
}

void CacheBuffer::Recycle(Buffer& buffer) {
  if (buffer.empty()) return;
  Buffer taken = std::move(buffer);
  buffer = Buffer();
  std::memset(taken.data(), 0, taken.size());
  if (taken.size() > static_cast<size_t>(kMaxPooled)) return;
  const int i = BucketIndex(static_cast<int32_t>(taken.size()));
  // A 300-byte buffer maps to the 512 bucket but is freed: pooled there, it could be handed to a
  // caller who needs 512.
  if (static_cast<size_t>(kSizes[static_cast<size_t>(i)]) == taken.size()) Cache(i).Give(std::move(taken));
}

int32_t CacheBuffer::IdleCount(int32_t bucketSize) {
  for (int i = 0; i < kBuckets; ++i) {
    // Buffers held in other threads' caches are not counted.
    if (kSizes[static_cast<size_t>(i)] == bucketSize) return Buckets()[i].queue.Count() + Cache(i).count();
  }
  return 0;
}

int32_t CacheBuffer::ThreadCacheCapacity(int32_t bucketSize) {
  for (int32_t size : kSizes) {
    if (size == bucketSize) return CachedOf(size);
  }
  return 0;
}

}  // namespace QuonCore
