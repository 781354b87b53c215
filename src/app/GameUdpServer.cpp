/*
 * Serves KCP conversations over one UDP socket and answers the packages they carry: handshakes,
 * echoes, pushes, kicks and heartbeats. An arriving datagram goes through Arrive, which may lose
 * or hold it, then Process, KCP, Pump, Reassemble and Handle; answers go through Send, KCP, Output
 * and Transmit, which may lose or hold them too. Between rounds of input, Maintain retries waiting
 * work, sends heartbeats and ends sessions. Sessions, held datagrams and the random generator are
 * used by the I/O thread while it runs, so they need no lock; stats() reads atomics instead. Stop
 * must join that thread before the descriptors close.
 */
#include "GameUdpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "network/HandshakeData.h"
#include "network/SessionPackage.h"
#include "network/kcp/ikcp.h"

namespace QuonApp {
namespace {

using QuonCore::Network::HandshakeData;
using QuonCore::Network::HandshakeResponseData;
using QuonCore::Network::SessionPackage;
using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxMessage = 8192;  // what the client's receive buffer takes at once
// A request for more pushes is cut to this number, not refused.
constexpr int kMaxPushCount = 100000;
// How long a kicked session may wait for its last output to be acknowledged before it is dropped
// anyway.
constexpr uint64_t kKickLingerMs = 5000;
// What a waiting KCP segment is counted as: its buffer holds up to an MTU.
constexpr uint64_t kSegmentBytes = 1500;

// Steady, so a change of the wall clock cannot expire sessions. KCP gets only the low 32 bits,
// which wrap after about 49.7 days.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

uint64_t EndpointKey(const sockaddr_in& a) {
  return static_cast<uint64_t>(ntohl(a.sin_addr.s_addr)) << 16 | ntohs(a.sin_port);
}

// A datagram on hold. It owns a copy of its bytes, since the receive buffer and KCP's output
// buffer are reused before it is due; `incoming` picks Process or SendNow then.
struct Datagram {
  sockaddr_in peer;
  Bytes bytes;
  bool incoming;
};

// Written by the I/O thread and read by stats() from others, hence atomic.
struct Counters {
  std::atomic<uint64_t> sessions{0}, liveSessions{0}, handshakes{0}, handshakeAcks{0}, heartbeats{0}, requests{0},
      notifies{0}, malformed{0}, datagramsIn{0}, datagramsOut{0}, datagramsDropped{0}, queuedBytes{0},
      peakQueuedBytes{0};
};

// Package boundaries as the server reads the client's stream: the handshake ack is a
// whole package here (the client's reader never gets one).
bool Complete(const uint8_t* d, size_t n) {
  if (n < 4) return false;
  const uint8_t type = d[0];
  if (type == SessionPackage::TYPE_HANDSHAKE || type == SessionPackage::TYPE_HANDSHAKEACK ||
      type == SessionPackage::TYPE_DATA) {
    // Exact match, not "at least": a header announcing 10 body bytes is complete at 14 bytes,
    // while 15 bytes are no package.
    return n == SessionPackage::BodyLength(d) + 4u;
  }
  return (type == SessionPackage::TYPE_HEARTBEAT || type == SessionPackage::TYPE_KICK) && n == 4;
}
// True when more bytes can no longer turn the buffered ones into one package: unknown type, too
// many bytes, or an announced size over the limit. That last case shows in the header, before the
// body is collected. Under 4 bytes nothing is decided yet.
bool CannotComplete(const uint8_t* d, size_t n, size_t maxPackage) {
  if (n < 4) return false;
  const uint8_t type = d[0];
  if (type == SessionPackage::TYPE_HANDSHAKE || type == SessionPackage::TYPE_HANDSHAKEACK ||
      type == SessionPackage::TYPE_DATA) {
    const size_t whole = SessionPackage::BodyLength(d) + 4u;
    return n > whole || whole > maxPackage;
  }
  return !(type == SessionPackage::TYPE_HEARTBEAT || type == SessionPackage::TYPE_KICK) || n > 4;
}

}  // namespace

struct GameUdpServer::Impl {
  // One conversation with one peer. KCP keeps a raw pointer to it for Output, so it must not move
  // in memory; the map therefore holds it by unique_ptr.
  struct Session {
    Impl* server = nullptr;
    sockaddr_in peer{};
    ikcpcb* kcp = nullptr;
    // The start of a package whose remaining pieces have not arrived.
    Bytes stream;
    // Number of the last framed push; it runs on across push requests of the same session.
    int32_t frame = 0;
    uint64_t lastInput = 0;
    uint64_t nextHeartbeat = 0;
    bool handshaken = false;
    bool kicked = false;
    uint64_t kickedAt = 0;
    // Pushes still owed to a push request, made as the queue has room; later messages
    // wait in KCP (its window closes) so that answers keep the order of the requests.
    struct Pushes {
      // Pushes next..count-1 are still owed, numbered from 0.
      int64_t next = 0, count = 0;
      uint16_t route = 0;
      bool framed = false;
      std::string prefix;
    } pushes;
    bool Owes() const { return pushes.next < pushes.count; }
    // Erasing a session from the map is enough to free its KCP state; unsent output goes with it.
    ~Session() {
      if (kcp) ikcp_release(kcp);
    }
  };

