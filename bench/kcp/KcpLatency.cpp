// Round-trip latency of one 100-byte request at a time, through the same lossy link
// (0%, 5%, 20% loss each way), three ways:
// - UdpClientWrapper: the framework's KCP client (its four polling loops) with the fast
//   nodelay settings (1, 10, 2, 1) against the local game server's echo;
// - raw KCP: the same protocol and settings, driven by an event loop that flushes at
//   once, to separate the protocol's recovery from the client's polling;
// - TCP (the baseline): a plain blocking client and echo server with TCP_NODELAY.
// First, without loss, five alternating rounds of the first two for the ratio and the
// client's idle CPU. Last, the framework's client against the local game server beside
// kcp-go's client against kcp-go's echo (kcpgo/main.go, the same settings), through the
// same relay without loss and at 10 % loss, in five alternating rounds: the p99 ratio.
// Exits non-zero when the kcp-go peer was not built.
// Usage: bench_kcp_latency [REQUESTS=300]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "LossyRelay.h"
#include "app/GameUdpServer.h"
#include "network/NetworkMgr.h"
#include "network/SessionPackage.h"
#include "network/UdpClientWrapper.h"
#include "network/kcp/ikcp.h"

using namespace QuonCore::Network;
using QuonApp::GameUdpServer;
using QuonBench::LinkFaults;
using Clock = std::chrono::steady_clock;
// Handed to posix_spawn so that the kcp-go server inherits this process's environment.
extern char** environ;

namespace {

constexpr size_t kPayload = 100;
// Bounds the handshake wait and each KCP request; the blocking TCP client does not use it.
constexpr auto kGiveUp = std::chrono::seconds(20);

struct Figures {
  std::vector<double> ms;  // one per answered request
  int lost = 0;            // requests not answered within kGiveUp
  // Nearest rank on a sorted copy, so ms keeps its arrival order. With 300 samples, p = 0.99 gives
  // 0.99 * 299 + 0.5 = 296.51, cut to index 296, which leaves three larger samples; p = 1 gives
  // the maximum. No samples gives 0, which callers test before dividing.
  double Percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, static_cast<size_t>(p * static_cast<double>(s.size() - 1) + 0.5))];
  }
  double Mean() const {
    double t = 0;
    for (double v : ms) t += v;
    return ms.empty() ? 0 : t / static_cast<double>(ms.size());
  }
};

double Since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// KCP's clock is 32 bits wide, so the cast drops the high bits and the value wraps about every
// 49.7 days. Only differences between two readings mean anything.
uint32_t NowMs() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// CPU time of this process (all threads), in ms.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Seconds and microseconds are summed apart, so the microsecond part may exceed one second
  // without harm: 1 s + 700000 us user and 0 s + 600000 us system give 1000 + 1300 = 2300 ms.
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

