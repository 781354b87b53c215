#include "Packet.h"

#include "core/BlockQueue.h"
#include "core/ThreadCache.h"

namespace QuonCore::Network {
namespace {

BlockQueue<std::unique_ptr<Packet>>& Pool() {
  // Never destroyed: threads that end during exit still return their caches to it.
  static auto* pool = new BlockQueue<std::unique_ptr<Packet>>(Packet::POOL_CAPACITY);
  return *pool;
}

// Records usually come from one thread and go back on another (a socket thread and the
// main thread): a per-thread cache moves them in batches.
ThreadCache<std::unique_ptr<Packet>, 32>& Cache() {
  thread_local ThreadCache<std::unique_ptr<Packet>, 32> cache(Pool(), 32);
  return cache;
}

}  // namespace

std::unique_ptr<Packet> Packet::Get() {
  std::unique_ptr<Packet> p;
  if (Cache().Take(p)) return p;
  return std::make_unique<Packet>();
}

void Packet::Recycle(std::unique_ptr<Packet> packet) {
  if (!packet) return;
  CacheBuffer::Recycle(packet->data);
  packet->length = 0;
  packet->next = nullptr;
  Cache().Give(std::move(packet));  // dropped when this cache and the pool are full
}

int32_t Packet::IdleCount() { return Pool().Count() + Cache().count(); }

}  // namespace QuonCore::Network