  Options options;
  int fd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  uint16_t port = 0;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::mt19937 rng;
  // Keyed by due time in milliseconds; a multimap because several datagrams can fall due in the
  // same one.
  std::multimap<uint64_t, Datagram> delayed;
  // The conversation number alone is chosen by the client, so the endpoint is part of the key: two
  // peers may use the same number.
  std::map<std::pair<uint32_t, uint64_t>, std::unique_ptr<Session>> sessions;
  Counters counters;
  // Larger than any UDP payload, so recvfrom never cuts a datagram short.
  Bytes datagram = Bytes(65536);
  Bytes message;
  uint64_t queuedBytes = 0;  // waiting output of every session, as counted at the last Maintain and since

  explicit Impl(Options o) : options(std::move(o)), rng(options.seed) {}

  // Which way the lossy link sends a datagram: lost, now, or after a hold.
  bool Lose() { return options.dropRate > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < options.dropRate; }
  // Zero means "at once". Reordering adds a random extra so that later datagrams can overtake:
  // with delayMs 20 the extra is 1 to 50, giving 21 to 70 ms; with delayMs 0 it is 1 to 10.
  uint64_t Hold() {
    uint64_t hold = static_cast<uint64_t>(std::max(options.delayMs, 0));
    if (options.reorderRate > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < options.reorderRate) {
      hold += 1 + rng() % (2 * hold + 10);
    }
    return hold;
  }

  void SendNow(const sockaddr_in& peer, const uint8_t* data, size_t size) {
    // The result is ignored on purpose of the protocol: a failed send looks like a lost datagram,
    // and KCP resends unacknowledged data. MSG_DONTWAIT keeps a full socket buffer from stalling
    // all sessions.
    sendto(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  }

  void Transmit(const sockaddr_in& peer, const uint8_t* data, size_t size) {
    // Counted before the loss is drawn, so datagramsOut includes the dropped ones.
    ++counters.datagramsOut;
    if (Lose()) {
      ++counters.datagramsDropped;
      return;
    }
    const uint64_t hold = Hold();
    if (hold == 0) {
      SendNow(peer, data, size);
    } else {
      delayed.emplace(NowMs() + hold, Datagram{peer, Bytes(data, data + size), false});
    }
  }

  // KCP's output callback; `user` is the Session given to ikcp_create. It runs inside ikcp_flush
  // and ikcp_update, on the I/O thread.
  static int Output(const char* buf, int len, ikcpcb*, void* user) {
    auto* session = static_cast<Session*>(user);
    session->server->Transmit(session->peer, reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(len));
    return 0;
  }

  void Arrive(const sockaddr_in& peer, const uint8_t* data, size_t size) {
    ++counters.datagramsIn;
    if (Lose()) {
      ++counters.datagramsDropped;
      return;
    }
    const uint64_t hold = Hold();
    if (hold == 0) {
      Process(peer, data, size);
    } else {
      delayed.emplace(NowMs() + hold, Datagram{peer, Bytes(data, data + size), true});
    }
  }

  void Process(const sockaddr_in& peer, const uint8_t* data, size_t size) {
    // Shorter than a KCP segment header, so there may be no conversation number to read.
    if (size < IKCP_OVERHEAD) {
      ++counters.malformed;
      return;
    }
    const uint32_t conv = ikcp_getconv(data);
    const auto key = std::make_pair(conv, EndpointKey(peer));
    auto it = sessions.find(key);
    const bool created = it == sessions.end();
    const uint64_t now = NowMs();
    if (created) {
      // At the limit a half-open session makes way; if there is none, the datagram is dropped
      // without being counted as malformed. With maxSessions at 0 or below no session is ever
      // created.
      if (sessions.size() >= static_cast<size_t>(std::max(options.maxSessions, 0)) && !EvictHalfOpen()) return;
      auto s = std::make_unique<Session>();
      s->server = this;
      s->peer = peer;
      s->kcp = ikcp_create(conv, s.get());
      ikcp_setoutput(s->kcp, &Impl::Output);
      ikcp_nodelay(s->kcp, options.nodelay, options.interval, options.resend, options.nc);
      ikcp_wndsize(s->kcp, options.sndwnd, options.rcvwnd);
      // ikcp_flush does nothing until the first ikcp_update, so the clock must be set before any
      // input is answered.
      ikcp_update(s->kcp, static_cast<uint32_t>(now));
      it = sessions.emplace(key, std::move(s)).first;
    }
    Session& s = *it->second;
    // Brings KCP's clock up to date first, since ikcp_input measures round trips against it.
    ikcp_update(s.kcp, static_cast<uint32_t>(now));
    if (ikcp_input(s.kcp, reinterpret_cast<const char*>(data), static_cast<long>(size)) < 0) {
      ++counters.malformed;
      // Garbage opens no session.
      if (created) sessions.erase(it);
      return;
    }
    // Counted only once KCP has accepted the first datagram.
    if (created) {
      ++counters.sessions;
      counters.liveSessions = sessions.size();
    }
    s.lastInput = now;
    Pump(s);
    // Acks and answers go out at once rather than at the next interval.
    ikcp_flush(s.kcp);
  }

  // Ends the half-open session (no handshake yet) that has been quiet longest, so that
  // datagrams of made-up conversations cannot keep real clients out; false when every
  // session has shaken hands.
  bool EvictHalfOpen() {
    auto victim = sessions.end();
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      if (!it->second->handshaken && (victim == sessions.end() || it->second->lastInput < victim->second->lastInput))
        victim = it;
    }
    if (victim == sessions.end()) return false;
    sessions.erase(victim);
    return true;
  }

