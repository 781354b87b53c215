#include "UdpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "NetworkMgr.h"
#include "Packet.h"
#include "SessionPackage.h"
#include "core/BlockQueue.h"
#include "core/CacheBuffer.h"
#include "core/SimpleHybridLock.h"
#include "core/WakeEvent.h"
#include "diagnostics/Debuger.h"
#include "engine/core/WorkerPool.h"
#include "kcp/ikcp.h"

namespace QuonCore::Network {
namespace {

using Util::Debuger;

std::mutex s_ClientsMutex;
std::unordered_map<uint32_t, std::weak_ptr<UdpClient>> s_Clients;

// Milliseconds of a steady clock, truncated to 32 bits; KCP works modulo 2^32. A steady
// clock, unlike the wall clock, never jumps and so never fakes a time-out.
uint32_t MsOf(std::chrono::steady_clock::time_point t) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}
uint32_t NowMs() { return MsOf(std::chrono::steady_clock::now()); }

// An IPv4 endpoint packed into one atomic word: address << 16 | port, plus a presence bit.
constexpr uint64_t kEndpointSet = 1ull << 48;
uint64_t PackEndpoint(uint32_t hostOrderAddress, uint16_t port) {
  return kEndpointSet | static_cast<uint64_t>(hostOrderAddress) << 16 | port;
}
sockaddr_in ToSockaddr(uint64_t packed) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(static_cast<uint32_t>(packed >> 16));
  sa.sin_port = htons(static_cast<uint16_t>(packed));
  return sa;
}
std::string AddressText(uint64_t packed) {
  char text[INET_ADDRSTRLEN] = {};
  const sockaddr_in sa = ToSockaddr(packed);
  inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  return text;
}

void SetOption(int fd, int level, int name, const void* value, socklen_t size) {
  if (fd >= 0) setsockopt(fd, level, name, value, size);
}

