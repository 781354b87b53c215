/*
 * Puts an unreliable link between a local client and server, with one background thread per relay.
 * Each constructor opens its listening side on a free loopback port before starting the thread, so
 * clients can use `port()` as soon as it returns. The thread then loops: poll until data arrives
 * or the next unit is due, read, draw losses, queue with a due time, send what is due. `stop_` is
 * the shutdown signal and the destructors join before closing sockets.
 */
#include "LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace QuonBench {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back into
// `port`.
int BoundSocket(int type, uint16_t& port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  port = ntohs(a.sin_port);
  return fd;
}

// The cast truncates, so 1 ms is added to avoid waking early and spinning: 4.6 ms left gives 5.
// The cap of 20 bounds how long a set `stop_` goes unnoticed.
int WaitMs(Clock::time_point now, Clock::time_point due) {
  if (due <= now) return 0;
  return static_cast<int>(
      std::min<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1, 20));
}

}  // namespace

UdpLossyRelay::UdpLossyRelay(uint16_t serverPort, LinkFaults faults) : faults_(faults), serverPort_(serverPort) {
  front_ = BoundSocket(SOCK_DGRAM, port_);
  uint16_t unused = 0;
  back_ = BoundSocket(SOCK_DGRAM, unused);
  const sockaddr_in server = Loopback(serverPort_);
  // Connecting a datagram socket lets Run use plain `send`, and limits what it receives to the
  // server's address.
  connect(back_, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  thread_ = std::thread([this] { Run(); });
}

UdpLossyRelay::~UdpLossyRelay() {
  stop_ = true;
  // Join first: closing earlier would let the thread poll descriptors that may already be reused.
  thread_.join();
  close(front_);
  close(back_);
}

void UdpLossyRelay::Run() {
  std::mt19937 rng(faults_.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  struct Held {
    bool toServer;
    Bytes bytes;
  };
  // Ordered by due time for both directions together; equal times keep their arrival order.
  std::multimap<Clock::time_point, Held> held;
  sockaddr_in client{};
  bool haveClient = false;
  Bytes buffer(65536);
  while (!stop_) {
    const auto now = Clock::now();
    const int wait = held.empty() ? 20 : WaitMs(now, held.begin()->first);
    pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
    poll(fds, 2, wait);
    for (int side = 0; side < 2; ++side) {
      for (;;) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t r = recvfrom(side == 0 ? front_ : back_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &n);
        // Zero is a valid empty datagram, so only a negative result ends the draining.
        if (r < 0) break;
        if (side == 0) {
          // Taken before the loss draw, so even a dropped datagram sets where replies go; the
          // latest sender wins.
          client = from;
          haveClient = true;
        }
        if (chance(rng) < faults_.drop) {
          ++dropped_;
          continue;
        }
        held.emplace(Clock::now() + std::chrono::milliseconds(faults_.delayMs),
                     Held{side == 0, Bytes(buffer.begin(), buffer.begin() + r)});
      }
    }
    const auto later = Clock::now();
    while (!held.empty() && held.begin()->first <= later) {
      const Held& h = held.begin()->second;
      if (h.toServer) {
        send(back_, h.bytes.data(), h.bytes.size(), MSG_DONTWAIT);
      } else if (haveClient) {
        sendto(front_, h.bytes.data(), h.bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&client),
               sizeof client);
      }
      // Erased last because `h` refers into this entry.
      held.erase(held.begin());
    }
  }
}

TcpLossyRelay::TcpLossyRelay(uint16_t serverPort, LinkFaults faults) : faults_(faults), serverPort_(serverPort) {
  listener_ = BoundSocket(SOCK_STREAM, port_);
  listen(listener_, 1);
  thread_ = std::thread([this] { Run(); });
}

TcpLossyRelay::~TcpLossyRelay() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

void TcpLossyRelay::Run() {
  pollfd accept{listener_, POLLIN, 0};
  while (!stop_ && poll(&accept, 1, 20) <= 0) {
  }
  if (stop_) return;
  // The `::` is needed because the local pollfd hides the function name.
  const int client = ::accept(listener_, nullptr, nullptr);
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = Loopback(serverPort_);
  ::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  const int on = 1;
  // Without this, Nagle's algorithm could hold back small chunks and add delay beyond the modelled
  // one.
  for (int fd : {client, server}) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  std::mt19937 rng(faults_.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  // Per direction, chunks in stream order with the time each may go.
  struct Chunk {
    Clock::time_point due;
    Bytes bytes;
  };
  std::deque<Chunk> queues[2];  // 0: to the server, 1: to the client
  // Indexed by the side read from, matching `fds` and `queues`: data from the client (0) leaves on
  // `server`.
  const int out[2] = {server, client};
  Bytes buffer(65536);
  while (!stop_) {
    const auto now = Clock::now();
    int wait = 20;
    for (const auto& q : queues) {
      if (!q.empty()) wait = std::min(wait, WaitMs(now, q.front().due));
    }
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    poll(fds, 2, wait);
    for (int side = 0; side < 2; ++side) {
      if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t r = recv(fds[side].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (r <= 0) {
        // End of stream or an error on either side ends both directions; chunks already due still
        // go out below.
        stop_ = true;
        break;
      }
      auto due = Clock::now() + std::chrono::milliseconds(faults_.delayMs);
      // Each transmission of the chunk may be lost again; the time-out doubles.
      for (int rto = RTO_MIN_MS; chance(rng) < faults_.drop; rto *= 2) {
        due += std::chrono::milliseconds(rto);
        ++retransmitted_;
      }
      auto& q = queues[side];
      // Stream order: nothing overtakes a chunk still waiting for its retransmission.
      if (!q.empty()) due = std::max(due, q.back().due);
      q.push_back({due, Bytes(buffer.begin(), buffer.begin() + r)});
    }
    // Read again because poll may have slept past due times that `now` predates.
    const auto later = Clock::now();
    for (int side = 0; side < 2; ++side) {
      auto& q = queues[side];
      while (!q.empty() && q.front().due <= later) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, which would by default kill the
        // whole process.
        send(out[side], q.front().bytes.data(), q.front().bytes.size(), MSG_NOSIGNAL);
        q.pop_front();
      }
    }
  }
  close(client);
  close(server);
}

}  // namespace QuonBench