  // An upper estimate from the segments not yet acknowledged, sent or not: 10 waiting segments
  // count as 15000 bytes even if each holds only a few.
  uint64_t Queued(const Session& s) const { return static_cast<uint64_t>(ikcp_waitsnd(s.kcp)) * kSegmentBytes; }

  // Handles what has arrived while the session's output has room: owed pushes first,
  // then the next messages. What is left stays in KCP, whose window then holds the
  // client back.
  void Pump(Session& s) {
    for (;;) {
      if (Queued(s) >= options.maxQueuedBytes) return;
      if (s.Owes()) {
        SendOwedPushes(s);
        if (s.Owes()) return;
      }
      // Negative while no whole message has arrived.
      const int size = ikcp_peeksize(s.kcp);
      if (size < 0) return;
      // At least one byte, so that an empty message is still taken out of KCP; Reassemble then
      // ignores it.
      message.resize(static_cast<size_t>(std::max(size, 1)));
      const int n = ikcp_recv(s.kcp, reinterpret_cast<char*>(message.data()), static_cast<int>(message.size()));
      if (n < 0) return;
      // `message` is shared by all sessions. This is sound because nothing below Reassemble calls
      // Pump again and overwrites it.
      Reassemble(s, message.data(), static_cast<size_t>(n));
    }
  }

  // Turns KCP messages into packages. A message that is a whole package is handled in place; other
  // messages are collected in `stream` until they complete one or no longer can.
  void Reassemble(Session& s, const uint8_t* data, size_t n) {
    if (n == 0) return;
    if (Complete(data, n)) {
      Handle(s, data, n);
      return;
    }
    s.stream.insert(s.stream.end(), data, data + n);
    if (Complete(s.stream.data(), s.stream.size())) {
      Bytes whole;
      // Emptied before Handle runs, so the next message starts a new package and the memory goes
      // when `whole` does.
      whole.swap(s.stream);
      Handle(s, whole.data(), whole.size());
    } else if (CannotComplete(s.stream.data(), s.stream.size(), static_cast<size_t>(options.maxPackageBytes))) {
      // Only the collected bytes are discarded; the session lives on.
      ++counters.malformed;
      Bytes().swap(s.stream);
    }
  }

