#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TcpTestSupport.h"
#include "app/GameTcpServer.h"
#include "network/ProtocolParser.h"

using QuonApp::GameTcpServer;
using QuonCore::CacheBuffer;
using QuonCore::Network::PooledBytes;
using QuonCore::Network::ProtocolParser;
using namespace std::chrono_literals;

namespace {

// A plain blocking client speaking the frame format; reads give up after 5 s of silence.
class WireClient {
 public:
  explicit WireClient(uint16_t port, bool scrambled = false) : socket_(context_) {
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    parser_.set_isEncrypted(scrambled);
  }
  void Send(const std::string& body) {
    PooledBytes frame =
        parser_.Pack(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                     static_cast<int32_t>(body.size()));
    asio::write(socket_, asio::buffer(frame.data.data(), static_cast<size_t>(frame.length)));
    CacheBuffer::Recycle(frame.data);
  }
  // Bytes written before an error or 1 s without progress. (Asio's blocking writes
  // wait on past a send time-out, so this one is written by hand.)
  size_t SendRaw(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::send(socket_.native_handle(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
      pollfd waiting{socket_.native_handle(), POLLOUT, 0};
      if (::poll(&waiting, 1, 1000) <= 0) break;
    }
    return done;
  }
  // The next body, or none at the end of the stream (or after 5 s of silence).
  std::optional<std::string> Next() {
    for (;;) {
      if (PooledBytes body = parser_.Unpack()) {
        std::string text(reinterpret_cast<const char*>(body.data.data()), static_cast<size_t>(body.length));
        CacheBuffer::Recycle(body.data);
        return text;
      }
      pollfd waiting{socket_.native_handle(), POLLIN, 0};
      if (::poll(&waiting, 1, 5000) <= 0) return std::nullopt;
      std::error_code ec;
      const size_t n = socket_.read_some(asio::buffer(buffer_), ec);
      if (ec) return std::nullopt;
      parser_.Receive(std::span<const uint8_t>(buffer_.data(), n), static_cast<int32_t>(n));
    }
  }
  void Close() { socket_.close(); }

 private:
  asio::io_context context_;
  asio::ip::tcp::socket socket_;
  ProtocolParser parser_;
  std::array<uint8_t, 65536> buffer_{};
};

}  // namespace

// A client that stops reading is no longer read from; once it reads again, every
// push and every later echo comes, in request order.
TEST(GameTcpServerTest, AClientThatStopsReadingGetsEverythingInOrderLater) {
  GameTcpServer server({});
  WireClient client(server.Start());
  constexpr int kPushes = 200000;
  client.Send("push " + std::to_string(kPushes));
  client.Send("after");
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(client.Next(), "push " + std::to_string(kPushes));
  for (int i = 1; i <= kPushes; ++i) {
    const auto body = client.Next();
    ASSERT_EQ(body, GameTcpServer::PushBody(i, kPushes));
  }
  EXPECT_EQ(client.Next(), "after");
}

// Without the pause, the server would buffer echoes without end for a client that
// never reads; with it, the client's writes stall after a few buffers' worth.
TEST(GameTcpServerTest, AClientThatNeverReadsStallsInsteadOfGrowingTheServer) {
  GameTcpServer server({});
  WireClient client(server.Start());
  std::vector<uint8_t> burst;
  for (int i = 0; i < 64; ++i) {
    auto frame = QuonTest::RawFrame(std::string(1000, 'e'));
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  size_t written = 0;
  constexpr size_t kLimit = 64u << 20;
  while (written < kLimit) {
    const size_t n = client.SendRaw(burst);
    written += n;
    if (n < burst.size()) break;
  }
  EXPECT_LT(written, kLimit / 2);
}

// Pushes a client never reads stop at the output bound, however many it asked for.
TEST(GameTcpServerTest, UnreadPushesHoldAtMostTheOutputBound) {
  GameTcpServer server({});
  std::vector<std::unique_ptr<WireClient>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<WireClient>(i == 0 ? server.Start() : server.port()));
    clients.back()->Send("push 1000000");
  }
  // Bounded wait for the event: each connection's output has filled to the bound.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (server.peakHeldBytes() < GameTcpServer::HIGH_WATER && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  ASSERT_GE(server.peakHeldBytes(), GameTcpServer::HIGH_WATER);
  EXPECT_LE(server.peakHeldBytes(), GameTcpServer::HIGH_WATER + 2 * 65537);
}

