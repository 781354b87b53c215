#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "HandshakeData.h"
#include "ServerAddress.h"
#include "SessionPackage.h"
#include "UdpClient.h"

namespace QuonCore::Network {

// The game's session protocol over one UdpClient: handshake, heartbeat replies,
// requests matched by message id (by the scripts), notifications, pushes and kick. It
// keeps no session state: ids, matching and phases are the scripts' concern.
//
// Create, configure and send from one thread (the scripts' main thread). The callbacks
// and the automatic heartbeat reply run on the client's delivery thread.
class UdpClientWrapper {
 public:
  static constexpr uint8_t TYPE_HANDSHAKE = SessionPackage::TYPE_HANDSHAKE;
  static constexpr uint8_t TYPE_HANDSHAKEACK = SessionPackage::TYPE_HANDSHAKEACK;
  static constexpr uint8_t TYPE_HEARTBEAT = SessionPackage::TYPE_HEARTBEAT;
  static constexpr uint8_t TYPE_DATA = SessionPackage::TYPE_DATA;
  static constexpr uint8_t TYPE_KICK = SessionPackage::TYPE_KICK;
  static constexpr uint8_t FLAG_REQUEST = SessionPackage::FLAG_REQUEST;
  static constexpr uint8_t FLAG_NOTIFY = SessionPackage::FLAG_NOTIFY;
  static constexpr uint8_t FLAG_RESPONSE = SessionPackage::FLAG_RESPONSE;
  static constexpr uint8_t FLAG_PUSH = SessionPackage::FLAG_PUSH;
  static constexpr uint8_t FLAG_MASK = SessionPackage::FLAG_MASK;
  static constexpr int32_t MAX_LENGTH = SessionPackage::MAX_LENGTH;
  static constexpr uint32_t MSG_ID_LENGTH_1 = SessionPackage::MSG_ID_LENGTH_1;
  static constexpr uint32_t MSG_ID_LENGTH_2 = SessionPackage::MSG_ID_LENGTH_2;
  static constexpr uint32_t MSG_ID_LENGTH_3 = SessionPackage::MSG_ID_LENGTH_3;
  static constexpr uint32_t MSG_ID_LENGTH_4 = SessionPackage::MSG_ID_LENGTH_4;

  // `data` is the whole package (pooled, reused after the call: copy what you keep);
  // the payload is `length` bytes from `index`.
  using HandshakeCallback = std::function<void(const HandshakeResponseData& data)>;
  using KickCallback = std::function<void()>;
  using ResponseCallback =
      std::function<void(int32_t msgId, const std::vector<uint8_t>& data, int32_t index, int32_t length)>;
  using PushCallback = std::function<void(uint16_t routeId, int32_t frame, int32_t sign,
                                          const std::vector<uint8_t>& data, int32_t index, int32_t length)>;

  // The callbacks, shared with the client's delivery thread.
  struct Handlers;

  // Creates the UdpClient (main thread: it registers with NetworkMgr).
  UdpClientWrapper();
  // Releases the client unless Close did (main thread).
  ~UdpClientWrapper();
  UdpClientWrapper(const UdpClientWrapper&) = delete;
  UdpClientWrapper& operator=(const UdpClientWrapper&) = delete;

  // A conversation id from 1 to 9999999 not handed out before in this process.
  void RandomConv();
  // Binds the first free port from 10000 to 59999 not bound before in this process, in
  // up to 1000 random tries; stays unbound, without a report, when all fail.
  void RandomLocalPort();
  void SetServerAddress(const std::shared_ptr<ServerAddress>& addr);
  void SetKcpNoDelay(int32_t nodelay, int32_t interval, int32_t resend, int32_t nc);
  void SetKcpWndSize(int32_t sndwnd, int32_t rcvwnd);
  void SetKcpMtu(int32_t mtu);
  void SetKcpMinRto(int32_t minRto);
  void SetOnHandshake(HandshakeCallback callback);
  void SetOnKick(KickCallback callback);
  void SetOnResponse(ResponseCallback callback);
  void SetOnPush(PushCallback callback);
  bool IsSocketError() const;
  // Releases the client; NetworkMgr closes it at its next update.
  void Close();

  // Nothing when `data` is none.
  void Handshake(const std::optional<HandshakeData>& data);
  void HandshakeAck();
  void Heartbeat();
  // Nothing (and no report) when msgId < 0, length <= 0 or beyond `data`, `data` is
  // none or route is 0, or the body would not fit the 24-bit length (logged).
  void Request(std::span<const uint8_t> data, int32_t length, uint16_t route, uint16_t dst, int32_t msgId);
  void Notify(std::span<const uint8_t> data, int32_t length, uint16_t route, uint16_t dst);
  void OnHeartbeat();

  static bool CheckComplete(const uint8_t* data, int32_t length) { return SessionPackage::CheckComplete(data, length); }
  // Decodes one complete package into the callbacks of `handlers`; `replyHeartbeat`
  // answers a heartbeat. Malformed packages are dropped silently.
  static void Decode(const std::vector<uint8_t>& data, int32_t length, Handlers& handlers,
                     const std::function<void()>& replyHeartbeat);

  const std::shared_ptr<UdpClient>& client() const { return m_Client; }

 private:
  void SendPackage(const std::optional<std::vector<uint8_t>>& package, const char* what);

  std::shared_ptr<UdpClient> m_Client;
  std::shared_ptr<Handlers> handlers_;
  bool released_ = false;
};

struct UdpClientWrapper::Handlers {
  mutable std::mutex mutex;  // set on the scripts' thread, read on the delivery thread
  HandshakeCallback m_OnHandshake;
  KickCallback m_OnKick;
  ResponseCallback m_OnReponse;
  PushCallback m_OnPush;
};

}  // namespace QuonCore::Network
