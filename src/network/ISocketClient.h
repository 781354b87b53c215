#pragma once

namespace QuonCore::Network {

// A live network client driven by NetworkMgr on the main thread.
class ISocketClient {
 public:
  virtual ~ISocketClient() = default;
  // Per-frame work; returns the milliseconds it took.
  virtual float Update() = 0;
  virtual void Close() = 0;
};

}  // namespace QuonCore::Network