  // One package as consecutive KCP messages: `pieces` of them, and none over kMaxMessage.
  void Send(Session& s, const std::optional<Bytes>& package, int pieces = 1) {
    if (!package) return;
    const int before = ikcp_waitsnd(s.kcp);
    const size_t size = package->size();
    // Rounded up: 10 bytes in 3 pieces go as 4, 4 and 2. Small packages may need fewer pieces (4
    // bytes go as 2 and 2), and large ones more: 20000 bytes in one piece become 8192, 8192 and
    // 3616.
    size_t piece = (size + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
    piece = std::clamp<size_t>(piece, 1, kMaxMessage);
    for (size_t at = 0; at < size; at += piece) {
      ikcp_send(s.kcp, reinterpret_cast<const char*>(package->data() + at),
                static_cast<int>(std::min(piece, size - at)));
    }
    // Adds just the segments this call queued, so the total bound holds between two recounts in
    // Maintain.
    queuedBytes += static_cast<uint64_t>(std::max(ikcp_waitsnd(s.kcp) - before, 0)) * kSegmentBytes;
  }

  // Takes one complete package, so the four header bytes are there.
  void Handle(Session& s, const uint8_t* d, size_t n) {
    switch (d[0]) {
      case SessionPackage::TYPE_HANDSHAKE: {
        ++counters.handshakes;
        const auto request = HandshakeData::FromJson(std::string_view(reinterpret_cast<const char*>(d + 4), n - 4));
        HandshakeResponseData response;
        // An unreadable request is answered with 400, yet the session still counts as handshaken
        // below.
        response.code = request ? options.handshakeCode : 400;
        response.sys.heartbeat = options.heartbeatSeconds;
        const std::string json = response.ToJson();
        Send(s, SessionPackage::Make(SessionPackage::TYPE_HANDSHAKE,
                                     {reinterpret_cast<const uint8_t*>(json.data()), json.size()}));
        // From here the session has the longer idle limit and can no longer be evicted for a
        // newcomer.
        s.handshaken = true;
        s.nextHeartbeat = NowMs() + HeartbeatMs();
        return;
      }
      case SessionPackage::TYPE_HANDSHAKEACK: ++counters.handshakeAcks; return;
      case SessionPackage::TYPE_HEARTBEAT: ++counters.heartbeats; return;
      case SessionPackage::TYPE_DATA: break;
      default: ++counters.malformed; return;
    }
    const auto m = SessionPackage::ParseClientMessage(d, n);
    if (!m) {
      ++counters.malformed;
      return;
    }
    const std::span<const uint8_t> payload(d + m->payloadOffset, m->payloadLength);
    // A notify has no message id to answer, so its payload comes back as an unframed push on the
    // same route.
    if (m->kind == SessionPackage::FLAG_NOTIFY) {
      ++counters.notifies;
      Send(s, SessionPackage::Push(m->route, false, 0, 0, payload));
      return;
    }
    ++counters.requests;
    // The echo is queued first, so it reaches the client ahead of any pushes, kick or heartbeat
    // the route asks for.
    Send(s, SessionPackage::Response(m->msgId, payload), m->route == ROUTE_SPLIT_ECHO ? 3 : 1);
    switch (m->route) {
      case ROUTE_PUSH: SendPushes(s, payload); break;
      case ROUTE_KICK:
        Send(s, SessionPackage::Make(SessionPackage::TYPE_KICK, {}));
        // Only marked here; Maintain ends the session once the kick has been acknowledged or the
        // linger time is over.
        s.kicked = true;
        s.kickedAt = NowMs();
        break;
      case ROUTE_HEARTBEAT: Send(s, SessionPackage::Make(SessionPackage::TYPE_HEARTBEAT, {})); break;
      default: break;
    }
  }

  // Sends nothing itself: it records what is owed, and Pump's next turn makes the pushes. Pump
  // handles no message while pushes are owed, so no earlier debt is overwritten.
  void SendPushes(Session& s, std::span<const uint8_t> payload) {
    // Parsing without exceptions: bad JSON gives a discarded value, which the next line tests.
    const auto j = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      ++counters.malformed;
      return;
    }
    // Fields of another type than expected count as absent.
    const auto field = [&j](const char* key) -> const nlohmann::json* {
      const auto it = j.find(key);
      return it == j.end() ? nullptr : &*it;
    };
    const auto* count = field("count");
    const auto* frame = field("frame");
    const auto* route = field("route");
    const auto* text = field("payload");
    // Only integers count: 5 asks for five pushes, 5.0 or "5" for none.
    const int64_t n = count && count->is_number_integer() ? count->get<int64_t>() : 0;
    const bool framed = frame && frame->is_boolean() && frame->get<bool>();
    const int64_t routeId = route && route->is_number_integer() ? route->get<int64_t>() : PUSH_ROUTE_DEFAULT;
    const std::string prefix = text && text->is_string() ? text->get<std::string>() : std::string();
    // The route must fit 16 bits; 70000 would otherwise wrap to 4464.
    if (routeId < 0 || routeId > 0xFFFF) {
      ++counters.malformed;
      return;
    }
    // A count of -3 becomes 0 and leaves nothing owed; 250000 becomes 100000.
    s.pushes = {0, std::clamp<int64_t>(n, 0, kMaxPushCount), static_cast<uint16_t>(routeId), framed, prefix};
  }

