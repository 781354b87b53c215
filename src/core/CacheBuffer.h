#pragma once
#include <cstdint>
#include <vector>

#include "BlockQueue.h"

namespace QuonCore {

// Process-wide pool of zero-filled byte buffers in eight buckets, 64 to 16384 bytes.
// A buffer may be longer than asked for: callers carry the valid length beside it.
// Any thread may call it. Each thread keeps a few idle buffers of each bucket in front
// of the shared queues (ThreadCacheCapacity), so steady use on one thread takes no lock
// and traffic between threads moves buffers in batches.
class CacheBuffer {
 public:
  using Buffer = std::vector<uint8_t>;

  // The bucket for `size`: its buffer size and queue, or `size` itself and no queue
  // above 16384.
  static void GetPreset(int32_t size, int32_t& presetSize, BlockQueue<Buffer>*& queue);
  // A zero-filled buffer of at least `size` bytes; an empty buffer (none) for size <= 0.
  static Buffer Get(int32_t size);
  // Clears the buffer and pools it when its length is exactly a bucket's size and that
  // bucket has room; otherwise drops it. Leaves `buffer` empty.
  static void Recycle(Buffer& buffer);
  static void Recycle(Buffer&& buffer) { Recycle(buffer); }

  // Idle buffers of a bucket: the shared queue's plus the calling thread's own.
  static int32_t IdleCount(int32_t bucketSize);
  // How many idle buffers of a bucket one thread keeps at most; 0 for no bucket.
  static int32_t ThreadCacheCapacity(int32_t bucketSize);
};

}  // namespace QuonCore
