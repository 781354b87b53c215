/*
 * Runs a session protocol over one UdpClient: outgoing calls check their arguments, have the
 * package built and queue it on the client, while incoming packages are decoded and passed to the
 * handler for their type. Decoding happens on the client's delivery thread, so setters and decoder
 * share the handlers through a struct with its own mutex. RandomConv has to come first, because
 * sends and KCP settings do nothing without a conversation, and a later call replaces the
 * conversation together with its settings. Closing only stops the client's loops and leaves the
 * rest to NetworkMgr.
 */
#include "UdpClientWrapper.h"

#include <random>
#include <set>
#include <string>
#include <string_view>

#include "diagnostics/Debuger.h"

namespace QuonCore::Network {
namespace {

// Handed out in this process, never cleared, so a new wrapper never reuses one.
std::mutex s_SetsMutex;
std::set<uint32_t> s_ConvSet;
std::set<int32_t> s_PortSet;

// Seeded once, on first use. Each draw changes the engine's state, so both callers hold
// s_SetsMutex while drawing.
std::mt19937& Random() {
  static std::mt19937 random{std::random_device{}()};
  return random;
}

// Returns a copy taken under the lock, so the handler runs unlocked: it may call a setter without
// deadlock, and replacing it meanwhile leaves the running copy intact.
template <class F>
F Copy(const UdpClientWrapper::Handlers& h, F UdpClientWrapper::Handlers::*field) {
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.*field;
}

// Big-endian: 00 00 01 02 gives 258 and FF FF FF FE gives -2. The bytes are widened to unsigned
// first, so a high top byte is not shifted into the sign bit of an int.
int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

}  // namespace

UdpClientWrapper::UdpClientWrapper() : m_Client(UdpClient::Create()), handlers_(std::make_shared<Handlers>()) {
  // The decoder holds the handlers, not the wrapper, and the client only weakly: the
  // client may outlive the wrapper until NetworkMgr closes it.
  std::weak_ptr<UdpClient> weak = m_Client;
  auto handlers = handlers_;
  // A strong client reference in here would make the client own itself through its callback until
  // its Close cleared it.
  m_Client->SetCallback([handlers, weak](const std::vector<uint8_t>& data, int32_t length) {
    Decode(data, length, *handlers, [&weak] {
      if (auto client = weak.lock()) {
        static constexpr uint8_t heartbeat[4] = {TYPE_HEARTBEAT, 0, 0, 0};
        client->Send(heartbeat, 4);
      }
    });
  });
}

UdpClientWrapper::~UdpClientWrapper() { Close(); }

void UdpClientWrapper::RandomConv() {
  std::uniform_int_distribution<uint32_t> pick(1, 9999999);
  uint32_t conv = 0;
  {
    // Drawing, checking and inserting share one lock, so two wrappers cannot take the same id.
    std::lock_guard<std::mutex> lock(s_SetsMutex);
    // The id space is ten million wide; a process hands out far fewer.
    do {
      conv = pick(Random());
    } while (conv == m_Client->conv() || s_ConvSet.count(conv));
    s_ConvSet.insert(conv);
  }
  m_Client->SetKcpConv(conv);
}

// Tries up to 1000 random ports and reports no result; while the client is unbound, its receive
// loop only waits.
void UdpClientWrapper::RandomLocalPort() {
  std::uniform_int_distribution<int32_t> pick(10000, 59999);
  for (int i = 0; i < 1000; ++i) {
    int32_t port = 0;
    {
      std::lock_guard<std::mutex> lock(s_SetsMutex);
      port = pick(Random());
      if (s_PortSet.count(port)) continue;
    }
    // A returned value is the error text, so it means try again. The lock is not held here: if two
    // wrappers draw the same port, the second bind fails and that wrapper draws another.
    if (m_Client->SetLocalAddress(port)) continue;
    std::lock_guard<std::mutex> lock(s_SetsMutex);
    s_PortSet.insert(port);
    return;
  }
}

void UdpClientWrapper::SetServerAddress(const std::shared_ptr<ServerAddress>& addr) {
  m_Client->SetServerAddress(addr);
}
void UdpClientWrapper::SetKcpNoDelay(int32_t nodelay, int32_t interval, int32_t resend, int32_t nc) {
  m_Client->SetKcpNoDelay(nodelay, interval, resend, nc);
}
void UdpClientWrapper::SetKcpWndSize(int32_t sndwnd, int32_t rcvwnd) { m_Client->SetKcpWndSize(sndwnd, rcvwnd); }
void UdpClientWrapper::SetKcpMtu(int32_t mtu) { m_Client->SetKcpMtu(mtu); }
void UdpClientWrapper::SetKcpMinRto(int32_t minRto) { m_Client->SetKcpMinRto(minRto); }

void UdpClientWrapper::SetOnHandshake(HandshakeCallback callback) {
  std::lock_guard<std::mutex> lock(handlers_->mutex);
  handlers_->m_OnHandshake = std::move(callback);
}
void UdpClientWrapper::SetOnKick(KickCallback callback) {
  std::lock_guard<std::mutex> lock(handlers_->mutex);
  handlers_->m_OnKick = std::move(callback);
}
void UdpClientWrapper::SetOnResponse(ResponseCallback callback) {
  std::lock_guard<std::mutex> lock(handlers_->mutex);
  handlers_->m_OnReponse = std::move(callback);
}
void UdpClientWrapper::SetOnPush(PushCallback callback) {
  std::lock_guard<std::mutex> lock(handlers_->mutex);
  handlers_->m_OnPush = std::move(callback);
}

bool UdpClientWrapper::IsSocketError() const { return m_Client->isSocketError(); }

// The flag lets an explicit call and the destructor's call release the client just once. Main
// thread only, since Release goes through NetworkMgr.
void UdpClientWrapper::Close() {
  if (released_) return;
  released_ = true;
  m_Client->Release();
}

void UdpClientWrapper::SendPackage(const std::optional<std::vector<uint8_t>>& package, const char* what) {
  if (!package) {
    Util::Debuger::LogError(std::string("UdpClientWrapper: ") + what +
                            " body does not fit the 24-bit length field; nothing sent");
    return;
  }
  m_Client->Send(*package, static_cast<int32_t>(package->size()));
}

void UdpClientWrapper::Handshake(const std::optional<HandshakeData>& data) {
  if (!data) return;
  const std::string json = data->ToJson();
  SendPackage(SessionPackage::Make(TYPE_HANDSHAKE, {reinterpret_cast<const uint8_t*>(json.data()), json.size()}),
              "handshake");
}

void UdpClientWrapper::HandshakeAck() {
  // A bare header: the type byte, then a 24-bit body length of zero.
  static constexpr uint8_t ack[4] = {TYPE_HANDSHAKEACK, 0, 0, 0};
  m_Client->Send(ack, 4);
}

void UdpClientWrapper::Heartbeat() {
  static constexpr uint8_t heartbeat[4] = {TYPE_HEARTBEAT, 0, 0, 0};
  m_Client->Send(heartbeat, 4);
}

void UdpClientWrapper::OnHeartbeat() { Heartbeat(); }

void UdpClientWrapper::Request(std::span<const uint8_t> data, int32_t length, uint16_t route, uint16_t dst,
                               int32_t msgId) {
  // Bad arguments are dropped silently. Length is tested for sign before the cast, which would
  // turn a negative into a huge size, and against the span because first() must not exceed it. A
  // msgId of 0 passes, though Decode ignores responses numbered 0.
  if (msgId < 0 || length <= 0 || !data.data() || static_cast<size_t>(length) > data.size() || route == 0) return;
  SendPackage(
      SessionPackage::Request(data.first(static_cast<size_t>(length)), route, dst, static_cast<uint32_t>(msgId)),
      "request");
}

void UdpClientWrapper::Notify(std::span<const uint8_t> data, int32_t length, uint16_t route, uint16_t dst) {
  if (length <= 0 || !data.data() || static_cast<size_t>(length) > data.size() || route == 0) return;
  SendPackage(SessionPackage::Notify(data.first(static_cast<size_t>(length)), route, dst), "notify");
}

// The buffer may be longer than `length` and is reused after the call, so handlers must copy what
// they keep.
void UdpClientWrapper::Decode(const std::vector<uint8_t>& data, int32_t length, Handlers& handlers,
                              const std::function<void()>& replyHeartbeat) {
  if (length <= 3 || static_cast<size_t>(length) > data.size()) return;
  const uint8_t* p = data.data();
  const int64_t bodyLength = SessionPackage::BodyLength(p);
  const bool whole = length >= bodyLength + 4;
  // Bounds reads to this package: with a 20-byte body, 30 valid bytes give 24, while 10 valid
  // bytes give 10 and `whole` is false.
  const auto end = static_cast<size_t>(std::min<int64_t>(length, bodyLength + 4));
  switch (p[0]) {
    case TYPE_HANDSHAKE: {
      auto callback = Copy(handlers, &Handlers::m_OnHandshake);
      if (!callback || !whole) return;
      const std::string_view text(reinterpret_cast<const char*>(p + 4), static_cast<size_t>(bodyLength));
      // A reply that is not a response record cannot be handed over: dropped.
      if (auto response = HandshakeResponseData::FromJson(text)) callback(*response);
      return;
    }
    case TYPE_HEARTBEAT:
      if (replyHeartbeat) replyHeartbeat();
      return;
    case TYPE_DATA: {
      if (!whole || bodyLength < 1) return;
      const uint8_t kind = p[4] & FLAG_MASK;
      if (kind == FLAG_RESPONSE) {
        auto callback = Copy(handlers, &Handlers::m_OnReponse);
        if (!callback) return;
        // The id follows the header and the flag byte. With a 20-byte body and a 2-byte id, the
        // payload starts at 7 and has 20 - 1 - 2 = 17 bytes, ending at 24.
        const auto id = SessionPackage::ReadMsgId(p, end, 5);
        if (!id || id->value == 0) return;
        callback(static_cast<int32_t>(id->value), data, 5 + id->length,
                 static_cast<int32_t>(bodyLength - 1 - id->length));
      } else if (kind == FLAG_PUSH) {
        auto callback = Copy(handlers, &Handlers::m_OnPush);
        if (!callback) return;
        const bool framed = (p[4] & SessionPackage::FLAG_FRAME) != 0;
        // Shorter bodies than the fields they declare are malformed.
        if (bodyLength < (framed ? 15 : 7)) return;
        const auto route = static_cast<uint16_t>(p[5] << 8 | p[6]);
        if (framed) {
          callback(route, Read32(p + 11), Read32(p + 15), data, 19, static_cast<int32_t>(bodyLength - 15));
        } else {
          callback(route, 0, 0, data, 11, static_cast<int32_t>(bodyLength - 7));
        }
      }
      return;
    }
    case TYPE_KICK: {
      // The header alone is enough; any body is ignored.
      if (auto callback = Copy(handlers, &Handlers::m_OnKick)) callback();
      return;
    }
    default: return;
  }
}

}  // namespace QuonCore::Network
