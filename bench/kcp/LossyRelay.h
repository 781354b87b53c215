#pragma once
// In-process relays on loopback that put a lossy link between a client and a server:
// each one-way trip loses a unit with probability `drop` and adds `delayMs`.
//
// UDP: datagrams are really lost, and the endpoints recover (KCP) by themselves.
// TCP: bytes in a stream cannot be dropped from user space without breaking the stream,
// and the kernel's own recovery cannot be triggered from here, so the relay models it:
// a chunk that is lost is delivered after a retransmission time-out (Linux's minimum,
// 200 ms, doubling while the retransmission is lost again), and everything behind it
// waits (head-of-line blocking). Acknowledgements are not lost in this model, which
// favours TCP.
#include <atomic>
#include <cstdint>
#include <thread>

namespace QuonBench {

struct LinkFaults {
  double drop = 0;
  int delayMs = 0;
  uint32_t seed = 1;
};

class UdpLossyRelay {
 public:
  // Forwards to 127.0.0.1:serverPort; the first datagram names the client.
  UdpLossyRelay(uint16_t serverPort, LinkFaults faults);
  ~UdpLossyRelay();
  uint16_t port() const { return port_; }
  uint64_t dropped() const { return dropped_; }

 private:
  void Run();
  LinkFaults faults_;
  int front_ = -1;  // faces the client
  int back_ = -1;   // faces the server
  uint16_t port_ = 0;
  uint16_t serverPort_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

class TcpLossyRelay {
 public:
  // Accepts one connection and joins it to 127.0.0.1:serverPort.
  TcpLossyRelay(uint16_t serverPort, LinkFaults faults);
  ~TcpLossyRelay();
  uint16_t port() const { return port_; }
  uint64_t retransmitted() const { return retransmitted_; }

  static constexpr int RTO_MIN_MS = 200;

 private:
  void Run();
  LinkFaults faults_;
  int listener_ = -1;
  uint16_t port_ = 0;
  uint16_t serverPort_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> retransmitted_{0};
  std::thread thread_;
};

}  // namespace QuonBench
