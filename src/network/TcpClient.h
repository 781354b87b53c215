#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "ISocketClient.h"
#include "ISocketHandler.h"
#include "ISocketListener.h"
#include "ProtocolParser.h"
#include "TcpEvent.h"
#include "TcpEventType.h"
#include "core/BlockQueue.h"

namespace QuonCore::Network {

class ServerAddress;

// One TCP connection to a game server carrying framed message bodies. Socket threads
// turn everything into TcpEvents in `recvQueue`; Update delivers them to the callback
// on the main thread, at most `maxProcess` per frame and within a third of the frame
// budget. Every operation but the listener's is for the main thread; failures become
// events, never exceptions, except the two argument errors named below.
class TcpClient final : public ISocketListener, public ISocketClient, public std::enable_shared_from_this<TcpClient> {
 public:
  static constexpr int32_t RECV_QUEUE_CAPACITY = 8192;

  // (event type, data, length): `data` is the event's whole buffer (empty for none),
  // `length` its valid bytes. Valid during the call only: the buffer returns to its
  // pool right after.
  using Callback = std::function<void(int32_t eType, std::span<const uint8_t> data, int32_t length)>;

  // A client with a blocking driver (SyncSocket) or a completion-callback one
  // (AsyncSocket), registered with NetworkMgr so that it is updated from the next frame.
  static std::shared_ptr<TcpClient> Create(bool useSync);

  // Starts a connection; an earlier one is closed and its unread bytes dropped. Throws
  // std::invalid_argument("ServerAddress serverAddress") for an invalid address. Does
  // nothing once closed.
  void Connect(std::shared_ptr<ServerAddress> serverAddress);
  bool IsConnected() const;
  void SetCallback(Callback callback);
  // Frames `srcLength` bytes of `srcData` and sends them; problems become SEND_FAIL.
  void Send(std::span<const uint8_t> srcData, int32_t srcLength);
  void SetNoDelay(bool noDelay);
  // Stops delivery at once; NetworkMgr closes the client at its next update.
  void Release();

  bool encrypted() const;
  void set_encrypted(bool value);
  int32_t maxProcess() const { return m_MaxProcess; }
  void set_maxProcess(int32_t value) { m_MaxProcess = value < 1 ? 1 : value; }

  // ISocketClient, run by NetworkMgr.
  float Update() override;
  void Close() override;

  // ISocketListener, run on the driver's threads.
  void OnEvent(int32_t eventType) override;
  void OnException(int32_t eventType, const TcpError& e) override;
  void OnReceive(const uint8_t* data, int32_t length) override;

  // Makes a client without registering it; use Create.
  struct Token {
   private:
    Token() = default;
    friend class TcpClient;
  };
  TcpClient(Token, bool useSync);
  ~TcpClient() override;
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

 private:
  // The error reporter: the event's text is the error's, under `msg` as prefix.
  void CatchException(const TcpError& ex, int32_t eventType, std::string_view msg);
  void AddEventCall(int32_t eventType, CacheBuffer::Buffer data, int32_t length);

  std::shared_ptr<const Callback> callback;
  std::unique_ptr<ISocketHandler> socket;
  std::unique_ptr<ProtocolParser> parser;
  BlockQueue<std::unique_ptr<TcpEvent>> recvQueue{RECV_QUEUE_CAPACITY};
  // Events Update took from recvQueue in one batch (one lock) and has not delivered
  // yet; they go first at the next Update. Main thread.
  static constexpr int32_t kTakeBatch = 64;
  std::array<std::unique_ptr<TcpEvent>, kTakeBatch> taken_;
  int32_t takenAt_ = 0;
  int32_t takenCount_ = 0;
  std::atomic<bool> m_WaitClose{false};
  int32_t m_MaxProcess = 20;
};

}  // namespace QuonCore::Network
