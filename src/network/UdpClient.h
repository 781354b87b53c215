#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ISocketClient.h"
#include "ServerAddress.h"

namespace QuonCore::Network {

// A reliable, ordered message stream to one game server: one IPv4 UDP socket, one KCP
// conversation and four loops on threads of its own (send, receive, KCP update,
// delivery). Complete session packages go to the receive callback on the delivery
// thread, never on the main thread.
//
// Lock discipline: every KCP call runs under the client's lock; the KCP output hook
// (inside ikcp_update, lock held) only enqueues into the send queue, whose own lock is
// the only other one taken. No lock is held while the callback runs.
class UdpClient : public ISocketClient, public std::enable_shared_from_this<UdpClient> {
 public:
  static constexpr int32_t MAX_READ = 8192;
  static constexpr int32_t QUEUE_CAPACITY = 8192;

  // (package bytes, valid length). The buffer is pooled and reused after the call:
  // copy what you keep. Runs on the delivery thread; must not block on the main thread.
  using Callback = std::function<void(const std::vector<uint8_t>& data, int32_t length)>;

  // Makes the client, registers it with NetworkMgr and starts its loops. Main thread
  // (NetworkMgr is main-thread only).
  static std::shared_ptr<UdpClient> Create();
  ~UdpClient() override;
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  uint32_t conv() const;
  // Set when a socket send or receive failed; never cleared.
  bool isSocketError() const;
  int32_t maxProcess() const;
  void set_maxProcess(int32_t value);
  // The chosen server endpoint: empty / 0 before the connect step picks one.
  std::string serverIp() const;
  int32_t serverPort() const;
  // The port the data socket is bound to; 0 before SetLocalAddress succeeds.
  int32_t localPort() const;

  // Ignored unless ServerAddress::IsValid; otherwise forgets the chosen endpoint and
  // picks a new one on a worker thread (resolution included).
  void SetServerAddress(const std::shared_ptr<ServerAddress>& addr);
  // Binds the data socket to the any-address on `port`: none on success or when
  // already bound to that port, else the platform's error text.
  std::optional<std::string> SetLocalAddress(int32_t port);
  void SetCallback(Callback callback);
  // A new conversation (the old one's unsent and unreceived data is lost); nothing when
  // `conv` is the current id.
  void SetKcpConv(uint32_t conv);
  // Passed unchanged to ikcp_nodelay, ikcp_wndsize, ikcp_setmtu, ikcp_setminrto;
  // nothing before SetKcpConv.
  void SetKcpNoDelay(int32_t nodelay, int32_t interval, int32_t resend, int32_t nc);
  void SetKcpWndSize(int32_t sndwnd, int32_t rcvwnd);
  void SetKcpMtu(int32_t mtu);
  void SetKcpMinRto(int32_t minRto);

  // Queues the first `length` bytes of `data` as one KCP message (copied). Throws
  // std::invalid_argument("data") when `data` is none (null) and
  // std::out_of_range("length") when `length` <= 0 or beyond `data`. Nothing is queued
  // without a conversation. Any thread.
  void Send(std::span<const uint8_t> data, int32_t length);

  // The client works on its own threads: nothing to do per frame.
  float Update() override { return 0; }
  // Ends the loops and asks NetworkMgr to close the client at its next update.
  void Release();
  // Stops and joins the loops, frees the conversation, closes the sockets, drops
  // queued datagrams and the callback. Main thread (NetworkMgr).
  void Close() override;

  // The live client of a conversation id, or none.
  static std::shared_ptr<UdpClient> FindClient(uint32_t conv);

  struct Core;

 private:
  UdpClient();
  std::shared_ptr<Core> core_;
};

}  // namespace QuonCore::Network