  // Owed pushes while the session holds less than its bound and all sessions together
  // less than theirs; the rest when acknowledgements have made room (see Maintain).
  void SendOwedPushes(Session& s) {
    Session::Pushes& p = s.pushes;
    // Send raises queuedBytes as the loop runs, so both bounds are checked against current figures
    // before each push.
    while (p.next < p.count && Queued(s) < options.maxQueuedBytes && queuedBytes < options.maxQueuedBytesTotal) {
      // With prefix "p" and a count of 3 the bodies are p0, p1 and p2.
      const std::string body = p.prefix + std::to_string(p.next++);
      // Framed pushes are numbered from 1 and carry the bitwise complement beside the number: 1
      // goes with -2.
      const int32_t frameNo = p.framed ? ++s.frame : 0;
      Send(s, SessionPackage::Push(p.route, p.framed, frameNo, p.framed ? ~frameNo : 0,
                                   {reinterpret_cast<const uint8_t*>(body.data()), body.size()}));
    }
    // Also releases the prefix, which came from the client and may be long.
    if (p.next >= p.count) p = {};
  }

  uint64_t HeartbeatMs() const {
    return options.heartbeatSeconds > 0 ? static_cast<uint64_t>(options.heartbeatSeconds * 1000) : 0;
  }

  // Housekeeping once per round of Run. It first recounts the queue from KCP, because Send only
  // adds to queuedBytes and acknowledgements never take anything off it.
  void Maintain(uint64_t now) {
    uint64_t queued = 0;
    for (const auto& [key, s] : sessions) queued += Queued(*s);
    queuedBytes = queued;
    counters.queuedBytes = queued;
    counters.peakQueuedBytes = std::max<uint64_t>(counters.peakQueuedBytes, queued);
    for (auto it = sessions.begin(); it != sessions.end();) {
      Session& s = *it->second;
      // Acknowledgements may have made room for what waits.
      if (s.Owes() || ikcp_peeksize(s.kcp) >= 0) {
        Pump(s);
        ikcp_flush(s.kcp);
      }
      const uint64_t beat = HeartbeatMs();
      if (beat && s.handshaken && now >= s.nextHeartbeat) {
        Send(s, SessionPackage::Make(SessionPackage::TYPE_HEARTBEAT, {}));
        // Counted from now, not from the missed time, so a late round sends one heartbeat rather
        // than a burst.
        s.nextHeartbeat = now + beat;
      }
      ikcp_update(s.kcp, static_cast<uint32_t>(now));
      // Input handled after `now` was read has a later stamp.
      const auto since = [now](uint64_t t) { return now > t ? now - t : 0; };
      // Ends a kicked session when all its output is acknowledged, or after the linger time if the
      // client has gone silent.
      const bool kickDone = s.kicked && (ikcp_waitsnd(s.kcp) == 0 || since(s.kickedAt) > kKickLingerMs);
      const int timeout =
          s.handshaken ? options.idleTimeoutMs : std::min(options.idleTimeoutMs, options.halfOpenTimeoutMs);
      const bool idle = since(s.lastInput) > static_cast<uint64_t>(std::max(timeout, 1));
      // erase returns the following element, which keeps the loop valid while sessions go.
      it = kickDone || idle ? sessions.erase(it) : std::next(it);
    }
    counters.liveSessions = sessions.size();
  }

  // Milliseconds until something is due: a held datagram or a KCP update; at most 10.
  int Timeout(uint64_t now) const {
    uint64_t wait = 10;
    if (!delayed.empty()) wait = std::min(wait, delayed.begin()->first > now ? delayed.begin()->first - now : 0);
    for (const auto& [key, s] : sessions) {
      const uint32_t at = ikcp_check(s->kcp, static_cast<uint32_t>(now));
      // Subtracting in 32 bits stays right across the wrap: a due time of 5 at clock 0xFFFFFFFE
      // gives 7 ms.
      wait = std::min<uint64_t>(wait, static_cast<uint32_t>(at - static_cast<uint32_t>(now)));
    }
    return static_cast<int>(wait);
  }