int MakeSocket(bool sendTimeout) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  SetOption(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (sendTimeout) {
    const timeval timeout{1, 0};
    SetOption(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  } else {
    SetOption(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  return fd;
}

// Whether two references name the same client, without taking a share of it (a share
// taken here could turn out to be the last one, and run a destructor under the lock).
bool SameClient(const std::weak_ptr<UdpClient>& a, const std::weak_ptr<UdpClient>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Everything the loops touch. The loops and the connect step hold it, so it outlives
// the client when the client's end comes on one of its own threads.
struct UdpClient::Core {
  int dataFd = -1;     // m_UdpSocket
  int connectFd = -1;  // m_ConnectSocket, under connectMutex
  int wakeRead = -1;   // readable once closing: ends the receive wait
  int wakeWrite = -1;
  std::mutex connectMutex;

  std::atomic<uint32_t> conv{0};
  std::atomic<bool> isSocketError{false};
  std::atomic<bool> waitClose{false};
  std::atomic<int32_t> maxProcess{10000};
  std::atomic<int32_t> localPort{0};        // 0 until bound
  std::atomic<uint64_t> serverEndpoint{0};  // m_ServerAddr, 0 for none
  std::atomic<uint64_t> connectGeneration{0};

  SimpleHybridLock syncLock;    // m_SyncLock: every KCP call
  ikcpcb* kcp = nullptr;        // under syncLock
  bool needUpdate = false;      // under syncLock
  uint32_t convGeneration = 0;  // under syncLock; a new conversation starts a new stream

  BlockQueue<std::unique_ptr<Packet>> sendQueue{QUEUE_CAPACITY};
  BlockQueue<std::unique_ptr<Packet>> recvQueue{QUEUE_CAPACITY};

  // Receive thread only.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(MAX_READ);
  std::vector<uint8_t> large;  // messages over MAX_READ
  std::vector<uint8_t> stream;
  uint32_t streamGeneration = 0;

  std::mutex callbackMutex;
  std::shared_ptr<const Callback> callback;

  // Each loop sleeps on its own event, for at most its polling period: the send loop
  // wakes when a datagram is queued, the update loop when a send or an input may have
  // moved KCP's next due time, the delivery loop when a package is queued.
  WakeEvent sendWake, receiveWake, updateWake, deliveryWake;
  std::thread loops[4];

  Core() {
    dataFd = MakeSocket(true);
    connectFd = MakeSocket(false);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead = pipeFds[0];
      wakeWrite = pipeFds[1];
    }
    stream.reserve(MAX_READ);
  }

  ~Core() {
    if (kcp) ikcp_release(kcp);
    CloseFd(dataFd);
    CloseFd(connectFd);
    CloseFd(wakeRead);
    CloseFd(wakeWrite);
    DropQueues();
  }

  void DropQueues() {
    std::unique_ptr<Packet> p;
    while (sendQueue.Dequeue(p)) Packet::Recycle(std::move(p));
    while (recvQueue.Dequeue(p)) Packet::Recycle(std::move(p));
  }

  void Stop() {
    waitClose = true;
    for (WakeEvent* wake : {&sendWake, &receiveWake, &updateWake, &deliveryWake}) wake->Signal();
    if (wakeWrite >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
    }
  }

  // Joins the loops; one that is the calling thread is detached instead (it ends by
  // itself, holding the core). True when all were joined.
  bool Join() {
    bool all = true;
    for (auto& t : loops) {
      if (!t.joinable()) continue;
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
        all = false;
      } else {
        t.join();
      }
    }
    return all;
  }

  // Runs inside ikcp_update with syncLock held; takes no lock but the queue's own.
  static int Output(const char* buf, int len, ikcpcb*, void* user) {
    if (len <= 0) return 0;
    auto* core = static_cast<Core*>(user);
    auto packet = Packet::Get();
    packet->data = CacheBuffer::Get(len);
    std::memcpy(packet->data.data(), buf, static_cast<size_t>(len));
    packet->length = len;
    if (!core->sendQueue.Enqueue(std::move(packet))) {
      Debuger::LogErrorInMainThread("UdpClient发送队列已满，网络包进入队列失败");
      Packet::Recycle(std::move(packet));
    }
    core->sendWake.Signal();
    return 0;
  }

  void Deliver(const uint8_t* data, size_t length) {
    auto packet = Packet::Get();
    packet->data = CacheBuffer::Get(static_cast<int32_t>(length));
    std::memcpy(packet->data.data(), data, length);
    packet->length = static_cast<int32_t>(length);
    if (!recvQueue.Enqueue(std::move(packet))) {
      Debuger::LogErrorInMainThread("UdpClient接收队列已满，网络包进入队列失败");
      Packet::Recycle(std::move(packet));
      return;
    }
    deliveryWake.Signal();
  }

  // One KCP message: a whole package goes at once, a piece waits in the stream.
  void Reassemble(const uint8_t* data, size_t n) {
    if (SessionPackage::CheckComplete(data, static_cast<int32_t>(n))) {
      Deliver(data, n);
      return;
    }
    stream.insert(stream.end(), data, data + n);
    if (SessionPackage::CheckComplete(stream.data(), static_cast<int32_t>(stream.size()))) {
      Deliver(stream.data(), stream.size());
      ResetStream();
    } else if (SessionPackage::CannotComplete(stream.data(), stream.size())) {
      // Such content would only grow: drop it so later packages can form.
      Debuger::LogErrorInMainThread("UdpClient dropped " + std::to_string(stream.size()) +
                                    " bytes that cannot form a package");
      ResetStream();
    }
  }

  void ResetStream() {
    stream.clear();
    if (stream.capacity() > 64 * static_cast<size_t>(MAX_READ)) {
      stream.shrink_to_fit();
      stream.reserve(MAX_READ);
    }
  }

  void Drain() {
    for (;;) {
      int n = 0;
      uint8_t* target = buffer.data();
      {
        HybridLockGuard guard(syncLock);
        if (!kcp) return;
        if (convGeneration != streamGeneration) {
          streamGeneration = convGeneration;
          ResetStream();
        }
        const int size = ikcp_peeksize(kcp);
        if (size < 0) return;
        // Larger than the buffer would stay queued for good and stall the conversation.
        if (size > MAX_READ) {
          large.resize(static_cast<size_t>(size));
          target = large.data();
        }
        n = ikcp_recv(kcp, reinterpret_cast<char*>(target), std::max(size, MAX_READ));
      }
      if (n < 0) return;
      if (n > 0) Reassemble(target, static_cast<size_t>(n));
    }
  }

  void SendLoop() {
    while (!waitClose) {
      const uint64_t endpoint = serverEndpoint.load();
      if (endpoint && !isSocketError) {
        const sockaddr_in to = ToSockaddr(endpoint);
        std::unique_ptr<Packet> packet;
        while (sendQueue.Dequeue(packet)) {
          if (waitClose) {
            Packet::Recycle(std::move(packet));
            continue;
          }
          ssize_t sent;
          do {
            sent = sendto(dataFd, packet->data.data(), static_cast<size_t>(packet->length), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&to), sizeof to);
          } while (sent < 0 && errno == EINTR);
          const int error = errno;
          Packet::Recycle(std::move(packet));
          if (sent < 0) {
            if (!waitClose) {
              Debuger::LogErrorInMainThread("UdpClient发包失败: " + AddressText(endpoint) + ":" +
                                            std::to_string(static_cast<uint16_t>(endpoint)) + " " +
                                            std::to_string(error) + " " + std::strerror(error));
              isSocketError = true;
            }
            break;
          }
        }
      }
      sendWake.Wait(std::chrono::milliseconds(3));
    }
  }

  void ReceiveLoop() {
    while (!waitClose) {
      if (localPort == 0 || isSocketError) {
        receiveWake.Wait(std::chrono::milliseconds(3));
        continue;
      }
      pollfd fds[2] = {{dataFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
      const int ready = poll(fds, wakeRead >= 0 ? 2 : 1, 100);
      if (waitClose) break;
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR))) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(dataFd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        const int error = errno;
        const uint64_t endpoint = serverEndpoint.load();
        if (n > 0) {
          // The server's exact endpoint only: others could inject into the conversation.
          if (endpoint && from.sin_family == AF_INET &&
              PackEndpoint(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)) == endpoint) {
            HybridLockGuard guard(syncLock);
            if (kcp) {
              ikcp_input(kcp, reinterpret_cast<const char*>(buffer.data()), static_cast<long>(n));
              needUpdate = true;
              FlushNow();
            }
          }
        } else if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR && !waitClose) {
          Debuger::LogErrorInMainThread("UdpClient收包失败: " + std::to_string(error) + " " + std::strerror(error));
          isSocketError = true;
        }
      }
      Drain();
    }
  }

  // Acks, and data a window had held back, go out now rather than at the next update
  // pass; the pass then only keeps KCP's timers (retransmission, probes). syncLock held.
  void FlushNow() {
    ikcp_update(kcp, NowMs());
    ikcp_flush(kcp);
    updateWake.Signal();
  }

  void UpdateLoop() {
    constexpr uint32_t kPollMs = 5;
    while (!waitClose) {
      std::chrono::microseconds wait = std::chrono::milliseconds(kPollMs);
      {
        HybridLockGuard guard(syncLock);
        if (kcp) {
          uint32_t current = NowMs();
          if (needUpdate || ikcp_check(kcp, current) == current) {
            ikcp_update(kcp, current);
            needUpdate = false;
            // A retransmission can fall due between two flushes of the interval.
            if (ikcp_check(kcp, current) == current) ikcp_flush(kcp);
          }
          // Sleep until the start of the millisecond KCP is next due in (at least the
          // next one), polling at least every kPollMs.
          const auto now = std::chrono::steady_clock::now();
          current = MsOf(now);
          const auto due =
              std::chrono::milliseconds(std::clamp<uint32_t>(ikcp_check(kcp, current) - current, 1, kPollMs));
          wait = std::chrono::duration_cast<std::chrono::microseconds>(
              due -
              (now.time_since_epoch() - std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())));
        }
      }
      updateWake.Wait(wait);
    }
  }

  void DeliveryLoop() {
    while (!waitClose) {
      std::unique_ptr<Packet> packet;
      while (!waitClose && recvQueue.Dequeue(packet)) {
        std::shared_ptr<const Callback> cb;
        {
          std::lock_guard<std::mutex> lock(callbackMutex);
          cb = callback;
        }
        if (cb && *cb) {
          try {
            (*cb)(packet->data, packet->length);
          } catch (...) {
            // The callback's errors are its own; delivery goes on.
          }
        }
        Packet::Recycle(std::move(packet));
      }
      deliveryWake.Wait(std::chrono::milliseconds(5));
    }
  }

  static void Connect(const std::shared_ptr<Core>& core, const std::shared_ptr<ServerAddress>& addr,
                      uint64_t generation) {
    if (!ServerAddress::IsValid(addr)) return;
    addr->Query();
    const int32_t port = addr->port();
    const auto candidates = addr->addresses();
    if (!candidates || port <= 0) return;
    for (const auto& candidate : *candidates) {
      if (core->waitClose || core->connectGeneration != generation) return;
      asio::ip::address_v4 v4;
      if (candidate.is_v4()) {
        v4 = candidate.to_v4();
      } else if (candidate.is_v6() && candidate.to_v6().is_v4_mapped()) {
        v4 = asio::ip::make_address_v4(asio::ip::v4_mapped, candidate.to_v6());
      } else {
        continue;  // the data socket is IPv4
      }
      const uint64_t endpoint = PackEndpoint(v4.to_uint(), static_cast<uint16_t>(port));
      const sockaddr_in sa = ToSockaddr(endpoint);
      std::lock_guard<std::mutex> lock(core->connectMutex);
      if (core->connectFd < 0) return;
      int result = ::connect(core->connectFd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
      if (result != 0 && errno == EACCES) {
        // Refused as a broadcast address: allow broadcast again and retry once.
        const int on = 1;
        SetOption(core->connectFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        result = ::connect(core->connectFd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
      }
      if (result == 0) {
        if (core->connectGeneration == generation) core->serverEndpoint = endpoint;
        return;
      }
    }
  }
};

UdpClient::UdpClient() : core_(std::make_shared<Core>()) {}

std::shared_ptr<UdpClient> UdpClient::Create() {
  std::shared_ptr<UdpClient> client(new UdpClient());
  NetworkMgr::AddSocket(client);
  const auto& core = client->core_;
  core->loops[0] = std::thread([core] { core->SendLoop(); });
  core->loops[1] = std::thread([core] { core->ReceiveLoop(); });
  core->loops[2] = std::thread([core] { core->UpdateLoop(); });
  core->loops[3] = std::thread([core] { core->DeliveryLoop(); });
  return client;
}

UdpClient::~UdpClient() {
  core_->Stop();
  core_->Join();
  const uint32_t conv = core_->conv;
  std::lock_guard<std::mutex> lock(s_ClientsMutex);
  const auto it = s_Clients.find(conv);
  if (it != s_Clients.end() && it->second.expired()) s_Clients.erase(it);
}

uint32_t UdpClient::conv() const { return core_->conv; }
bool UdpClient::isSocketError() const { return core_->isSocketError; }
int32_t UdpClient::maxProcess() const { return core_->maxProcess; }
void UdpClient::set_maxProcess(int32_t value) { core_->maxProcess = std::max(value, 1); }

std::string UdpClient::serverIp() const {
  const uint64_t endpoint = core_->serverEndpoint;
  return endpoint ? AddressText(endpoint) : std::string();
}
int32_t UdpClient::serverPort() const {
  const uint64_t endpoint = core_->serverEndpoint;
  return endpoint ? static_cast<uint16_t>(endpoint) : 0;
}

int32_t UdpClient::localPort() const { return core_->localPort; }

void UdpClient::SetServerAddress(const std::shared_ptr<ServerAddress>& addr) {
  if (!ServerAddress::IsValid(addr) || core_->waitClose) return;
  // A later address wins over a connect step still running for an earlier one.
  const uint64_t generation = ++core_->connectGeneration;
  core_->serverEndpoint = 0;
  std::shared_ptr<Core> core = core_;
  Engine::WorkerPool::Shared().PostExternal([core, addr, generation] { Core::Connect(core, addr, generation); });
}

std::optional<std::string> UdpClient::SetLocalAddress(int32_t port) {
  if (port != 0 && port == core_->localPort) return std::nullopt;
  if (port < 0 || port > 65535) return std::string(std::strerror(EINVAL));
  if (core_->dataFd < 0 || core_->waitClose) return std::string(std::strerror(EBADF));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(core_->dataFd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    return std::string(std::strerror(errno));
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(core_->dataFd, reinterpret_cast<sockaddr*>(&bound), &length);
  core_->localPort = ntohs(bound.sin_port);
  core_->receiveWake.Signal();
  return std::nullopt;
}

void UdpClient::SetCallback(Callback callback) {
  auto shared = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
  std::lock_guard<std::mutex> lock(core_->callbackMutex);
  core_->callback = std::move(shared);
}

void UdpClient::SetKcpConv(uint32_t conv) {
  if (conv == core_->conv) return;
  HybridLockGuard guard(core_->syncLock);
  if (core_->waitClose) return;
  {
    std::lock_guard<std::mutex> lock(s_ClientsMutex);
    const auto it = s_Clients.find(core_->conv);
    if (it != s_Clients.end() && SameClient(it->second, weak_from_this())) s_Clients.erase(it);
  }
  if (core_->kcp) ikcp_release(core_->kcp);
  // The hook finds its client through the user pointer: a conversation id shared by two
  // clients must not send one client's datagrams from the other.
  core_->kcp = ikcp_create(conv, core_.get());
  ikcp_setoutput(core_->kcp, &Core::Output);
  core_->needUpdate = false;
  ++core_->convGeneration;
  core_->conv = conv;
  std::lock_guard<std::mutex> lock(s_ClientsMutex);
  s_Clients[conv] = weak_from_this();
}

void UdpClient::SetKcpNoDelay(int32_t nodelay, int32_t interval, int32_t resend, int32_t nc) {
  HybridLockGuard guard(core_->syncLock);
  if (core_->kcp) ikcp_nodelay(core_->kcp, nodelay, interval, resend, nc);
}
void UdpClient::SetKcpWndSize(int32_t sndwnd, int32_t rcvwnd) {
  HybridLockGuard guard(core_->syncLock);
  if (core_->kcp) ikcp_wndsize(core_->kcp, sndwnd, rcvwnd);
}
void UdpClient::SetKcpMtu(int32_t mtu) {
  HybridLockGuard guard(core_->syncLock);
  if (core_->kcp) ikcp_setmtu(core_->kcp, mtu);
}
void UdpClient::SetKcpMinRto(int32_t minRto) {
  HybridLockGuard guard(core_->syncLock);
  if (core_->kcp) ikcp_setminrto(core_->kcp, minRto);
}

void UdpClient::Send(std::span<const uint8_t> data, int32_t length) {
  if (!data.data()) throw std::invalid_argument("data");
  if (length <= 0 || static_cast<size_t>(length) > data.size()) throw std::out_of_range("length");
  HybridLockGuard guard(core_->syncLock);
  if (!core_->kcp) return;
  const char* bytes = reinterpret_cast<const char*>(data.data());
  if (ikcp_send(core_->kcp, bytes, length) == -2) {
    // Beyond what one KCP message can carry: consecutive pieces, which the peer
    // reassembles into the package as it does with the server's own pieces.
    for (int32_t at = 0; at < length; at += MAX_READ)
      ikcp_send(core_->kcp, bytes + at, std::min(MAX_READ, length - at));
  }
  core_->needUpdate = true;
  core_->FlushNow();
}

void UdpClient::Release() {
  core_->Stop();
  NetworkMgr::DelSocket(shared_from_this());
}

void UdpClient::Close() {
  Core& core = *core_;
  core.Stop();
  const bool joined = core.Join();
  {
    HybridLockGuard guard(core.syncLock);
    if (core.kcp) ikcp_release(core.kcp);
    core.kcp = nullptr;
  }
  // A loop still running (detached: the close came on its thread) keeps the data socket
  // until the core goes.
  if (joined) CloseFd(core.dataFd);
  {
    std::lock_guard<std::mutex> lock(core.connectMutex);
    CloseFd(core.connectFd);
  }
  core.serverEndpoint = 0;
  core.localPort = 0;
  core.DropQueues();
  {
    std::lock_guard<std::mutex> lock(s_ClientsMutex);
    const auto it = s_Clients.find(core.conv);
    if (it != s_Clients.end() && (it->second.expired() || SameClient(it->second, weak_from_this()))) {
      s_Clients.erase(it);
    }
  }
  SetCallback(nullptr);
}

std::shared_ptr<UdpClient> UdpClient::FindClient(uint32_t conv) {
  std::lock_guard<std::mutex> lock(s_ClientsMutex);
  const auto it = s_Clients.find(conv);
  return it == s_Clients.end() ? nullptr : it->second.lock();
}

}  // namespace QuonCore::Network
