#include "TcpEvent.h"

#include "core/BlockQueue.h"
#include "core/ThreadCache.h"

namespace QuonCore::Network {
namespace {

BlockQueue<std::unique_ptr<TcpEvent>>& Pool() {
  // Never destroyed: threads that end during exit still return their caches to it.
  static auto* pool = new BlockQueue<std::unique_ptr<TcpEvent>>(TcpEvent::POOL_CAPACITY);
  return *pool;
}

// Records usually come from one thread and go back on another (a socket thread and the
// main thread): a per-thread cache moves them in batches.
ThreadCache<std::unique_ptr<TcpEvent>, 32>& Cache() {
  thread_local ThreadCache<std::unique_ptr<TcpEvent>, 32> cache(Pool(), 32);
  return cache;
}

}  // namespace

std::unique_ptr<TcpEvent> TcpEvent::Get() {
  std::unique_ptr<TcpEvent> e;
  if (Cache().Take(e)) return e;
  return std::make_unique<TcpEvent>();
}

void TcpEvent::Recycle(std::unique_ptr<TcpEvent> tcpEvent) {
  if (!tcpEvent) return;
  CacheBuffer::Recycle(tcpEvent->data);
  tcpEvent->eventType = 0;
  tcpEvent->length = 0;
  Cache().Give(std::move(tcpEvent));  // dropped when this cache and the pool are full
}

int32_t TcpEvent::IdleCount() { return Pool().Count() + Cache().count(); }

}  // namespace QuonCore::Network
