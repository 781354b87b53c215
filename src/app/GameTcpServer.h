#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace QuonApp {

// The TCP half of `quon serve game`: speaks the client's frame format (scrambled or
// not, with the client's stride) on its own I/O thread.
//
// Every message body is echoed back, except:
// - "push N" (N from 1 to Options::maxPush) is echoed, then followed by N pushes
//   "push 1/N" ... "push N/N";
// - "close" makes the server close the connection once what it owes is written.
// Output keeps the order of the requests. A client that does not read stops being
// read from (the server holds at most about HIGH_WATER bytes for it), and past
// Options::maxConnections a new connection is closed at once, so memory stays bounded.
class GameTcpServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: an ephemeral port
    bool scramble = false;
    int32_t maxPush = 1000000;
    int32_t maxConnections = 1024;
  };
  static constexpr size_t HIGH_WATER = 1 << 20;
  static constexpr std::string_view PUSH_REQUEST = "push ";
  static constexpr std::string_view CLOSE_REQUEST = "close";
  // The body of push `index` of `count`: "push {index}/{count}".
  static std::string PushBody(int32_t index, int32_t count);

  explicit GameTcpServer(Options options);
  ~GameTcpServer();  // Stop()
  GameTcpServer(const GameTcpServer&) = delete;
  GameTcpServer& operator=(const GameTcpServer&) = delete;

  // Binds, starts serving and returns the bound port. Throws std::system_error when
  // the address cannot be bound, std::logic_error when already started.
  uint16_t Start();
  // Closes the listener and every connection and waits for the I/O thread. Idempotent.
  void Stop();

  uint16_t port() const { return port_; }
  int32_t connectionCount() const { return connections_.load(); }
  // The most output buffer one connection has held (allocated), for checks of the bound.
  uint64_t peakHeldBytes() const { return peakHeld_.load(); }
  const Options& options() const { return options_; }

  struct Impl;

 private:
  Options options_;
  std::shared_ptr<Impl> impl_;
  std::thread thread_;
  uint16_t port_ = 0;
  std::atomic<int32_t> connections_{0};
  std::atomic<uint64_t> peakHeld_{0};
};

}  // namespace QuonApp
