#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace QuonApp {

// The UDP half of the local game server: KCP conversations carrying the session
// protocol, one thread, with an optional lossy link (drop, delay, reorder) applied to
// datagrams in both directions.
//
// What it answers:
// - handshake: a handshake record {"code":handshakeCode,"sys":{"heartbeat":heartbeatSeconds}}
//   (code 400 when the client's record does not parse); handshake ack and heartbeats
//   from the client are counted, not answered (the client answers the server's
//   heartbeats, so answering its own would never end).
// - request on ROUTE_ECHO or any route without a meaning below: a response with the payload.
// - ROUTE_PUSH: payload JSON {"count":N,"frame":true|false,"route":R,"payload":"text"};
//   a response with the payload, then N pushes (at most 100000) on route R (default
//   PUSH_ROUTE_DEFAULT) whose payload is the text followed by the push's index in
//   decimal, made as the client acknowledges them (see maxQueuedBytes). Framed pushes
//   carry frame numbers counting from 1 per session and sign = ~frame.
// - ROUTE_KICK: a response, then a kick; the session ends once the kick is acknowledged.
// - ROUTE_HEARTBEAT: a response, then a heartbeat from the server.
// - ROUTE_SPLIT_ECHO: the echo response cut into three KCP messages.
// - notify: pushed back on its route, without frame, with its payload.
// Packages over 8192 bytes are sent as consecutive KCP messages of at most 8192 bytes.
// Start/Stop from one controlling thread; stats from any.
class GameUdpServer {
 public:
  static constexpr uint16_t ROUTE_ECHO = 1;
  static constexpr uint16_t ROUTE_PUSH = 2;
  static constexpr uint16_t ROUTE_KICK = 3;
  static constexpr uint16_t ROUTE_HEARTBEAT = 4;
  static constexpr uint16_t ROUTE_SPLIT_ECHO = 5;
  static constexpr uint16_t PUSH_ROUTE_DEFAULT = 100;

  struct Options {
    uint16_t port = 0;       // 0: an ephemeral port
    double dropRate = 0;     // chance that a datagram is lost, each direction
    int delayMs = 0;         // added to every datagram, each direction
    double reorderRate = 0;  // chance that a datagram is held back 1 to 2*delayMs+10 ms more
    std::string host = "127.0.0.1";
    uint32_t seed = 1;            // of the lossy link's choices
    double heartbeatSeconds = 0;  // 0: the server sends no heartbeats of its own
    int32_t handshakeCode = 200;
    // The server's KCP settings (the fast nodelay settings by default).
    int nodelay = 1, interval = 10, resend = 2, nc = 1;
    int sndwnd = 256, rcvwnd = 256;
    // Conversations at most; past it a new one ends the half-open session (no handshake
    // yet) quiet longest, and is ignored when every session has shaken hands.
    int maxSessions = 4096;
    int idleTimeoutMs = 60000;      // a session without input for this long is dropped
    int halfOpenTimeoutMs = 5000;   // the same before its handshake
    int maxPackageBytes = 1 << 20;  // a client package declaring more is dropped
    // Output waiting for a client's acknowledgements (a KCP segment counted as 1500
    // bytes): past the first, a session reads no further requests and makes no more of
    // its pushes until it has room; past the second, no session makes pushes.
    uint64_t maxQueuedBytes = 1 << 20;
    uint64_t maxQueuedBytesTotal = 64ull << 20;
  };

  struct Stats {
    uint64_t sessions = 0;  // sessions opened
    uint64_t liveSessions = 0;
    uint64_t handshakes = 0;
    uint64_t handshakeAcks = 0;
    uint64_t heartbeats = 0;  // heartbeats received from clients
    uint64_t requests = 0;
    uint64_t notifies = 0;
    uint64_t malformed = 0;  // packages or datagrams dropped as malformed
    uint64_t datagramsIn = 0;
    uint64_t datagramsOut = 0;
    uint64_t datagramsDropped = 0;  // by the lossy link
    uint64_t queuedBytes = 0;       // output waiting in every session, at the last count
    uint64_t peakQueuedBytes = 0;   // the most it has been
  };

  explicit GameUdpServer(Options options);
  ~GameUdpServer();  // Stop()
  GameUdpServer(const GameUdpServer&) = delete;
  GameUdpServer& operator=(const GameUdpServer&) = delete;

  // Binds and starts the server thread; returns the bound port. Throws
  // std::system_error when the address cannot be bound; a second Start returns the port.
  uint16_t Start();
  // Ends the thread and every session. Idempotent.
  void Stop();
  Stats stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace QuonApp