TEST(GameTcpServerTest, ConnectionsPastTheLimitAreClosedAtOnce) {
  GameTcpServer::Options options;
  options.maxConnections = 3;
  GameTcpServer server(options);
  const uint16_t port = server.Start();
  std::vector<std::unique_ptr<WireClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<WireClient>(port));
    held.back()->Send("hello");
    ASSERT_EQ(held.back()->Next(), "hello");
  }
  WireClient extra(port);
  extra.Send("turned away");
  EXPECT_EQ(extra.Next(), std::nullopt);  // the end of the stream, not an answer
  held.front()->Close();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (server.connectionCount() > 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  WireClient after(port);
  after.Send("room again");
  EXPECT_EQ(after.Next(), "room again");
}

TEST(GameTcpServerTest, OnlyWellFormedPushRequestsPush) {
  GameTcpServer server({.maxPush = 10});
  WireClient client(server.Start());
  for (const char* request : {"push 0", "push -1", "push 11", "push 2x", "push", "pushed 2", "push 2"})
    client.Send(request);
  for (const char* echo : {"push 0", "push -1", "push 11", "push 2x", "push", "pushed 2", "push 2"})
    EXPECT_EQ(client.Next(), echo);
  EXPECT_EQ(client.Next(), "push 1/2");
  EXPECT_EQ(client.Next(), "push 2/2");
}

TEST(GameTcpServerTest, CloseComesAfterWhatIsOwed) {
  GameTcpServer server({.scramble = true});
  WireClient client(server.Start(), true);
  client.Send("push 1000");
  client.Send("close");
  client.Send("never answered");
  EXPECT_EQ(client.Next(), "push 1000");
  for (int i = 1; i <= 1000; ++i) ASSERT_EQ(client.Next(), GameTcpServer::PushBody(i, 1000));
  EXPECT_EQ(client.Next(), std::nullopt);
  EXPECT_TRUE(QuonTest::PumpUntil([&] { return server.connectionCount() == 0; }, 5s));
}

// Garbage, empty frames and a peer that vanishes mid-frame leave the server serving.
TEST(GameTcpServerTest, HostileBytesDoNotHurtOtherClients) {
  GameTcpServer server({.scramble = true});
  const uint16_t port = server.Start();
  {
    WireClient hostile(port);
    std::mt19937 rng(5);
    std::vector<uint8_t> junk(256 << 10);  // echoes of it stay below the server's high water
    for (auto& b : junk) b = static_cast<uint8_t>(rng());
    hostile.SendRaw({0, 0, 0, 0});
    hostile.SendRaw(junk);
    hostile.SendRaw({0xff, 0xff, 1, 2, 3});
  }
  WireClient good(port, true);
  good.Send("fine");
  EXPECT_EQ(good.Next(), "fine");
  good.Close();
  EXPECT_TRUE(QuonTest::PumpUntil([&] { return server.connectionCount() == 0; }, 5s));
}

TEST(GameTcpServerTest, StopEndsEveryConnectionAndStartsOnlyOnce) {
  GameTcpServer server({});
  const uint16_t port = server.Start();
  EXPECT_EQ(server.port(), port);
  EXPECT_THROW(server.Start(), std::logic_error);
  WireClient client(port);
  client.Send("hi");
  EXPECT_EQ(client.Next(), "hi");
  server.Stop();
  EXPECT_EQ(client.Next(), std::nullopt);
  server.Stop();
  GameTcpServer taken({.port = port});
  EXPECT_EQ(taken.Start(), port);  // the port is free again
}