  void Run() {
    while (!stopping) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
      // Serves only as a sleep: the result is not needed, because the reads below do not block.
      // The wake pipe is never drained, as it is written only when the loop is about to end.
      poll(fds, 2, Timeout(NowMs()));
      if (stopping) break;
      // Bounded, so that steady traffic cannot keep held datagrams and Maintain from their turn.
      for (int i = 0; i < 1024; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) break;
        Arrive(from, datagram.data(), static_cast<size_t>(n));
      }
      const uint64_t now = NowMs();
      while (!delayed.empty() && delayed.begin()->first <= now) {
        // Taken out of the map before use, since Process may add held answers to it. Those fall
        // due after `now`, so the loop ends. Loss was already drawn and is not drawn again.
        Datagram d = std::move(delayed.begin()->second);
        delayed.erase(delayed.begin());
        if (d.incoming) {
          Process(d.peer, d.bytes.data(), d.bytes.size());
        } else {
          SendNow(d.peer, d.bytes.data(), d.bytes.size());
        }
      }
      Maintain(now);
    }
    // Frees the sessions on the thread that used them; a later Start begins with none.
    sessions.clear();
    counters.liveSessions = 0;
  }
};

GameUdpServer::GameUdpServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

GameUdpServer::~GameUdpServer() { Stop(); }

uint16_t GameUdpServer::Start() {
  Impl& s = *impl_;
  // Already running: the call changes nothing and returns the bound port.
  if (s.thread.joinable()) return s.port;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(s.options.port);
  // Takes a numeric IPv4 address only; a host name is refused with EINVAL.
  if (inet_pton(AF_INET, s.options.host.c_str(), &address.sin_addr) != 1) {
    throw std::system_error(EINVAL, std::generic_category(), "GameUdpServer host " + s.options.host);
  }
  s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) throw std::system_error(errno, std::generic_category(), "GameUdpServer socket");
  // Room for bursts of many sessions at once.
  const int bufferBytes = 4 << 20;
  setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  setsockopt(s.fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
  if (bind(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    close(s.fd);
    s.fd = -1;
    throw std::system_error(error, std::generic_category(),
                            "GameUdpServer bind " + s.options.host + ":" + std::to_string(s.options.port));
  }
  socklen_t length = sizeof address;
  // With port 0 the system picks one, and this is how it becomes known.
  getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &length);
  s.port = ntohs(address.sin_port);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;
    close(s.fd);
    s.fd = -1;
    throw std::system_error(error, std::generic_category(), "GameUdpServer pipe");
  }
  s.wakeRead = pipeFds[0];
  s.wakeWrite = pipeFds[1];
  // Reset so that the server can be started again after Stop.
  s.stopping = false;
  s.thread = std::thread([&s] { s.Run(); });
  return s.port;
}

void GameUdpServer::Stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  // Set before the write, so the woken thread sees it and leaves the loop.
  s.stopping = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(s.wakeWrite, &byte, 1);
  // Run uses the descriptors until it returns, so they are closed only after the join.
  s.thread.join();
  for (int* fd : {&s.fd, &s.wakeRead, &s.wakeWrite}) {
    close(*fd);
    *fd = -1;
  }
  // Held datagrams must not leak into the next run.
  s.delayed.clear();
}

// Each counter is read on its own while the server may be running, so the figures can stem from
// slightly different moments.
GameUdpServer::Stats GameUdpServer::stats() const {
  const Counters& c = impl_->counters;
  Stats out;
  out.sessions = c.sessions;
  out.liveSessions = c.liveSessions;
  out.handshakes = c.handshakes;
  out.handshakeAcks = c.handshakeAcks;
  out.heartbeats = c.heartbeats;
  out.requests = c.requests;
  out.notifies = c.notifies;
  out.malformed = c.malformed;
  out.datagramsIn = c.datagramsIn;
  out.datagramsOut = c.datagramsOut;
  out.datagramsDropped = c.datagramsDropped;
  out.queuedBytes = c.queuedBytes;
  out.peakQueuedBytes = c.peakQueuedBytes;
  return out;
}

}  // namespace QuonApp
