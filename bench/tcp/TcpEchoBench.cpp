// 100-byte messages on loopback: TcpClient (both drivers) against the in-process
// `quon serve game` TCP server, and a plain Asio echo client/server pair as the
// baseline, in the same run. Figures: messages per second with 64 messages in flight,
// round-trip latency one message at a time, and heap allocations per message in the
// steady state (a counting global operator new in this program). The candidate's loop
// does what a client loop that has nothing else to do would: it sleeps in
// NetworkMgr::WaitForEvents until the socket threads have queued something (at most a
// millisecond), then runs NetworkMgr::Update. More rows run the async client with its
// I/O thread sleeping as soon as it is idle (TCP_IO_SPIN_US 0), and with a loop that
// updates again at once instead of waiting.
//
// With LOAD_THREADS > 0 that many threads spin on arithmetic for the whole program, so
// that candidate and baseline meet the same busy machine (as CI machines and phones are).
//
// Usage: bench_tcp_echo [SECONDS_PER_RUN=2] [RUNS=5] [LOAD_THREADS=0]
#include <algorithm>
#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "app/GameTcpServer.h"
#include "network/NetworkIo.h"
#include "network/NetworkMgr.h"
#include "network/ServerAddress.h"
#include "network/TcpClient.h"

// --- allocation counter -------------------------------------------------------------

