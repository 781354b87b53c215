#pragma once
#include <cstdint>

#include "TcpError.h"

namespace QuonCore::Network {

// Receives a socket driver's reports, on the driver's background threads. A driver
// calls one connection's reports one at a time, and none once its Close has returned.
class ISocketListener {
 public:
  virtual ~ISocketListener() = default;
  virtual void OnEvent(int32_t eventType) = 0;
  virtual void OnException(int32_t eventType, const TcpError& e) = 0;
  // `data` holds `length` received bytes, valid during the call only.
  virtual void OnReceive(const uint8_t* data, int32_t length) = 0;
};

}  // namespace QuonCore::Network
