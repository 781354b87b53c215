#pragma once
#include <cstdint>
#include <memory>

#include "core/CacheBuffer.h"

namespace QuonCore::Network {

// Outgoing bytes on their way to a socket: a framed buffer and the count to write.
// The record and its buffer come from pools and go back with Recycle. Any thread.
class Packet {
 public:
  static constexpr int32_t POOL_CAPACITY = 1024;

  CacheBuffer::Buffer data;
  int32_t length = 0;
  // Link of the lock-free queue that holds the packet (owned by that queue meanwhile).
  Packet* next = nullptr;

  static std::unique_ptr<Packet> Get();
  static void Recycle(std::unique_ptr<Packet> packet);
  static int32_t IdleCount();
};

}  // namespace QuonCore::Network
