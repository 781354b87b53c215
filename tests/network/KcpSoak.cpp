// 100 KCP sessions against the in-process game server, over a mildly lossy link, for a
// bounded time (default 30 s, QUON_SOAK_SECONDS up to 60): every response and push
// arrives, whole and in order; the live heap stays flat; at the end every client is
// released and its threads are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SoakSupport.h"
#include "UdpTestSupport.h"
#include "app/GameUdpServer.h"
#include "engine/core/WorkerPool.h"
#include "network/UdpClientWrapper.h"

using namespace QuonCore::Network;
using QuonApp::GameUdpServer;
using namespace std::chrono_literals;
using QuonTest::LiveHeapBytes;
using QuonTest::SoakSeconds;
using QuonTest::ThreadCount;

namespace {

constexpr int kSessions = 100;
// Entries each session keeps outstanding. A push request adds six at once, so a queue of 7 can
// grow to 13.
constexpr size_t kWindow = 8;

// One session: what it still expects, checked on its delivery thread.
struct SoakSession {
  // The mutex guards the fields below it, which the delivery thread and the test thread share.
  std::unique_ptr<UdpClientWrapper> wrapper;
  std::mutex mutex;
  // Texts in the order they must arrive, such as "r7:..." for a response and "p9/1/-2:s30" for the
  // first framed push of session 3.
  std::deque<std::string> expected;
  std::vector<std::string> problems;
  uint64_t received = 0;
  int32_t nextId = 1;
  bool handshaken = false;

  // Only the front entry may match. On a mismatch it stays in place, so after one lost message
  // nothing later fits and the session never becomes Done. At most five problems are kept, with
  // long bodies cut to 40 characters.
  void Arrived(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!expected.empty() && expected.front() == what) {
      expected.pop_front();
      ++received;
    } else if (problems.size() < 5) {
      problems.push_back("got \"" + what.substr(0, 40) + "\" expecting \"" +
                         (expected.empty() ? std::string("nothing") : expected.front().substr(0, 40)) + "\"");
    }
  }

  // Callbacks are set before the handshake goes out, since an answer may arrive on another thread
  // right after it. They capture this session, so it must not move or die before its wrapper. The
  // call does not wait for the answer; Ready() tells when it came.
  void Attach(uint16_t port) {
    wrapper = std::make_unique<UdpClientWrapper>();
    wrapper->RandomConv();
    wrapper->RandomLocalPort();
    wrapper->SetKcpNoDelay(1, 10, 2, 1);
    wrapper->SetKcpWndSize(128, 128);
    wrapper->SetOnHandshake([this](const HandshakeResponseData& d) {
      std::lock_guard<std::mutex> lock(mutex);
      handshaken = d.code == 200;
    });
    wrapper->SetOnResponse([this](int32_t id, const std::vector<uint8_t>& data, int32_t index, int32_t length) {
      Arrived("r" + std::to_string(id) + ":" + std::string(data.begin() + index, data.begin() + index + length));
    });
    wrapper->SetOnPush([this](uint16_t route, int32_t frame, int32_t sign, const std::vector<uint8_t>& data,
                              int32_t index, int32_t length) {
      Arrived("p" + std::to_string(route) + "/" + std::to_string(frame) + "/" + std::to_string(sign) + ":" +
              std::string(data.begin() + index, data.begin() + index + length));
    });
    wrapper->SetServerAddress(QuonTest::Loopback(port));
    HandshakeData hello;
    hello.sys.platform = "android";
    wrapper->Handshake(hello);
  }

  bool Ready() {
    std::lock_guard<std::mutex> lock(mutex);
    return handshaken;
  }
  // Means that everything has arrived only once TopUp is no longer called.
  bool Done() {
    std::lock_guard<std::mutex> lock(mutex);
    return expected.empty();
  }

  // Holds the lock across Request, so that an answer arriving at once waits in Arrived until its
  // expectation is queued. `frames` carries the session's last frame number from call to call.
  void TopUp(int index, int32_t& frames) {
    std::lock_guard<std::mutex> lock(mutex);
    while (expected.size() < kWindow) {
      const int32_t id = nextId++;
      std::string body;
      uint16_t route = GameUdpServer::ROUTE_ECHO;
      // Ids 50, 150 and so on ask for unframed pushes, ids 100, 200 and so on for framed ones. The
      // echoed body is expected first, then the five pushes.
      if (id % 50 == 0) {
        // Five pushes, framed every other time; frame numbers count per session.
        const bool framed = id % 100 == 0;
        body = std::string(R"({"count":5,"route":9,"frame":)") + (framed ? "true" : "false") + R"(,"payload":"s)" +
               std::to_string(index) + R"("})";
        route = GameUdpServer::ROUTE_PUSH;
        expected.push_back("r" + std::to_string(id) + ":" + body);
        for (int i = 0; i < 5; ++i) {
          // The first framed batch expects frames 1 to 5 with signs -2 to -6, the bitwise
          // complements; unframed pushes carry 0 for both.
          const int32_t frame = framed ? ++frames : 0;
          expected.push_back("p9/" + std::to_string(frame) + "/" + std::to_string(framed ? ~frame : 0) + ":s" +
                             std::to_string(index) + std::to_string(i));
        }
      } else {
        body = "s" + std::to_string(index) + " m" + std::to_string(id) + " ";
        // Repeatable padding: below 300 bytes as a rule, below 12000 for every 97th id. Session 0
        // with id 1 gets 7919 % 300 = 119 bytes; session 1 with id 97 gets 872872 % 12000 = 8872.
        const size_t pad =
            (static_cast<size_t>(id) * 7919 + static_cast<size_t>(index) * 104729) % (id % 97 == 0 ? 12000 : 300);
        // The id shifts the starting letter, so neighbouring messages differ in their filler too.
        for (size_t i = 0; i < pad; ++i) body.push_back(static_cast<char>('a' + (i + static_cast<size_t>(id)) % 26));
        expected.push_back("r" + std::to_string(id) + ":" + body);
      }
      wrapper->Request({reinterpret_cast<const uint8_t*>(body.data()), body.size()}, static_cast<int32_t>(body.size()),
                       route, 1, id);
    }
  }
};

}  // namespace