namespace {
// Counts allocations for the whole process, whichever thread makes them, so a run's figure
// includes the servers that run in this program as well as the client. It only goes up: frees are
// not subtracted, because the figure is allocations made, not memory held. It sits in a namespace
// of its own ahead of the operators, which have to be defined at global scope.
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size) {
  // Relaxed order is enough, since the counter guards no other data and only differences between
  // two readings are used.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The array forms go through the single-object forms, so each allocation is counted once.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const size_t a = static_cast<size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
  // bytes at alignment 64 gives (100 + 63) / 64 * 64 = 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
// Memory from both malloc and aligned_alloc goes back through free, so every form of delete can do
// the same. The forms must stay matched to the operators above: a new that took memory elsewhere
// would break them.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace QuonCore::Network;
using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

constexpr int kBody = 100;
// The body plus a two-byte header, 102 bytes.
constexpr int kFrame = kBody + 2;
// The most messages in flight at once. It also sizes PlainClient's gathered write buffer, 64 * 102
// = 6528 bytes.
constexpr int kWindow = 64;

// The result of one run, or of several after MedianOf. Round trips are in microseconds, and a
// message counts once, when its echo is back.
struct Figures {
  double messagesPerSecond = 0;
  double allocationsPerMessage = 0;
  double rttMedianUs = 0;
  double rttP99Us = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. With an even count it returns the
// upper of the two middle values: {1, 2, 3, 4} gives 3. An empty list gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// --- baseline: plain Asio echo server and blocking client ---------------------------

class PlainEchoServer {
 public:
  // Port 0 lets the system pick a free port, which port() reads back for the client.
  PlainEchoServer() : acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // The first accept is queued before the thread starts, because run() returns as soon as the
    // context has no work.
    Accept();
    thread_ = std::thread([this] { context_.run(); });
  }
  ~PlainEchoServer() {
    // The sockets belong to the context's thread, so they are closed there rather than from this
    // one. Closing ends the pending accept and reads with an error, their handlers return without
    // queuing more, and run() then finishes, which is what lets join() return.
    asio::post(context_, [this] {
      acceptor_.close();
      for (auto& s : sessions_) s->socket.close();
    });
    thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  struct Session {
    explicit Session(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    // Shared by reading and writing: Read starts the next read only after the write has finished,
    // so bytes still being sent are not overwritten.
    std::array<uint8_t, 65536> buffer{};
  };
  // Each accepted connection queues the next accept. An error, such as the one from closing the
  // acceptor, ends the chain.
  void Accept() {
    acceptor_.async_accept([this](std::error_code ec, tcp::socket socket) {
      if (ec) return;
      socket.set_option(tcp::no_delay(true));
      auto s = std::make_shared<Session>(std::move(socket));
      sessions_.push_back(s);
      Read(s);
      Accept();
    });
  }
  // Echoes bytes as they come, without looking for message boundaries, so one read may carry part
  // of a message or many. The handlers hold the shared pointer, which keeps the socket and buffer
  // alive while an operation is pending.
  static void Read(const std::shared_ptr<Session>& s) {
    s->socket.async_read_some(asio::buffer(s->buffer), [s](std::error_code ec, size_t n) {
      if (ec) return;
      // async_write goes on until all n bytes are sent; a single partial write would lose the tail
      // of the echo.
      asio::async_write(s->socket, asio::buffer(s->buffer.data(), n), [s](std::error_code ec2, size_t) {
        if (!ec2) Read(s);
      });
    });
  }
  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::vector<std::shared_ptr<Session>> sessions_;
  std::thread thread_;
};

// Uses blocking calls only, so its context is never run and it needs no thread.
class PlainClient {
 public:
  explicit PlainClient(uint16_t port) : socket_(context_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // Without this, Nagle's algorithm could hold a small message back until earlier data is
    // acknowledged, which would distort the round trips.
    socket_.set_option(tcp::no_delay(true));
    // The header is the body length, high byte first: 0, 100. A fixed zero here holds only while
    // kBody is at most 255.
    frame_[0] = 0;
    frame_[1] = kBody;
    for (int i = 0; i < kBody; ++i) frame_[2 + i] = static_cast<uint8_t>('a' + i % 26);
  }
  void SendOne() { asio::write(socket_, asio::buffer(frame_)); }
  // `count` messages in one write.
  void SendMany(int count) {
    // `count` must not exceed kWindow, the capacity of many_. The copying is part of the measured
    // cost of gathering.
    for (int i = 0; i < count; ++i) std::memcpy(many_.data() + i * kFrame, frame_.data(), kFrame);
    asio::write(socket_, asio::buffer(many_.data(), static_cast<size_t>(count) * kFrame));
  }
  // Complete frames received by one read (frames are all the same size here).
  int ReadSome() {
    // Blocks until at least one byte arrives, and throws on an error or a closed connection.
    const size_t n = socket_.read_some(asio::buffer(in_.data() + pending_, in_.size() - pending_));
    pending_ += n;
    // Only the byte count matters, so contents are not checked and the remainder is not moved to
    // the front. From an empty start, 250 bytes give 2 frames and leave 46 pending; the next read
    // then needs 56 more to complete a third. What is left stays below 102, so the buffer has room
    // for every read.
    const int frames = static_cast<int>(pending_ / kFrame);
    pending_ %= kFrame;
    return frames;
  }

 private:
  asio::io_context context_;
  tcp::socket socket_;
  std::array<uint8_t, kFrame> frame_{};
  std::array<uint8_t, kFrame * kWindow> many_{};
  std::array<uint8_t, 65536> in_{};
  size_t pending_ = 0;
};

// `gather`: the client tops its window up with one write instead of one per message.
Figures RunPlain(double seconds, bool gather, bool gameServer = false) {
  // Both servers are constructed in every run, but the game server is started only when the client
  // connects to it. The client is declared last, so it is destroyed, and its connection closed,
  // before either server.
  PlainEchoServer plainServer;
  QuonApp::GameTcpServer game({});
  PlainClient client(gameServer ? game.Start() : plainServer.port());
  Figures f;
  // Throughput with a window of messages in flight.
  for (int i = 0; i < 1000; ++i) {
    // A thousand round trips first, so that connecting and first-use allocations fall outside the
    // counts below.
    client.SendOne();
    int got = 0;
    while (got < 1) got += client.ReadSome();
  }
  uint64_t sent = 0, received = 0;
  const uint64_t allocBefore = g_allocations.load();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (gather) {
      // What is missing from the window: with 100 sent and 60 received, 40 are in flight and 24 go
      // out in one write. The loop below then finds the window full and sends nothing.
      const int n = static_cast<int>(kWindow - (sent - received));
      if (n > 0) client.SendMany(n);
      sent += static_cast<uint64_t>(n);
    }
    while (sent - received < kWindow) {
      client.SendOne();
      ++sent;
    }
    // The window is full at this point, so a reply is due and the blocking read has something to
    // wait for.
    received += static_cast<uint64_t>(client.ReadSome());
  }
  while (received < sent) received += static_cast<uint64_t>(client.ReadSome());
  // Taken after the remaining replies are drained, so the time covers every message counted.
  // Draining also means that the first reply read in the latency part belongs to the message just
  // sent.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  f.messagesPerSecond = static_cast<double>(received) / elapsed;
  f.allocationsPerMessage = static_cast<double>(g_allocations.load() - allocBefore) / static_cast<double>(received);
  // Round trips one at a time.
  std::vector<double> rtt;
  const auto rttEnd = Clock::now() + std::chrono::duration<double>(seconds / 2);
  while (Clock::now() < rttEnd) {
    const auto t0 = Clock::now();
    client.SendOne();
    int got = 0;
    while (got < 1) got += client.ReadSome();
    // The duration is computed before the vector grows, so its reallocation does not add to the
    // sample.
    rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(rtt.begin(), rtt.end());
  f.rttMedianUs = rtt[rtt.size() / 2];
  // With 1,000 sorted samples this is index 990.
  f.rttP99Us = rtt[rtt.size() * 99 / 100];
  return f;
}

// --- candidate: TcpClient through NetworkMgr frames against GameTcpServer -----------

// `sleepAtOnce`: the I/O thread sleeps as soon as it runs out of completions (no poll
// before it sleeps), to show what the wake-ups cost.
// `polling`: the loop updates again at once instead of waiting for the socket threads.
Figures RunTcpClient(bool useSync, double seconds, bool plainServer = false, bool sleepAtOnce = false,
                     bool polling = false) {
  const int32_t spin = NetworkIo::SpinMicroseconds();
  if (sleepAtOnce) NetworkIo::SetSpinMicroseconds(0);
  QuonApp::GameTcpServer server({});
  PlainEchoServer plain;
  const uint16_t port = plainServer ? plain.port() : server.Start();
  NetworkMgr::Init();
  auto client = TcpClient::Create(useSync);
  client->set_maxProcess(100000);
  uint64_t received = 0;
  bool connected = false;
  client->SetCallback([&](int32_t type, std::span<const uint8_t>, int32_t length) {
    if (type == ToInt(TcpEventType::CONNECT_SUCCESS)) connected = true;
    if (type == ToInt(TcpEventType::ON_MESSAGE) && length == kBody) ++received;
  });
  auto address = std::make_shared<ServerAddress>();
  address->AddIpOrDomain("127.0.0.1");
  address->AddPort(port);
  // The loop of a client that does nothing else: sleep until the socket threads have
  // queued something (at most a millisecond), then update.
  auto frame = [polling] {
    if (!polling) NetworkMgr::WaitForEvents(std::chrono::milliseconds(1));
    NetworkMgr::Update();
  };
  client->Connect(address);
  while (!connected) frame();
  client->SetNoDelay(true);
  std::array<uint8_t, kBody> body{};
  for (int i = 0; i < kBody; ++i) body[i] = static_cast<uint8_t>('a' + i % 26);
  auto send = [&] { client->Send(body, kBody); };
  auto waitFor = [&](uint64_t target) {
    while (received < target) frame();
  };
  for (int i = 0; i < 1000; ++i) {
    send();
    waitFor(received + 1);
  }
  Figures f;
  uint64_t sent = received;
  const uint64_t base = received;
  const uint64_t allocBefore = g_allocations.load();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    while (sent - received < kWindow) {
      send();
      ++sent;
    }
    frame();
  }
  waitFor(sent);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double messages = static_cast<double>(received - base);
  f.messagesPerSecond = messages / elapsed;
  f.allocationsPerMessage = static_cast<double>(g_allocations.load() - allocBefore) / messages;
  std::vector<double> rtt;
  const auto rttEnd = Clock::now() + std::chrono::duration<double>(seconds / 2);
  while (Clock::now() < rttEnd) {
    const auto t0 = Clock::now();
    send();
    waitFor(received + 1);
    rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(rtt.begin(), rtt.end());
  f.rttMedianUs = rtt[rtt.size() / 2];
  f.rttP99Us = rtt[rtt.size() * 99 / 100];
  client->Release();
  NetworkMgr::Update();
  NetworkMgr::Release();
  NetworkIo::SetSpinMicroseconds(spin);
  return f;
}

// Takes the median of each figure separately, so the result can combine values from different
// runs.
Figures MedianOf(const std::vector<Figures>& runs) {
  Figures m;
  std::vector<double> a, b, c, d;
  for (const auto& r : runs) {
    a.push_back(r.messagesPerSecond);
    b.push_back(r.allocationsPerMessage);
    c.push_back(r.rttMedianUs);
    d.push_back(r.rttP99Us);
  }
  m.messagesPerSecond = Median(a);
  m.allocationsPerMessage = Median(b);
  m.rttMedianUs = Median(c);
  m.rttP99Us = Median(d);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int loadThreads = argc > 3 ? std::clamp(std::atoi(argv[3]), 0, 256) : 0;
  std::atomic<bool> stopLoad{false};
  std::vector<std::thread> load;
  for (int i = 0; i < loadThreads; ++i) {
    load.emplace_back([&stopLoad] {
      volatile uint64_t x = 1;
      while (!stopLoad.load(std::memory_order_relaxed))
        for (int k = 0; k < 10000; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
    });
  }
  if (loadThreads > 0) std::printf("load: %d busy threads beside the measured ones\n", loadThreads);
  std::vector<Figures> plain, gathered, async, sync, asyncPlainServer, gatheredGameServer, asyncSleeping, asyncPolling;
  // Interleaved, so that a busy moment of the machine spreads over all of them.
  for (int r = 0; r < runs; ++r) {
    plain.push_back(RunPlain(seconds, false));
    gathered.push_back(RunPlain(seconds, true));
    async.push_back(RunTcpClient(false, seconds));
    sync.push_back(RunTcpClient(true, seconds));
    asyncPlainServer.push_back(RunTcpClient(false, seconds, true));
    gatheredGameServer.push_back(RunPlain(seconds, true, true));
    asyncSleeping.push_back(RunTcpClient(false, seconds, false, true));
    asyncPolling.push_back(RunTcpClient(false, seconds, false, false, true));
  }
  stopLoad = true;
  for (auto& t : load) t.join();
  const Figures p = MedianOf(plain), g = MedianOf(gathered), a = MedianOf(async), s = MedianOf(sync);
  std::printf("%-44s %12s %10s %10s %12s\n", "100-byte echo, loopback (median of runs)", "msgs/s", "RTT us", "p99 us",
              "allocs/msg");
  const auto row = [](const char* name, const Figures& f) {
    std::printf("%-44s %12.0f %10.1f %10.1f %12.3f\n", name, f.messagesPerSecond, f.rttMedianUs, f.rttP99Us,
                f.allocationsPerMessage);
  };
  row("plain Asio client + plain Asio echo server", p);
  row("same, client writes its window at once", g);
  row("TcpClient (AsyncSocket) + serve game", a);
  row("TcpClient (SyncSocket) + serve game", s);
  std::printf("where the time goes:\n");
  row("TcpClient (AsyncSocket) + plain echo server", MedianOf(asyncPlainServer));
  row("plain client, window at once + serve game", MedianOf(gatheredGameServer));
  const Figures z = MedianOf(asyncSleeping);
  row("TcpClient (AsyncSocket), I/O thread no poll", z);
  const Figures y = MedianOf(asyncPolling);
  row("TcpClient (AsyncSocket), loop never waits", y);
  // The baseline is the plain client that gathers its window into one write; each run's
  // candidate against the same run's baseline.
  const auto perRun = [&](const std::vector<Figures>& candidate) {
    std::vector<double> ratios;
    for (size_t i = 0; i < candidate.size(); ++i)
      ratios.push_back(candidate[i].messagesPerSecond / gathered[i].messagesPerSecond);
    return QuonBench::SpreadText("ratio", QuonBench::Spread::Of(ratios));
  };
  std::printf(
      "summary: TCP echo throughput, TcpClient async / plain Asio gathering its writes: %.3g vs %.3g msgs/s "
      "(medians), %s (goal >= 0.8)\n",
      a.messagesPerSecond, g.messagesPerSecond, perRun(async).c_str());
  std::printf(
      "summary: TCP echo throughput, TcpClient sync / plain Asio gathering its writes: %.3g vs %.3g msgs/s "
      "(medians), %s (goal >= 0.8)\n",
      s.messagesPerSecond, g.messagesPerSecond, perRun(sync).c_str());
  std::printf(
      "summary: TCP echo throughput, TcpClient async, I/O thread sleeping at once (TCP_IO_SPIN_US 0) / plain Asio "
      "gathering its writes: %.3g vs %.3g msgs/s (medians), %s\n",
      z.messagesPerSecond, g.messagesPerSecond, perRun(asyncSleeping).c_str());
  std::printf(
      "summary: TCP echo throughput, TcpClient async, loop polling without waiting / plain Asio gathering its "
      "writes: %.3g vs %.3g msgs/s (medians), %s\n",
      y.messagesPerSecond, g.messagesPerSecond, perRun(asyncPolling).c_str());
  std::printf("summary: TCP echo throughput, for reference: plain Asio writing one message at a time %.3g msgs/s\n",
              p.messagesPerSecond);
  std::printf("summary: TCP round trip median, async %.1f us, sync %.1f us, plain Asio %.1f us\n", a.rttMedianUs,
              s.rttMedianUs, p.rttMedianUs);
  std::printf("summary: TCP heap allocations per message (steady state), async %.3f, sync %.3f, plain Asio %.3f\n",
              a.allocationsPerMessage, s.allocationsPerMessage, p.allocationsPerMessage);
  return 0;
}
