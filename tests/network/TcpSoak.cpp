// 100 TCP clients against the in-process game server for a bounded time (default 30 s,
// QUON_SOAK_SECONDS up to 60): every echo and push arrives, whole and in order; the
// live heap stays flat; everything is released cleanly at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SoakSupport.h"
#include "TcpTestSupport.h"
#include "app/GameTcpServer.h"

using namespace QuonCore::Network;
using QuonApp::GameTcpServer;
using namespace std::chrono_literals;
using QuonTest::LiveHeapBytes;
using QuonTest::SoakSeconds;

namespace {

constexpr int kClients = 100;
// Clients with an index below this use the synchronous driver, the other 90 the asynchronous one.
constexpr int kSyncClients = 10;
constexpr size_t kWindow = 8;

// One client and its ledger: TopUp appends what the server owes and sends, and the callback
// strikes off each body from the front as it arrives. The callback holds `this`, so the object
// must not move; the test therefore keeps each one behind a unique_ptr.
struct SoakClient {
  std::shared_ptr<TcpClient> client;
  std::deque<std::string> expected;  // bodies still owed, in order
  uint64_t sent = 0;
  uint64_t received = 0;
  std::vector<std::string> problems;
  bool connected = false;

  void Attach(int id) {
    client->SetCallback([this, id](int32_t type, std::span<const uint8_t> data, int32_t length) {
      const std::string body(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(length));
      if (type == ToInt(TcpEventType::CONNECT_SUCCESS)) {
        connected = true;
      } else if (type != ToInt(TcpEventType::ON_MESSAGE)) {
        // Any event besides a connect or a message counts as a problem, disconnects and failed
        // sends included.
        problems.push_back(std::string(TcpEventTypeName(type)) + body);
      } else if (expected.empty() || expected.front() != body) {
        // A mismatch leaves the front in place, so a lost body blocks the ledger and the final
        // wait for it to empty fails. The cap of 5 keeps the follow-up mismatches from flooding
        // the list.
        if (problems.size() < 5) {
          problems.push_back("client " + std::to_string(id) + " got \"" + body.substr(0, 40) + "\" expecting \"" +
                             (expected.empty() ? std::string("nothing") : expected.front().substr(0, 40)) + "\"");
        }
      } else {
        expected.pop_front();
        ++received;
      }
    });
  }

  void TopUp(int id) {
    if (!connected) return;
    // A push adds six entries at once, so the ledger can exceed the window: 7 owed plus a push
    // makes 13.
    while (expected.size() < kWindow) {
      std::string body;
      if (sent % 50 == 49) {
        body = "push 5";
        expected.push_back(body);
        for (int i = 1; i <= 5; ++i) expected.push_back(GameTcpServer::PushBody(i, 5));
      } else {
        // Sizes from a few bytes to past a read buffer's worth, varying per message.
        body = "c" + std::to_string(id) + " m" + std::to_string(sent) + " ";
        // Repeatable pseudo-random sizes: client 1 pads message 1 by 112648 % 300 = 148 bytes, and
        // message 0, a multiple of 97, by 104729 % 12000 = 8729.
        const size_t pad = (sent * 7919 + static_cast<uint64_t>(id) * 104729) % (sent % 97 == 0 ? 12000 : 300);
        for (size_t i = 0; i < pad; ++i) body.push_back(static_cast<char>('a' + (i + sent) % 26));
        expected.push_back(body);
      }
      client->Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                   static_cast<int32_t>(body.size()));
      ++sent;
    }
  }
};

}  // namespace

TEST(TcpSoak, HundredClientsLoseNothingAndKeepTheHeapFlat) {
  NetworkMgr::Init();
  GameTcpServer server({.scramble = true});
  const uint16_t port = server.Start();
  std::vector<std::unique_ptr<SoakClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    auto c = std::make_unique<SoakClient>();
    c->client = TcpClient::Create(i < kSyncClients);
    c->client->set_encrypted(true);
    c->client->set_maxProcess(1000);
    c->Attach(i);
    c->client->Connect(QuonTest::LoopbackAddress(port));
    clients.push_back(std::move(c));
  }
  ASSERT_TRUE(QuonTest::PumpUntil(
      [&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->connected; }); }));

  const auto duration = std::chrono::duration<double>(SoakSeconds());
  const auto start = std::chrono::steady_clock::now();
  std::optional<size_t> heapAfterWarmUp;
  size_t heapPeakAfterWarmUp = 0;
  for (auto now = start; now - start < duration; now = std::chrono::steady_clock::now()) {
    for (int i = 0; i < kClients; ++i) clients[i]->TopUp(i);
    NetworkMgr::Update();
    // The first fifth of the run, 6 s of 30, is left out so that buffers and queues can reach
    // their working size before the baseline is taken.
    const bool warm = now - start > duration / 5;
    if (warm) {
      const size_t heap = LiveHeapBytes();
      if (!heapAfterWarmUp) heapAfterWarmUp = heap;
      heapPeakAfterWarmUp = std::max(heapPeakAfterWarmUp, heap);
    }
    std::this_thread::sleep_for(200us);
  }
  // Stop sending; everything owed must still come.
  ASSERT_TRUE(QuonTest::PumpUntil(
      [&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->expected.empty(); }); }));

  uint64_t total = 0;
  for (const auto& c : clients) {
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(c->problems.empty()) << c->problems.front();
    EXPECT_GT(c->received, 0u);
    total += c->received;
  }
  ASSERT_TRUE(heapAfterWarmUp.has_value());
  // Compares the highest sample with the first warm one. The min keeps the unsigned subtraction
  // from wrapping below zero.
  const double growthMiB =
      static_cast<double>(heapPeakAfterWarmUp - std::min(heapPeakAfterWarmUp, *heapAfterWarmUp)) / (1 << 20);
  EXPECT_LT(growthMiB, 16.0) << "live heap grew after warm-up";
  RecordProperty("messages", std::to_string(total));
  RecordProperty("heap_growth_mib", std::to_string(growthMiB));
  std::printf("soak: %llu messages in %.0f s through %d clients, live heap growth after warm-up %.2f MiB\n",
              static_cast<unsigned long long>(total), duration.count(), kClients, growthMiB);

  // Release alone doesn't close the sockets; the frames pumped next do. LiveCount must reach 0
  // while `clients` still holds its pointers, so it is the release that is tested and not the
  // destructors.
  for (auto& c : clients) c->client->Release();
  EXPECT_TRUE(QuonTest::PumpUntil([&] { return server.connectionCount() == 0; }));
  EXPECT_EQ(NetworkMgr::LiveCount(), 0u);
  clients.clear();
  server.Stop();
  NetworkMgr::Release();
}