TEST(KcpSoak, HundredSessionsLoseNothingAndKeepTheHeapFlat) {
  NetworkMgr::Init();
  GameUdpServer::Options options;
  options.dropRate = 0.02;
  options.delayMs = 2;
  options.reorderRate = 0.05;
  GameUdpServer server(options);
  const uint16_t port = server.Start();
  // The shared pool's threads start on demand and stay: they are not the sessions'.
  Engine::WorkerPool& pool = Engine::WorkerPool::Shared();
  const auto ownThreads = [&] { return ThreadCount() - static_cast<int>(pool.startedThreads()); };
  // Taken with the server running and no session yet, so the server's threads belong to the
  // baseline. The server must therefore still run when the count is compared at the end.
  const int threadsBefore = ownThreads();

  std::vector<std::unique_ptr<SoakSession>> sessions;
  std::vector<int32_t> frames(kSessions, 0);
  for (int i = 0; i < kSessions; ++i) {
    sessions.push_back(std::make_unique<SoakSession>());
    sessions.back()->Attach(port);
  }
  ASSERT_TRUE(QuonTest::WaitUntil(
      [&] { return std::all_of(sessions.begin(), sessions.end(), [](const auto& s) { return s->Ready(); }); }, 20s));
  // Acknowledged only after all sessions are ready, and before the first request is sent.
  for (auto& s : sessions) s->wrapper->HandshakeAck();

  const auto duration = std::chrono::duration<double>(SoakSeconds());
  const auto start = std::chrono::steady_clock::now();
  std::optional<size_t> heapAfterWarmUp;
  size_t heapPeakAfterWarmUp = 0;
  for (auto now = start; now - start < duration; now = std::chrono::steady_clock::now()) {
    for (int i = 0; i < kSessions; ++i) sessions[i]->TopUp(i, frames[static_cast<size_t>(i)]);
    NetworkMgr::Update();
    // The first fifth, 6 s of a 30 s run, is warm-up. The first sample after it is the baseline,
    // and later samples only raise the peak.
    if (now - start > duration / 5) {
      const size_t heap = LiveHeapBytes();
      if (!heapAfterWarmUp) heapAfterWarmUp = heap;
      heapPeakAfterWarmUp = std::max(heapPeakAfterWarmUp, heap);
    }
    std::this_thread::sleep_for(1ms);
  }
  // No more requests are made, so the queues can drain; a lost or misordered message leaves one
  // non-empty until the time runs out.
  ASSERT_TRUE(QuonTest::WaitUntil(
      [&] { return std::all_of(sessions.begin(), sessions.end(), [](const auto& s) { return s->Done(); }); }, 30s));

  uint64_t total = 0;
  for (const auto& s : sessions) {
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(s->problems.empty()) << s->problems.front();
    EXPECT_FALSE(s->wrapper->IsSocketError());
    EXPECT_GT(s->received, 0u);
    total += s->received;
  }
  ASSERT_TRUE(heapAfterWarmUp.has_value());
  // Sizes are unsigned; the min keeps the subtraction from wrapping.
  const double growthMiB =
      static_cast<double>(heapPeakAfterWarmUp - std::min(heapPeakAfterWarmUp, *heapAfterWarmUp)) / (1 << 20);
  EXPECT_LT(growthMiB, 16.0) << "live heap grew after warm-up";
  const auto stats = server.stats();
  RecordProperty("messages", std::to_string(total));
  RecordProperty("heap_growth_mib", std::to_string(growthMiB));
  std::printf(
      "kcp soak: %llu responses and pushes in %.0f s through %d sessions, %llu datagrams lost on the link, "
      "live heap growth after warm-up %.2f MiB\n",
      static_cast<unsigned long long>(total), duration.count(), kSessions,
      static_cast<unsigned long long>(stats.datagramsDropped), growthMiB);
  // Without a single lost datagram the run would say nothing about recovery from loss.
  EXPECT_GT(stats.datagramsDropped, 0u);

  std::vector<uint32_t> convs;
  for (auto& s : sessions) {
    // Read before Close, so that the lookups below can show that the id no longer leads to a
    // client.
    convs.push_back(s->wrapper->client()->conv());
    s->wrapper->Close();
  }
  NetworkMgr::Update();
  EXPECT_EQ(NetworkMgr::LiveCount(), 0u);
  for (const uint32_t conv : convs) EXPECT_EQ(UdpClient::FindClient(conv), nullptr);
  // Threads may take a moment to end, so the count is polled instead of read once.
  EXPECT_TRUE(QuonTest::WaitUntil([&] { return ownThreads() == threadsBefore; }, 5s))
      << ownThreads() << " threads besides the pool's, " << threadsBefore << " before";
  // The sessions go first, while the server and NetworkMgr are still up.
  sessions.clear();
  server.Stop();
  NetworkMgr::Release();
}
