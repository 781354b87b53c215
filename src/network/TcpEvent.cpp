#include "TcpEvent.h"

#include "core/BlockQueue.h"

namespace QuonCore::Network {
namespace {

BlockQueue<std::unique_ptr<TcpEvent>>& Pool() {
  static BlockQueue<std::unique_ptr<TcpEvent>> pool(TcpEvent::POOL_CAPACITY);
  return pool;
}

}  // namespace

std::unique_ptr<TcpEvent> TcpEvent::Get() {
  std::unique_ptr<TcpEvent> e;
  if (Pool().Dequeue(e)) return e;
  return std::make_unique<TcpEvent>();
}

void TcpEvent::Recycle(std::unique_ptr<TcpEvent> tcpEvent) {
  if (!tcpEvent) return;
  CacheBuffer::Recycle(tcpEvent->data);
  tcpEvent->eventType = 0;
  tcpEvent->length = 0;
  Pool().Enqueue(std::move(tcpEvent));  // a full pool leaves it here, to be deleted
}

int32_t TcpEvent::IdleCount() { return Pool().Count(); }

}  // namespace QuonCore::Network
