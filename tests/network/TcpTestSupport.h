#pragma once
// Shared pieces of the TCP tests: event recording, bounded frame pumping, addresses,
// and a raw loopback server that plays back chosen bytes.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "network/NetworkMgr.h"
#include "network/ServerAddress.h"
#include "network/TcpClient.h"

namespace QuonTest {

struct TcpRecord {
  int32_t type;
  std::string data;
  bool operator==(const TcpRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TcpRecord& r) {
  return os << QuonCore::Network::TcpEventTypeName(r.type) << " \"" << r.data.substr(0, 80) << "\"";
}

inline TcpRecord Msg(std::string data) {
  return {QuonCore::Network::ToInt(QuonCore::Network::TcpEventType::ON_MESSAGE), std::move(data)};
}
inline TcpRecord Ev(QuonCore::Network::TcpEventType type) { return {QuonCore::Network::ToInt(type), {}}; }

// Everything a client delivers, in order.
class TcpRecorder {
 public:
  void Attach(QuonCore::Network::TcpClient& client) {
    client.SetCallback([this](int32_t type, std::span<const uint8_t> data, int32_t length) {
      records.push_back({type, std::string(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(length))});
    });
  }
  size_t CountOf(QuonCore::Network::TcpEventType type) const {
    size_t n = 0;
    for (const auto& r : records) n += r.type == QuonCore::Network::ToInt(type) ? 1 : 0;
    return n;
  }
  std::vector<TcpRecord> records;
};

// Runs NetworkMgr frames until `done` holds or `limit` passes; true when it held.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    QuonCore::Network::NetworkMgr::Update();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Frames for a while, to let anything still in flight arrive.
inline void PumpFor(std::chrono::milliseconds span) {
  PumpUntil([] { return false; }, span);
}

inline std::shared_ptr<QuonCore::Network::ServerAddress> LoopbackAddress(uint16_t port) {
  auto address = std::make_shared<QuonCore::Network::ServerAddress>();
  address->AddIpOrDomain("127.0.0.1");
  address->AddPort(port);
  return address;
}

// A loopback port with nothing listening on it.
inline uint16_t ClosedPort() {
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// Accepts connections one at a time and hands each socket to `script` on its own
// thread; closes whatever it holds when stopped.
class RawServer {
 public:
  using Script = std::function<void(asio::ip::tcp::socket&)>;
  explicit RawServer(Script script)
      : acceptor_(context_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        script_(std::move(script)) {
    thread_ = std::thread([this] {
      for (;;) {
        asio::ip::tcp::socket socket(context_);
        std::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec || stopping_) return;
        script_(socket);
      }
    });
  }
  ~RawServer() {
    stopping_ = true;
    std::error_code ignored;
    // Wakes the blocked accept with a connection of its own.
    asio::ip::tcp::socket poke(context_);
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

  static void Write(asio::ip::tcp::socket& socket, const std::vector<uint8_t>& bytes) {
    std::error_code ignored;
    asio::write(socket, asio::buffer(bytes), ignored);
  }

 private:
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_;
  Script script_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Length field and body, unscrambled.
inline std::vector<uint8_t> RawFrame(const std::string& body) {
  std::vector<uint8_t> out{static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size() & 0xff)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace QuonTest
