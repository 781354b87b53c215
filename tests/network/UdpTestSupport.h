#pragma once
// Helpers of the UDP/KCP tests: bounded waits, a network fixture, and a bare KCP peer
// on a loopback socket that stands in for a server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "network/NetworkMgr.h"
#include "network/ServerAddress.h"
#include "network/kcp/ikcp.h"

namespace QuonTest {

using Bytes = std::vector<uint8_t>;

// Polls `done` every millisecond for at most `timeout`; whether it held.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline uint32_t NowMs() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

inline std::shared_ptr<QuonCore::Network::ServerAddress> Loopback(uint16_t port) {
  auto address = std::make_shared<QuonCore::Network::ServerAddress>();
  address->AddIpOrDomain("127.0.0.1");
  address->AddPort(port);
  return address;
}

// NetworkMgr lives for the test; its release closes every client left.
class NetworkFixture : public ::testing::Test {
 protected:
  void SetUp() override { QuonCore::Network::NetworkMgr::Init(); }
  void TearDown() override { QuonCore::Network::NetworkMgr::Release(); }
};

// A loopback UDP socket with one KCP conversation, pumped from the test's thread.
class RawKcpPeer {
 public:
  explicit RawKcpPeer(uint32_t conv) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    kcp_ = ikcp_create(conv, this);
    ikcp_nodelay(kcp_, 1, 10, 2, 1);
    ikcp_wndsize(kcp_, 256, 256);
    ikcp_setoutput(kcp_, &RawKcpPeer::Output);
    ikcp_update(kcp_, NowMs());
  }
  ~RawKcpPeer() {
    ikcp_release(kcp_);
    close(fd_);
  }
  RawKcpPeer(const RawKcpPeer&) = delete;
  RawKcpPeer& operator=(const RawKcpPeer&) = delete;

  uint16_t port() const { return port_; }
  // The port datagrams go to (0 before one is known).
  uint16_t peerPort() const { return havePeer_ ? ntohs(peer_.sin_port) : 0; }
  int fd() const { return fd_; }
  ikcpcb* kcp() const { return kcp_; }
  // Where datagrams go: set from the first one received unless given.
  void set_peer(uint16_t port) {
    peer_.sin_family = AF_INET;
    peer_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer_.sin_port = htons(port);
    havePeer_ = true;
  }

  // One KCP message (flushed at once).
  void Send(const Bytes& message) {
    ikcp_send(kcp_, reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()));
    ikcp_flush(kcp_);
  }

  // Receives, feeds and updates for `ms`; returns the messages taken.
  std::vector<Bytes> Pump(int ms) {
    std::vector<Bytes> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Bytes buffer(65536);
    do {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 2);
      sockaddr_in from{};
      socklen_t n = sizeof from;
      for (ssize_t r; (r = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                    &n)) > 0;) {
        if (!havePeer_) {
          peer_ = from;
          havePeer_ = true;
        }
        ikcp_input(kcp_, reinterpret_cast<const char*>(buffer.data()), static_cast<long>(r));
      }
      ikcp_update(kcp_, NowMs());
      for (int size; (size = ikcp_peeksize(kcp_)) >= 0;) {
        Bytes m(static_cast<size_t>(size));
        ikcp_recv(kcp_, reinterpret_cast<char*>(m.data()), size);
        got.push_back(std::move(m));
      }
    } while (std::chrono::steady_clock::now() < end);
    return got;
  }

  // Sends raw bytes to the peer from this socket.
  void SendRaw(const Bytes& datagram) const {
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
  }

 private:
  static int Output(const char* buf, int len, ikcpcb*, void* user) {
    auto* self = static_cast<RawKcpPeer*>(user);
    if (self->havePeer_) {
      sendto(self->fd_, buf, static_cast<size_t>(len), 0, reinterpret_cast<const sockaddr*>(&self->peer_),
             sizeof self->peer_);
    }
    return 0;
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  ikcpcb* kcp_ = nullptr;
  sockaddr_in peer_{};
  bool havePeer_ = false;
};

// What a callback on another thread collected.
template <class T>
class Collected {
 public:
  void Add(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(value));
  }
  std::vector<T> Items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

}  // namespace QuonTest
