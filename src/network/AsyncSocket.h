#pragma once
#include <cstdint>
#include <memory>

#include "ISocketHandler.h"
#include "ISocketListener.h"

namespace QuonCore::Network {

// Socket driver over completion callbacks on the shared I/O threads (NetworkIo). The
// connect step (name resolution included) runs on the engine's worker pool. Writes
// are queued and go out one gathered write at a time, so frames never interleave. The
// queue has no bound: a send on a connected socket is written or reported (SEND_FAIL),
// never dropped, and a peer that stops reading makes it grow.
//
// Reports: CONNECT_SUCCESS; CONNECT_FAIL (a failed connect is always followed by
// ON_EXCEPTION "未与服务器建立连接", the receive chain failing to start); ON_EXCEPTION
// for receive errors; SEND_FAIL for write errors; ON_DISCONNECT once when a connection
// ends other than by Close (the peer closed it, or after a receive or write error).
class AsyncSocket final : public ISocketHandler {
 public:
  static constexpr int32_t MAX_READ = 8192;

  // Throws std::invalid_argument("ISocketListener listener") for a null listener. The
  // listener must outlive the driver or its Close.
  explicit AsyncSocket(ISocketListener* listener);
  ~AsyncSocket() override;
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  void Connect(std::shared_ptr<ServerAddress> address) override;
  bool IsConnected() const override;
  // Applies to the current connection, now or as soon as it is established.
  void SetNoDelay(bool nodelay) override;
  void Close() override;
  void Send(CacheBuffer::Buffer data, int32_t length) override;

  struct Connection;

 private:
  ISocketListener* listener_;
  std::shared_ptr<Connection> socket_;
  std::shared_ptr<ServerAddress> serverAddress_;
};

}  // namespace QuonCore::Network
