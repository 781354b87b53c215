#include "Packet.h"

#include "core/BlockQueue.h"

namespace QuonCore::Network {
namespace {

BlockQueue<std::unique_ptr<Packet>>& Pool() {
  static BlockQueue<std::unique_ptr<Packet>> pool(Packet::POOL_CAPACITY);
  return pool;
}

}  // namespace

std::unique_ptr<Packet> Packet::Get() {
  std::unique_ptr<Packet> p;
  if (Pool().Dequeue(p)) return p;
  return std::make_unique<Packet>();
}

void Packet::Recycle(std::unique_ptr<Packet> packet) {
  if (!packet) return;
  CacheBuffer::Recycle(packet->data);
  packet->length = 0;
  Pool().Enqueue(std::move(packet));  // a full pool leaves it here, to be deleted
}

int32_t Packet::IdleCount() { return Pool().Count(); }

}  // namespace QuonCore::Network
