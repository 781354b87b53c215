#pragma once
#include <cstdint>
#include <memory>

#include "core/CacheBuffer.h"

namespace QuonCore::Network {

class ServerAddress;

// A TCP socket driver. Every operation is for the main thread; results arrive through
// the driver's ISocketListener.
class ISocketHandler {
 public:
  virtual ~ISocketHandler() = default;
  // Closes any earlier connection and starts a new one. Throws
  // std::invalid_argument("ServerAddress serverAddress") for an invalid address.
  virtual void Connect(std::shared_ptr<ServerAddress> address) = 0;
  virtual bool IsConnected() const = 0;
  virtual void SetNoDelay(bool nodelay) = 0;
  // Ends the connection; once it returns the listener hears nothing more from it.
  virtual void Close() = 0;
  // Writes `length` bytes of `data` (a pooled buffer the driver now owns and returns to
  // CacheBuffer once written).
  virtual void Send(CacheBuffer::Buffer data, int32_t length) = 0;
};

}  // namespace QuonCore::Network
