#include "CacheBuffer.h"

#include <algorithm>
#include <cstring>

namespace QuonCore {
namespace {

struct Bucket {
  int32_t size;
  BlockQueue<CacheBuffer::Buffer> queue;
};

constexpr int32_t kMaxPooled = 16384;

Bucket* Buckets() {
  static Bucket table[8] = {{64, BlockQueue<CacheBuffer::Buffer>(8192)},   {256, BlockQueue<CacheBuffer::Buffer>(4096)},
                            {512, BlockQueue<CacheBuffer::Buffer>(1024)},  {1024, BlockQueue<CacheBuffer::Buffer>(512)},
                            {2048, BlockQueue<CacheBuffer::Buffer>(128)},  {4096, BlockQueue<CacheBuffer::Buffer>(128)},
                            {8192, BlockQueue<CacheBuffer::Buffer>(128)},  {16384, BlockQueue<CacheBuffer::Buffer>(64)}};
  return table;
}

}  // namespace

void CacheBuffer::GetPreset(int32_t size, int32_t& presetSize, BlockQueue<Buffer>*& queue) {
  if (size > kMaxPooled) {
    presetSize = size;
    queue = nullptr;
    return;
  }
  Bucket* buckets = Buckets();
  for (int i = size < 1024 ? 0 : 3; i < 8; ++i) {
    if (buckets[i].size >= size) {
      presetSize = buckets[i].size;
      queue = &buckets[i].queue;
      return;
    }
  }
  presetSize = size;
  queue = nullptr;
}

CacheBuffer::Buffer CacheBuffer::Get(int32_t size) {
  if (size <= 0) return {};
  int32_t presetSize = 0;
  BlockQueue<Buffer>* queue = nullptr;
  GetPreset(size, presetSize, queue);
  Buffer buffer;
  if (queue && queue->Dequeue(buffer)) return buffer;
  return Buffer(static_cast<size_t>(presetSize), 0);
}

void CacheBuffer::Recycle(Buffer& buffer) {
  if (buffer.empty()) return;
  Buffer taken = std::move(buffer);
  buffer = Buffer();
  std::memset(taken.data(), 0, taken.size());
  if (taken.size() > static_cast<size_t>(kMaxPooled)) return;
  int32_t presetSize = 0;
  BlockQueue<Buffer>* queue = nullptr;
  GetPreset(static_cast<int32_t>(taken.size()), presetSize, queue);
  if (queue && static_cast<size_t>(presetSize) == taken.size()) queue->Enqueue(std::move(taken));
}

int32_t CacheBuffer::IdleCount(int32_t bucketSize) {
  Bucket* buckets = Buckets();
  for (int i = 0; i < 8; ++i) {
    if (buckets[i].size == bucketSize) return buckets[i].queue.Count();
  }
  return 0;
}

}  // namespace QuonCore