// With `idleCpu`, also the CPU the process spends per second while the handshaken
// client has nothing to do (the server's loop included, the same in every build).
Figures Wrapper(uint16_t port, int requests, double* idleCpu = nullptr) {
  NetworkMgr::Init();
  Figures f;
  std::mutex mutex;
  std::condition_variable cv;
  int32_t answered = 0;
  bool handshaken = false;
  {
    // The client lives in an inner block: it is destroyed before NetworkMgr::Release, and before
    // the mutex, condition variable and flags that its callbacks capture by reference.
    UdpClientWrapper w;
    w.RandomConv();
    w.RandomLocalPort();
    // In KCP's order: nodelay on, a 10 ms internal interval, fast resend after 2 skipping acks,
    // congestion control off. RawKcp must use the same values, and the same windows, or the ratio
    // between the two no longer isolates the client's polling.
    w.SetKcpNoDelay(1, 10, 2, 1);
    w.SetKcpWndSize(128, 128);
    w.SetOnHandshake([&](const HandshakeResponseData&) {
      std::lock_guard<std::mutex> lock(mutex);
      handshaken = true;
      cv.notify_all();
    });
    w.SetOnResponse([&](int32_t id, const std::vector<uint8_t>&, int32_t, int32_t) {
      std::lock_guard<std::mutex> lock(mutex);
      // Keeps the highest id seen. A late reply to request 5, given up on while 6 is pending,
      // leaves this at 5 and does not end the wait for 6.
      answered = std::max(answered, id);
      cv.notify_all();
    });
    auto address = std::make_shared<ServerAddress>();
    address->AddIpOrDomain("127.0.0.1");
    address->AddPort(port);
    w.SetServerAddress(address);
    w.Handshake(HandshakeData{});
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!cv.wait_for(lock, kGiveUp, [&] { return handshaken; })) {
        // Without a handshake no request is sent; all of them count as unanswered and ms stays
        // empty.
        f.lost = requests;
        return f;
      }
    }
    // Measured after the handshake and before the first request, so only idle polling is counted.
    // Dividing by the time really slept corrects for an overlong sleep: 30 ms of CPU over 1.2 s is
    // 25 ms per second.
    if (idleCpu) {
      const double before = ProcessCpuMs();
      const auto t0 = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      *idleCpu = (ProcessCpuMs() - before) / (Since(t0) / 1000);
    }
    const std::vector<uint8_t> payload(kPayload, 'k');
    // Ids start at 1 because answered starts at 0; an id of 0 would look answered before it was
    // sent.
    for (int32_t id = 1; id <= requests; ++id) {
      // The clock starts before Request, so any time the package waits for the client's own loops
      // is part of the figure.
      const auto start = Clock::now();
      w.Request(payload, static_cast<int32_t>(payload.size()), GameUdpServer::ROUTE_ECHO, 1, id);
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate is tested before sleeping, so a reply that arrives between Request and
      // taking the lock is not missed.
      if (cv.wait_for(lock, kGiveUp, [&] { return answered >= id; })) {
        f.ms.push_back(Since(start));
      } else {
        // An unanswered request adds no sample, so the percentiles describe answered requests only
        // and have to be read together with this count.
        ++f.lost;
      }
    }
  }
  NetworkMgr::Release();
  return f;
}

// The protocol alone: flushed at once, woken by the socket or by ikcp_check.
Figures RawKcp(uint16_t port, int requests) {
  Figures f;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(port);
  // Connecting a UDP socket sends nothing; it fixes the peer, so plain send and recv work and
  // datagrams from other addresses are filtered out by the kernel.
  connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  // KCP keeps the address of fd as its user pointer for the output callback, so fd must outlive
  // the control block; hence ikcp_release comes before close below. The conversation number
  // follows from the port: 40000 gives 117000.
  ikcpcb* kcp = ikcp_create(77000 + static_cast<uint32_t>(port), &fd);
  ikcp_setoutput(kcp, [](const char* buf, int len, ikcpcb*, void* user) {
    // A datagram that the socket cannot take at once is dropped instead of blocking the loop; to
    // KCP that is one more loss to recover from. The result is ignored for the same reason.
    send(*static_cast<const int*>(user), buf, static_cast<size_t>(len), MSG_DONTWAIT);
    return 0;
  });
  ikcp_nodelay(kcp, 1, 10, 2, 1);
  ikcp_wndsize(kcp, 128, 128);
  std::vector<uint8_t> buffer(65536);
  const std::vector<uint8_t> payload(kPayload, 'r');
  for (int32_t id = 1; id <= requests; ++id) {
    const auto package = SessionPackage::Request(payload, GameUdpServer::ROUTE_ECHO, 1, static_cast<uint32_t>(id));
    const auto start = Clock::now();
    // ikcp_flush does nothing until ikcp_update has run once, and it stamps segments with the time
    // of the last update, so the clock is refreshed before sending.
    ikcp_update(kcp, NowMs());
    ikcp_send(kcp, reinterpret_cast<const char*>(package->data()), static_cast<int>(package->size()));
    // Sends now; otherwise the request could wait for the next 10 ms interval.
    ikcp_flush(kcp);
    bool done = false;
    while (!done && Clock::now() - start < kGiveUp) {
      const uint32_t now = NowMs();
      pollfd p{fd, POLLIN, 0};
      // Sleeps until KCP's next deadline or the first datagram, at most 10 ms: a deadline 3 ms
      // away waits 3, one 25 ms away waits 10, one already due waits 0. The unsigned subtraction
      // stays right when the clock wraps.
      poll(&p, 1, static_cast<int>(std::min<uint32_t>(ikcp_check(kcp, now) - now, 10)));
      // Takes in everything queued before ikcp_update, so that acks already received are known
      // before KCP decides what to resend.
      for (ssize_t r; (r = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;) {
        ikcp_input(kcp, reinterpret_cast<const char*>(buffer.data()), static_cast<long>(r));
      }
      ikcp_update(kcp, NowMs());
      // Reusing the buffer is fine because ikcp_input has copied the data into its own segments.
      // ikcp_recv returns a negative value when no whole message is ready, which ends the loop.
      for (int n; (n = ikcp_recv(kcp, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()))) > 0;) {
        const auto id2 = SessionPackage::ReadMsgId(buffer.data(), static_cast<size_t>(n), 5);
        // Only the reply to the current id counts; one for an earlier request that was given up on
        // is read and ignored.
        if (buffer[0] == SessionPackage::TYPE_DATA && id2 && static_cast<int32_t>(id2->value) == id) done = true;
      }
      ikcp_flush(kcp);  // acks at once
    }
    if (done) {
      f.ms.push_back(Since(start));
    } else {
      ++f.lost;
    }
  }
  ikcp_release(kcp);
  close(fd);
  return f;
}

