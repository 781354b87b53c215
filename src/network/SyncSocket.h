#pragma once
#include <cstdint>
#include <memory>

#include "ISocketHandler.h"
#include "ISocketListener.h"

namespace QuonCore::Network {

// Socket driver over blocking I/O: the connect step (name resolution included) runs on
// the engine's worker pool, then a send loop and a receive loop run on two threads of
// their own for the connection's life (pool threads would be held for hours and starve
// the pool). Send queues; the send loop writes each packet whole.
//
// Reports: CONNECT_SUCCESS; CONNECT_FAIL only, for a failed connect; RECV_FAIL for
// receive errors; SEND_FAIL for write errors; ON_DISCONNECT once when a connection ends
// other than by Close (the peer closed it, or after a receive or write error).
class SyncSocket final : public ISocketHandler {
 public:
  static constexpr int32_t MAX_READ = 8192;
  static constexpr int32_t SEND_QUEUE_CAPACITY = 8192;
  // The longest the send loop waits for work before looking again; Send wakes it.
  static constexpr int SEND_POLL_MS = 3;

  // Throws std::invalid_argument("ISocketListener listener") for a null listener. The
  // listener must outlive the driver or its Close.
  explicit SyncSocket(ISocketListener* listener);
  ~SyncSocket() override;
  SyncSocket(const SyncSocket&) = delete;
  SyncSocket& operator=(const SyncSocket&) = delete;

  void Connect(std::shared_ptr<ServerAddress> address) override;
  bool IsConnected() const override;
  // Applies to the current connection, now or as soon as it is established.
  void SetNoDelay(bool nodelay) override;
  // Waits (briefly) for the connection's loops to end before releasing the socket.
  void Close() override;
  void Send(CacheBuffer::Buffer data, int32_t length) override;

  struct Connection;

 private:
  ISocketListener* listener_;
  std::shared_ptr<Connection> socket_;
  std::shared_ptr<ServerAddress> serverAddress_;
};

}  // namespace QuonCore::Network
