#pragma once
#include <cstdint>
#include <memory>

#include "core/CacheBuffer.h"

namespace QuonCore::Network {

// What a socket thread hands to the main thread: an event code and, for messages and
// errors, bytes in a pooled buffer (`length` of them valid). Records and their buffers
// come from pools and go back with Recycle. Any thread.
class TcpEvent {
 public:
  static constexpr int32_t POOL_CAPACITY = 2048;

  int32_t eventType = 0;
  CacheBuffer::Buffer data;  // empty is none
  int32_t length = 0;

  // A record from the pool, or a new one when the pool is empty.
  static std::unique_ptr<TcpEvent> Get();
  // Returns the buffer to CacheBuffer, clears the record and pools it (dropped when the
  // pool is full). Accepts null.
  static void Recycle(std::unique_ptr<TcpEvent> tcpEvent);
  static int32_t IdleCount();
};

}  // namespace QuonCore::Network