// A plain blocking echo server for one connection.
class TcpEcho {
 public:
  TcpEcho() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is zero, so the kernel picks a free one, which getsockname then
    // reads back.
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    // Listening starts before the constructor returns, so a client may connect at once: the
    // connection waits in the backlog until the thread accepts it.
    listen(listener_, 1);
    thread_ = std::thread([this] {
      const int c = accept(listener_, nullptr, nullptr);
      const int on = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      char buf[65536];
      // Echoes each piece as it comes, without regard to message borders, until the peer closes
      // its side or an error ends recv.
      for (ssize_t r; (r = recv(c, buf, sizeof buf, 0)) > 0;) send(c, buf, static_cast<size_t>(r), MSG_NOSIGNAL);
      close(c);
    });
  }
  ~TcpEcho() {
    // The thread returns only after one client has connected and gone, so this waits for that; the
    // listener stays open until then because accept uses it.
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

Figures Tcp(uint16_t port, int requests) {
  Figures f;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::vector<char> out(kPayload, 't'), in(kPayload);
  for (int i = 0; i < requests; ++i) {
    const auto start = Clock::now();
    send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    size_t got = 0;
    // TCP may hand back the 100 bytes in several pieces, so the round trip ends only with the last
    // one. A closed or failed connection leaves got short, and the request counts as unanswered.
    while (got < in.size()) {
      const ssize_t r = recv(fd, in.data() + got, in.size() - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    if (got == in.size()) {
      f.ms.push_back(Since(start));
    } else {
      ++f.lost;
    }
  }
  shutdown(fd, SHUT_WR);
  close(fd);
  return f;
}

// kcp-go's echo server, a process of its own while this lives.
class KcpGoServer {
 public:
  KcpGoServer() {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, on which it announces its port.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(KCPGO_PEER), const_cast<char*>("server"), nullptr};
    if (::posix_spawn(&pid_, KCPGO_PEER, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's copy of the write end is closed by now, so a child that exits without a word
    // gives end of file here and not an endless wait. port_ then stays 0, which AgainstKcpGo takes
    // as not running.
    if (FILE* in = ::fdopen(out[0], "r")) {
      int port = 0;
      if (std::fscanf(in, "port %d", &port) == 1) port_ = static_cast<uint16_t>(port);
      std::fclose(in);
    } else {
      ::close(out[0]);
    }
  }
  ~KcpGoServer() {
    // The guard matters: kill with a pid of -1 would signal every process this user may signal.
    // waitpid reaps the child so that no zombie piles up per round.
    if (pid_ > 0) ::kill(pid_, SIGTERM), ::waitpid(pid_, nullptr, 0);
  }
  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// kcp-go's client: `requests` round trips through 127.0.0.1:port.
Figures KcpGo(uint16_t port, int requests) {
  Figures f;
  const std::string command =
      std::string(KCPGO_PEER) + " client 127.0.0.1:" + std::to_string(port) + " " + std::to_string(requests);
  FILE* in = ::popen(command.c_str(), "r");
  // Empty figures make AgainstKcpGo report that the peer did not run.
  if (!in) return f;
  char line[64];
  while (std::fgets(line, sizeof line, in)) {
    // The client prints one line per request: either one starting with "lost" or the round trip in
    // milliseconds.
    if (std::strncmp(line, "lost", 4) == 0) {
      ++f.lost;
    } else {
      f.ms.push_back(std::atof(line));
    }
  }
  ::pclose(in);
  return f;
}

// The framework's client against the game server and kcp-go's pair, alternating, through
// relays of the same faults; false when kcp-go's side did not run.
bool AgainstKcpGo(int requests, int rounds) {
  for (const double loss : {0.0, 0.10}) {
    std::vector<double> ratios, ours, theirs;
    for (int r = 0; r < rounds; ++r) {
      // Both sides of a round get the same seed and each round a different one, so a single loss
      // pattern does not decide the result.
      const LinkFaults faults{loss, 0, static_cast<uint32_t>(100 + r)};
      Figures wrapper, go;
      const auto runOurs = [&] {
        GameUdpServer server(GameUdpServer::Options{});
        QuonBench::UdpLossyRelay relay(server.Start(), faults);
        wrapper = Wrapper(relay.port(), requests);
        server.Stop();
      };
      const auto runTheirs = [&] {
        KcpGoServer peer;
        if (peer.port() == 0) return;
        QuonBench::UdpLossyRelay relay(peer.port(), faults);
        go = KcpGo(relay.port(), requests);
      };
      // Swapping the order each round keeps a slow drift of the machine from always falling on the
      // same side.
      if (r % 2 == 0) {
        runOurs();
        runTheirs();
      } else {
        runTheirs();
        runOurs();
      }
      // Fewer than half the answers, below 150 of 300, counts as a peer that did not run; some
      // unanswered requests are tolerated.
      if (go.ms.size() < static_cast<size_t>(requests) / 2) {
        std::printf(
            "summary: KCP round trip p99 against kcp-go at %.0f%% loss: not measured (kcp-go's peer did not run)\n",
            loss * 100);
        return false;
      }
      std::printf(
          "round %d at %.0f%% loss: UdpClientWrapper p50 %.2f p99 %.2f ms (%d unanswered), kcp-go p50 %.2f p99 %.2f ms "
          "(%d unanswered)\n",
          r + 1, loss * 100, wrapper.Percentile(0.5), wrapper.Percentile(0.99), wrapper.lost, go.Percentile(0.5),
          go.Percentile(0.99), go.lost);
      ours.push_back(wrapper.Percentile(0.99));
      theirs.push_back(go.Percentile(0.99));
      if (go.Percentile(0.99) > 0) ratios.push_back(wrapper.Percentile(0.99) / go.Percentile(0.99));
    }
    using QuonBench::Spread;
    std::printf(
        "summary: KCP round trip p99 at %.0f%% loss, UdpClientWrapper + serve game / kcp-go pair: %.3f vs %.3f ms "
        "(medians), %s (goal <= 1.5)\n",
        loss * 100, Spread::Of(ours).median, Spread::Of(theirs).median,
        QuonBench::SpreadText("ratio", Spread::Of(ratios)).c_str());
    std::fflush(stdout);
  }
  return true;
}

void Print(const char* name, double loss, const Figures& f) {
  std::printf("%-16s loss %4.0f%%  median %8.2f ms  p90 %8.2f  p99 %8.2f  mean %8.2f  max %8.2f  unanswered %d\n", name,
              loss * 100, f.Percentile(0.5), f.Percentile(0.9), f.Percentile(0.99), f.Mean(), f.Percentile(1.0),
              f.lost);
}

}  // namespace

// The goal without loss: UdpClientWrapper against raw KCP over the same relay, in
// alternating rounds, as ratios per round.
void NoLossRounds(int requests, int rounds) {
  std::vector<double> medianRatio, p99, idle;
  for (int r = 0; r < rounds; ++r) {
    GameUdpServer server(GameUdpServer::Options{});
    const uint16_t serverPort = server.Start();
    Figures wrapper, raw;
    double idleCpu = 0;
    {
      // Each client gets a relay of its own, since a relay takes its client from the first
      // datagram. The server is shared, and the equal seed keeps the links alike.
      QuonBench::UdpLossyRelay relay(serverPort, LinkFaults{0, 0, 42});
      wrapper = Wrapper(relay.port(), requests, &idleCpu);
    }
    {
      QuonBench::UdpLossyRelay relay(serverPort, LinkFaults{0, 0, 42});
      raw = RawKcp(relay.port(), requests);
    }
    server.Stop();
    std::printf(
        "round %d: UdpClientWrapper median %.3f ms p99 %.3f ms; raw KCP median %.3f ms p99 %.3f ms; idle CPU "
        "%.1f ms/s\n",
        r + 1, wrapper.Percentile(0.5), wrapper.Percentile(0.99), raw.Percentile(0.5), raw.Percentile(0.99), idleCpu);
    // Divided within the round, so both medians come from nearly the same machine conditions: 0.9
    // ms against 0.6 ms gives 1.5. A zero median, meaning no samples, is left out.
    if (raw.Percentile(0.5) > 0) medianRatio.push_back(wrapper.Percentile(0.5) / raw.Percentile(0.5));
    p99.push_back(wrapper.Percentile(0.99));
    idle.push_back(idleCpu);
  }
  using QuonBench::Spread;
  using QuonBench::SpreadText;
  std::printf("summary: KCP round trip, no loss, UdpClientWrapper / raw KCP median: %s (goal <= 2)\n",
              SpreadText("ratio", Spread::Of(medianRatio)).c_str());
  std::printf("summary: KCP round trip, no loss, UdpClientWrapper p99: %s (goal <= 1 ms)\n",
              SpreadText("ms", Spread::Of(p99), "%.3f").c_str());
  std::printf("summary: KCP idle client, process CPU: %s\n", SpreadText("ms per s", Spread::Of(idle), "%.2f").c_str());
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 10, the smallest count accepted.
  const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  NoLossRounds(requests, 5);
  std::printf("%d round trips of %zu bytes per case; loss applies to each one-way trip\n", requests, kPayload);
  // Loss strikes each way separately: at 20 %, a request and a reply of one datagram each both get
  // through with 0.8 * 0.8 = 0.64.
  for (const double loss : {0.0, 0.05, 0.20}) {
    const LinkFaults faults{loss, 0, 42};
    GameUdpServer server(GameUdpServer::Options{});
    const uint16_t serverPort = server.Start();
    Figures wrapper, raw, tcp;
    {
      QuonBench::UdpLossyRelay relay(serverPort, faults);
      wrapper = Wrapper(relay.port(), requests);
    }
    {
      QuonBench::UdpLossyRelay relay(serverPort, faults);
      raw = RawKcp(relay.port(), requests);
    }
    {
      TcpEcho echo;
      // Declared after the echo server and so destroyed first; the echo's destructor then waits
      // for its connection to end.
      QuonBench::TcpLossyRelay relay(echo.port(), faults);
      tcp = Tcp(relay.port(), requests);
    }
    server.Stop();
    Print("UdpClientWrapper", loss, wrapper);
    Print("raw KCP", loss, raw);
    Print("TCP", loss, tcp);
    // Pointers spare copying the sample vectors. A ratio printed as 0 means that TCP had no figure
    // to divide by.
    for (const auto& [name, figures] : {std::pair<const char*, const Figures*>{"UdpClientWrapper", &wrapper},
                                        std::pair<const char*, const Figures*>{"raw KCP", &raw}}) {
      std::printf(
          "summary: %s vs TCP at %.0f%% loss: median %.2f ms vs %.2f ms (ratio %.3g), p99 %.2f ms vs %.2f ms "
          "(ratio %.3g)\n",
          name, loss * 100, figures->Percentile(0.5), tcp.Percentile(0.5),
          tcp.Percentile(0.5) > 0 ? figures->Percentile(0.5) / tcp.Percentile(0.5) : 0, figures->Percentile(0.99),
          tcp.Percentile(0.99), tcp.Percentile(0.99) > 0 ? figures->Percentile(0.99) / tcp.Percentile(0.99) : 0);
    }
    std::fflush(stdout);
  }
  // Tested last, so every figure that does not need the peer has been printed by then.
  if (std::strlen(KCPGO_PEER) == 0) {
    std::printf(
        "summary: KCP round trip p99 against kcp-go: not measured (the kcp-go peer was not built: install golang-go "
        "and golang-github-xtaci-kcp-dev, scripts/bootstrap.sh, and configure again)\n");
    return 1;
  }
  // The exit code tells whether both loss levels were measured; missing a printed goal does not
  // change it.
  return AgainstKcpGo(requests, 5) ? 0 : 1;
}
