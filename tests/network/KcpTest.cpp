// The KCP protocol core on a simulated link in virtual time: wire format, recovery
// from loss, reordering and duplication, retransmission timing, windows and MTU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "network/kcp/ikcp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One segment as read from or written to the wire. The header takes 24 bytes: these fields in this
// order, then a 32-bit length, which isn't stored here because it follows from `data`.
struct SegmentFields {
  uint32_t conv = 0;
  uint8_t cmd = 0;
  uint8_t frg = 0;
  uint16_t wnd = 0;
  uint32_t ts = 0;
  uint32_t sn = 0;
  uint32_t una = 0;
  Bytes data;
  bool operator==(const SegmentFields&) const = default;
};

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The top byte is made unsigned before the shift; as a promoted int, a value of 0x80 or more would
// be shifted into the sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Bytes of a segment as any standard peer writes them; `len` overrides the length field.
Bytes Encode(const SegmentFields& s, int64_t len = -1) {
  // A negative `len` means the true data size. The parameter is 64 bits wide so that 0xFFFFFFFF
  // can be passed as a false length without being taken for the default -1.
  Bytes b;
  Put32(b, s.conv);
  b.push_back(s.cmd);
  b.push_back(s.frg);
  b.push_back(static_cast<uint8_t>(s.wnd));
  b.push_back(static_cast<uint8_t>(s.wnd >> 8));
  Put32(b, s.ts);
  Put32(b, s.sn);
  Put32(b, s.una);
  Put32(b, len < 0 ? static_cast<uint32_t>(s.data.size()) : static_cast<uint32_t>(len));
  b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

// Splits a datagram into its segments, since KCP packs several into one when they fit. It also
// acts as a check: a bad length or leftover bytes fail the calling test.
std::vector<SegmentFields> Decode(const Bytes& d) {
  std::vector<SegmentFields> out;
  size_t at = 0;
  while (d.size() - at >= 24) {
    SegmentFields s;
    const uint8_t* p = d.data() + at;
    s.conv = Get32(p);
    s.cmd = p[4];
    s.frg = p[5];
    s.wnd = static_cast<uint16_t>(p[6] | p[7] << 8);
    s.ts = Get32(p + 8);
    s.sn = Get32(p + 12);
    s.una = Get32(p + 16);
    const uint32_t len = Get32(p + 20);
    EXPECT_LE(len, d.size() - at - 24) << "segment runs past its datagram";
    // The length is clamped to what is left, so after a failed check the walk still stays inside
    // the buffer and `at` can't pass the end.
    s.data.assign(p + 24, p + 24 + std::min<size_t>(len, d.size() - at - 24));
    at += 24 + s.data.size();
    out.push_back(std::move(s));
  }
  EXPECT_EQ(at, d.size()) << "trailing bytes in a datagram";
  return out;
}

// Content depends on index and position, so swapped or shifted data shows up: byte 3 of message 2
// is 62 + 21 = 83. Indexes 256 apart give the same bytes, so such messages differ only if their
// sizes do.
Bytes Message(uint32_t index, size_t size) {
  Bytes m(size);
  for (size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(index * 31 + i * 7);
  return m;
}

// Faults of one direction of the link, drawn from a seeded generator.
struct Faults {
  // Drop, duplicate and reorder are chances from 0 to 1, drawn per datagram or per copy; `delay`
  // is the fixed travel time in ms.
  double drop = 0;
  double duplicate = 0;
  double reorder = 0;  // chance of an extra delay of 1 to 40 ms
  uint32_t delay = 1;
};

// A datagram on its way. `order` is a running number that keeps datagrams due at the same
// millisecond in sending order.
struct InFlight {
  uint32_t due;
  uint64_t order;
  Bytes bytes;
};

// One KCP peer together with the link leading away from it. KCP holds a pointer to this object for
// its output callback, so it can't be copied. The generator is borrowed and must outlive the
// endpoint; peers sharing one take turns drawing from it.
class Endpoint {
 public:
  Endpoint(uint32_t conv, std::mt19937& rng) : kcp_(ikcp_create(conv, this)), rng_(rng) {
    ikcp_setoutput(kcp_, &Endpoint::Output);
  }
  ~Endpoint() { ikcp_release(kcp_); }
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  ikcpcb* kcp() const { return kcp_; }
  // Applies to what this endpoint sends; the other direction has its own.
  Faults faults;
  // Decides per datagram whether it is lost (beside the random faults); sees every output.
  std::function<bool(const Bytes&)> lose;
  std::vector<std::pair<uint32_t, Bytes>> sent;  // (time, datagram) of every output
  // Output stamps datagrams with this, not with KCP's clock, so tests set it before each update or
  // flush.
  uint32_t now = 0;

  void Send(const Bytes& m) {
    ASSERT_EQ(ikcp_send(kcp_, reinterpret_cast<const char*>(m.data()), static_cast<int>(m.size())), 0);
  }

  // Takes every complete message and stops when ikcp_recv has none to give. The 256 KiB buffer
  // exceeds the largest message at the default MTU, 127 fragments of 1376 bytes or 174752 in all.
  std::vector<Bytes> Drain() {
    std::vector<Bytes> got;
    for (int n; (n = ikcp_recv(kcp_, recvBuffer_.data(), static_cast<int>(recvBuffer_.size()))) > 0;) {
      got.emplace_back(recvBuffer_.begin(), recvBuffer_.begin() + n);
    }
    return got;
  }

  // Datagrams that reach the far end by `time`, in arrival order.
  std::vector<Bytes> Arrivals(uint32_t time) {
    std::vector<Bytes> out;
    // Times are compared by signed difference, so order survives the 32-bit clock wrapping: a
    // datagram due at 2 sorts after one due at 0xFFFFFFFE, as the difference is 4.
    std::stable_sort(wire_.begin(), wire_.end(), [](const InFlight& a, const InFlight& b) {
      return static_cast<int32_t>(a.due - b.due) < 0 || (a.due == b.due && a.order < b.order);
    });
    auto it = wire_.begin();
    for (; it != wire_.end() && static_cast<int32_t>(time - it->due) >= 0; ++it) out.push_back(std::move(it->bytes));
    wire_.erase(wire_.begin(), it);
    return out;
  }

 private:
  // Called by KCP for each datagram during a flush. It is logged in `sent` before any loss is
  // decided, so the log shows what was sent, not what arrived.
  static int Output(const char* buf, int len, ikcpcb*, void* user) {
    auto* self = static_cast<Endpoint*>(user);
    Bytes d(buf, buf + len);
    self->sent.emplace_back(self->now, d);
    std::uniform_real_distribution<double> u(0, 1);
    // `lose` is asked first; a datagram it takes uses up no random draw.
    if ((self->lose && self->lose(d)) || u(self->rng_) < self->faults.drop) return 0;
    const int copies = u(self->rng_) < self->faults.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      uint32_t delay = self->faults.delay;
      // Each copy draws its own extra delay, so a duplicate can arrive well apart from its twin.
      if (u(self->rng_) < self->faults.reorder) delay += 1 + self->rng_() % 40;
      self->wire_.push_back({self->now + delay, self->order_++, d});
    }
    return 0;
  }

  ikcpcb* kcp_;
  std::mt19937& rng_;
  std::vector<InFlight> wire_;
  uint64_t order_ = 0;
  std::vector<char> recvBuffer_ = std::vector<char>(1 << 18);
};

// Two endpoints of one conversation on a simulated link, stepped 1 ms at a time.
class KcpPair : public ::testing::Test {
 protected:
  // Four different bytes, so a wrong byte order can't go unnoticed.
  static constexpr uint32_t kConv = 0x01020304;
  // Declared before the endpoints, which keep a reference to it: members are built in this order
  // and destroyed in reverse. The fixed seed makes each run repeatable.
  std::mt19937 rng{12345};
  Endpoint a{kConv, rng};
  Endpoint b{kConv, rng};
  uint32_t now = 1000;
  std::vector<Bytes> gotA, gotB;

  void SetBoth(const std::function<void(ikcpcb*)>& f) {
    f(a.kcp());
    f(b.kcp());
  }

  // Moves the clock on by 1 ms, lets both sides flush, then delivers what is due. With a delay of
  // at least 1 ms, a datagram sent in this step arrives in a later one. Draining at the end of
  // each step keeps both receive windows open.
  void Step() {
    ++now;
    a.now = b.now = now;
    ikcp_update(a.kcp(), now);
    ikcp_update(b.kcp(), now);
    for (auto& d : a.Arrivals(now))
      ikcp_input(b.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
    for (auto& d : b.Arrivals(now))
      ikcp_input(a.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
    for (auto& m : a.Drain()) gotA.push_back(std::move(m));
    for (auto& m : b.Drain()) gotB.push_back(std::move(m));
  }
  // Steps until `done` holds or `limitMs` pass; whether it held.
  bool RunUntil(const std::function<bool()>& done, uint32_t limitMs) {
    // `done` is called once before each step and once more at the end. The link test relies on
    // this, as its predicate also feeds messages.
    for (uint32_t i = 0; i < limitMs; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  void Run(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) Step();
  }
};

// Picks the segments of one command out of a send log: 81 is push, 82 ack, 83 a window query, 84 a
// window report. Resends and lost datagrams are included.
std::vector<SegmentFields> SegmentsOf(const std::vector<std::pair<uint32_t, Bytes>>& sent, uint8_t cmd) {
  std::vector<SegmentFields> out;
  for (const auto& [t, d] : sent) {
    for (auto& s : Decode(d)) {
      if (s.cmd == cmd) out.push_back(std::move(s));
    }
  }
  return out;
}

TEST_F(KcpPair, PushAndAckAreWrittenInTheStandardLayout) {
  // ikcp_flush does nothing until ikcp_update has run once. This call also sets the clock to 1000,
  // the time stamp expected in the push.
  ikcp_update(a.kcp(), now);
  ikcp_update(b.kcp(), now);
  a.now = now;
  a.Send({'h', 'e', 'l', 'l', 'o'});
  ikcp_flush(a.kcp());
  ASSERT_EQ(a.sent.size(), 1u);
  const Bytes expectedPush = {0x04, 0x03, 0x02, 0x01,  // conv
                              81,   0,    128,  0,     // push, fragment 0, window 128
                              0xE8, 0x03, 0,    0,     // ts 1000
                              0,    0,    0,    0,     // sn 0
                              0,    0,    0,    0,     // una 0
                              5,    0,    0,    0,     // len 5
                              'h',  'e',  'l',  'l',  'o'};
  EXPECT_EQ(a.sent[0].second, expectedPush);

  // 29 bytes: the 24-byte header and "hello".
  ASSERT_EQ(ikcp_input(b.kcp(), reinterpret_cast<const char*>(expectedPush.data()), 29), 0);
  b.now = now + 3;
  ikcp_update(b.kcp(), now + 3);
  // Three ms on, the next regular flush isn't due yet, so the ack is forced out. Draining before
  // this point would make the advertised window 128 instead of 127.
  ikcp_flush(b.kcp());
  ASSERT_EQ(b.sent.size(), 1u);
  // The ack echoes the push's time stamp; one message waits unread, so the window is 127.
  const Bytes expectedAck = {0x04, 0x03, 0x02, 0x01,  // conv
                             82,   0,    127,  0,     // ack, window 127
                             0xE8, 0x03, 0,    0,     // ts of the push
                             0,    0,    0,    0,     // sn of the push
                             1,    0,    0,    0,     // una 1
                             0,    0,    0,    0};    // len 0
  EXPECT_EQ(b.sent[0].second, expectedAck);
  EXPECT_EQ(b.Drain(), std::vector<Bytes>{Bytes({'h', 'e', 'l', 'l', 'o'})});
}

TEST_F(KcpPair, SegmentsOfAStandardPeerAreAcceptedInAnyOrder) {
  ikcp_update(b.kcp(), now);
  // One message in three fragments (frg 2, 1, 0), the last first, plus a duplicate.
  Bytes d = Encode({kConv, 81, 0, 256, 7, 2, 0, {'c'}});
  const Bytes first = Encode({kConv, 81, 2, 256, 5, 0, 0, {'a', 'a'}});
  const Bytes second = Encode({kConv, 81, 1, 256, 6, 1, 0, {'b'}});
  // Sequence numbers 2 and 0 travel in one datagram, which also checks that input walks past the
  // first segment.
  d.insert(d.end(), first.begin(), first.end());
  EXPECT_EQ(ikcp_input(b.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size())), 0);
  EXPECT_EQ(ikcp_peeksize(b.kcp()), -1) << "incomplete until the middle fragment arrives";
  for (int i = 0; i < 2; ++i)
    ikcp_input(b.kcp(), reinterpret_cast<const char*>(second.data()), static_cast<long>(second.size()));
  // Two bytes, one and one; the second copy of the middle fragment adds nothing.
  EXPECT_EQ(ikcp_peeksize(b.kcp()), 4);
  EXPECT_EQ(b.Drain(), std::vector<Bytes>{Bytes({'a', 'a', 'b', 'c'})});

  b.now = now + 1;
  ikcp_update(b.kcp(), now + 20);
  ikcp_flush(b.kcp());
  const auto acks = SegmentsOf(b.sent, 82);
  // Acks leave in order of arrival: 2 and 0 from the joined datagram, then 1 twice. By the time of
  // the flush all three fragments are in, so every ack says una 3.
  std::vector<uint32_t> sns;
  for (const auto& s : acks) sns.push_back(s.sn);
  // Every push is acked, the duplicate too (its first ack may have been lost).
  EXPECT_EQ(sns, (std::vector<uint32_t>{2, 0, 1, 1}));
  for (const auto& s : acks) {
    EXPECT_EQ(s.una, 3u);
    EXPECT_EQ(s.ts, s.sn + 5) << "each ack echoes its push's time stamp";
  }
}

// Malformed and hostile datagrams give a clear result and leave the conversation usable.
TEST_F(KcpPair, MalformedInputIsRefusedWithoutHarm) {
  // `result` is what ikcp_input returns: -1 for a datagram too short or of another conversation,
  // -2 for a length past its end, -3 for an unknown command. `recvAfter` is -1 when nothing waits
  // and -2 when the waiting message is incomplete.
  struct Case {
    const char* name;
    Bytes datagram;
    int result;
    std::vector<Bytes> messages;  // what ikcp_recv then gives
    int recvAfter;                // and its result once they are taken
  };
  auto join = [](Bytes x, const Bytes& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  const Bytes valid = Encode({kConv, 81, 0, 128, 0, 0, 0, {'v'}});
  // Input works segment by segment, so a good segment before a bad one is still delivered even
  // when the call returns -1. A tail shorter than a header is ignored, and a segment far outside
  // the window is dropped with result 0. In the endless chain both fragments have frg 1, so none
  // closes the message.
  const Case cases[] = {
      {"empty", {}, -1, {}, -1},
      {"shorter than a header", Bytes(23, 0), -1, {}, -1},
      {"another conversation", Encode({kConv + 1, 81, 0, 128, 0, 0, 0, {'x'}}), -1, {}, -1},
      {"length beyond the datagram", Encode({kConv, 81, 0, 128, 0, 0, 0, {'x', 'y'}}, 3), -2, {}, -1},
      {"hostile length", Encode({kConv, 81, 0, 128, 0, 0, 0, {}}, 0xFFFFFFFF), -2, {}, -1},
      {"command below push", Encode({kConv, 80, 0, 128, 0, 0, 0, {}}), -3, {}, -1},
      {"command above window tell", Encode({kConv, 85, 0, 128, 0, 0, 0, {}}), -3, {}, -1},
      {"far beyond the window", Encode({kConv, 81, 0, 128, 0, 100000, 0, {'f'}}), 0, {}, -1},
      {"a fragment chain that never ends",
       join(Encode({kConv, 81, 1, 128, 0, 0, 0, {'p'}}), Encode({kConv, 81, 1, 128, 0, 1, 0, {'q'}})),
       0,
       {},
       -2},
      {"a valid segment and a short tail", join(valid, Bytes(10, 0xEE)), 0, {Bytes{'v'}}, -1},
      {"a valid segment and another conversation",
       join(valid, Encode({kConv + 1, 81, 0, 128, 0, 1, 0, {}})),
       -1,
       {Bytes{'v'}},
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new endpoint per case, so no case inherits another's state.
    Endpoint fresh(kConv, rng);
    ikcp_update(fresh.kcp(), now);
    EXPECT_EQ(
        ikcp_input(fresh.kcp(), reinterpret_cast<const char*>(c.datagram.data()), static_cast<long>(c.datagram.size())),
        c.result);
    EXPECT_EQ(fresh.Drain(), c.messages);
    char buf[16];
    EXPECT_EQ(ikcp_recv(fresh.kcp(), buf, sizeof buf), c.recvAfter);
    fresh.Send({'o', 'k'});
    ikcp_flush(fresh.kcp());
    EXPECT_EQ(SegmentsOf(fresh.sent, 81).size(), 1u) << "still a working conversation";
    // The inputs that may be acked use sequence numbers 0 and 1, so an ack for 100000 would fail
    // here.
    for (const auto& ack : SegmentsOf(fresh.sent, 82)) EXPECT_LT(ack.sn, 2u) << "nothing outside the window is acked";
  }
}

TEST_F(KcpPair, SendRefusesEmptyAndOversizedMessages) {
  // 1376 is the default MTU of 1400 less the 24-byte header. 127 full fragments are the most one
  // message may have; the extra byte needs a 128th and is refused with -2.
  const Bytes big(127 * 1376 + 1);
  EXPECT_EQ(ikcp_send(a.kcp(), reinterpret_cast<const char*>(big.data()), 0), -1);
  EXPECT_EQ(ikcp_send(a.kcp(), nullptr, 5), -1);
  EXPECT_EQ(ikcp_send(a.kcp(), reinterpret_cast<const char*>(big.data()), static_cast<int>(big.size())), -2);
  EXPECT_EQ(ikcp_send(a.kcp(), reinterpret_cast<const char*>(big.data()), static_cast<int>(big.size() - 1)), 0);
  // Counts fragments, not messages. Exactly 127 also shows that the refused sends left nothing
  // queued.
  EXPECT_EQ(ikcp_waitsnd(a.kcp()), 127);
  char small[10];
  EXPECT_EQ(ikcp_recv(a.kcp(), small, sizeof small), -1);
}

// The four ints go to ikcp_nodelay in this order. `start` is the first value of the virtual clock.
struct LinkCase {
  const char* name;
  Faults faults;
  int nodelay, interval, resend, nc;
  uint32_t start;
};

// Found by gtest through argument-dependent lookup, so it must sit in LinkCase's namespace. It
// makes failures show the case name rather than raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class KcpLink : public KcpPair, public ::testing::WithParamInterface<LinkCase> {};

// Messages of 1 byte to several fragments, both ways at once, arrive whole and in order.
TEST_P(KcpLink, EveryMessageArrivesOnceInOrder) {
  const LinkCase& c = GetParam();
  a.faults = b.faults = c.faults;
  // Set before the first step, so KCP starts its clock here. The clock_wraps case starts at
  // 0xFFFFFF00 and passes zero after 256 ms, with traffic still under way.
  now = c.start;
  SetBoth([&](ikcpcb* k) {
    ikcp_nodelay(k, c.nodelay, c.interval, c.resend, c.nc);
    ikcp_wndsize(k, 128, 128);
  });
  std::vector<Bytes> toB, toA;
  for (uint32_t i = 0; i < 300; ++i) {
    // Sizes run through a wide range: message 12 has 4765 bytes and takes four fragments, message
    // 0 has a single byte.
    toB.push_back(Message(i, 1 + (i * 397) % 5000));
    toA.push_back(Message(i + 1000, 1 + (i * 131) % 3000));
  }
  size_t next = 0;
  // The predicate also sends: three messages each way per call, so all 300 are queued after 100
  // calls, and the rest of the time goes to recovery.
  const bool done = RunUntil(
      [&] {
        // Feed a few messages per millisecond so the link is busy in both directions.
        for (int k = 0; k < 3 && next < toB.size(); ++k, ++next) {
          a.Send(toB[next]);
          b.Send(toA[next]);
        }
        return gotB.size() == toB.size() && gotA.size() == toA.size();
      },
      300000);
  ASSERT_TRUE(done) << "delivered " << gotB.size() << " and " << gotA.size() << " of 300";
  // A plain comparison keeps a failure from printing hundreds of messages.
  EXPECT_TRUE(gotB == toB);
  EXPECT_TRUE(gotA == toA);
}

// The braces hold drop, duplicate, reorder and delay; then come nodelay, interval, resend, nc and
// the start time. The names become test names, so only letters, digits and underscores fit.
INSTANTIATE_TEST_SUITE_P(Faults, KcpLink,
                         ::testing::Values(LinkCase{"clean_normal", {0, 0, 0, 1}, 0, 10, 0, 0, 1000},
                                           LinkCase{"loss20_normal", {0.2, 0, 0, 5}, 0, 10, 0, 0, 1000},
                                           LinkCase{"loss20_fast", {0.2, 0, 0, 5}, 1, 10, 2, 1, 1000},
                                           LinkCase{"duplicates_fast", {0, 0.5, 0, 2}, 1, 10, 2, 1, 1000},
                                           LinkCase{"reorder_fast", {0, 0, 0.5, 2}, 1, 10, 2, 1, 1000},
                                           LinkCase{"all_faults_faster", {0.1, 0.2, 0.3, 3}, 2, 10, 2, 1, 1000},
                                           LinkCase{"clock_wraps", {0.1, 0.1, 0.1, 3}, 1, 10, 2, 1, 0xFFFFFF00u}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gaps between transmissions of one segment that is never acked.
std::vector<int32_t> ResendGaps(const std::vector<std::pair<uint32_t, Bytes>>& sent) {
  // Only sequence number 0 is followed, so this suits a fresh endpoint's first segment. A segment
  // sent just once gives an empty result.
  std::vector<uint32_t> times;
  for (const auto& [t, d] : sent) {
    for (const auto& s : Decode(d)) {
      if (s.cmd == 81 && s.sn == 0) times.push_back(t);
    }
  }
  std::vector<int32_t> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(static_cast<int32_t>(times[i] - times[i - 1]));
  return gaps;
}

TEST_F(KcpPair, RetransmissionTimeOutGrowsAsTheNodelayModeSays) {
  struct Case {
    int nodelay;
    std::vector<int32_t> gaps;  // first resend, then each later one
  };
  // Initial RTO 200: normal mode waits an eighth more at first, then doubles; mode 1
  // adds half the segment's own time-out, mode 2 half the current estimate.
  const Case cases[] = {{0, {225, 400, 800, 1600}}, {1, {200, 300, 450, 675}}, {2, {200, 300, 400, 500}}};
  // Mode 0 starts at 200 + 25 and doubles to 400, 800, 1600. Mode 1 goes from 200 to 200 + 100,
  // 300 + 150 and 450 + 225. Mode 2 adds 100 each time, as the estimate stays at 200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodelay);
    Endpoint lone(kConv, rng);
    // Nothing arrives, so no ack ever changes the initial estimate.
    lone.faults.drop = 1;
    ikcp_nodelay(lone.kcp(), c.nodelay, 10, 0, 1);
    uint32_t t = 5000;
    lone.now = t;
    ikcp_update(lone.kcp(), t);
    lone.Send({'x'});
    // 4000 ms cover the longest series, 225 + 400 + 800 + 1600 = 3025.
    for (int i = 0; i < 4000; ++i) {
      lone.now = ++t;
      const size_t before = lone.sent.size();
      // Asked before the update, which moves the schedule on. Sending at a moment that ikcp_check
      // calls idle would break callers that sleep until the time it names.
      const bool due = ikcp_check(lone.kcp(), t) == t;
      ikcp_update(lone.kcp(), t);
      if (!due) {
        EXPECT_EQ(lone.sent.size(), before) << "check said not due at " << t;
      }
    }
    auto gaps = ResendGaps(lone.sent);
    ASSERT_GE(gaps.size(), c.gaps.size());
    gaps.resize(c.gaps.size());
    // Resends go out at flushes, so a gap may be off by one 10 ms interval.
    for (size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], c.gaps[i], 10) << "gap " << i;
  }
}

TEST_F(KcpPair, MinimumRtoBoundsTheTimeOutAfterAShortRoundTrip) {
  struct Case {
    int nodelay;
    int minrto;  // 0: keep the mode's own
    int32_t low, high;
  };
  // The measured round trip is about 11 ms with a 10 ms interval, an estimate near 21,
  // below every minimum here; resends happen at flushes, up to 10 ms after they are due.
  const Case cases[] = {{1, 0, 30, 40}, {1, 55, 55, 65}, {1, 80, 80, 90}, {0, 0, 112, 122}};
  // The modes' own minimums are 30 in mode 1 and 100 in mode 0, where the extra eighth makes 112.
  // `high` is `low` plus one flush interval.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nodelay << " " << c.minrto);
    std::mt19937 r(7);
    Endpoint x(kConv, r), y(kConv, r);
    for (Endpoint* e : {&x, &y}) {
      ikcp_nodelay(e->kcp(), c.nodelay, 10, 0, 1);
      if (c.minrto) {
        ASSERT_EQ(ikcp_setminrto(e->kcp(), c.minrto), 0);
      }
    }
    uint32_t t = 1;
    // Like Step, but for this case's own pair; y is read each time so its window stays open.
    auto step = [&] {
      ++t;
      x.now = y.now = t;
      ikcp_update(x.kcp(), t);
      ikcp_update(y.kcp(), t);
      for (auto& d : x.Arrivals(t))
        ikcp_input(y.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
      for (auto& d : y.Arrivals(t))
        ikcp_input(x.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
      y.Drain();
    };
    // One message per 40 ms leaves room for its ack before the next is sent, giving 30 undisturbed
    // measurements.
    for (int i = 0; i < 30; ++i) {
      x.Send({'r'});
      for (int k = 0; k < 40; ++k) step();
    }
    // With nothing left unacked, the next push in the log can only be the message sent below.
    ASSERT_EQ(ikcp_waitsnd(x.kcp()), 0);
    // From here x's datagrams are all lost. The log is cleared so that it holds only the first
    // sending and the resends. ResendGaps wouldn't do, since this segment's number isn't 0.
    x.faults.drop = 1;
    x.sent.clear();
    x.Send({'l'});
    for (int k = 0; k < 300; ++k) step();
    std::vector<uint32_t> times;
    for (const auto& [when, d] : x.sent) {
      for (const auto& s : Decode(d)) {
        if (s.cmd == 81) times.push_back(when);
      }
    }
    ASSERT_GE(times.size(), 2u);
    const int32_t gap = static_cast<int32_t>(times[1] - times[0]);
    EXPECT_GE(gap, c.low);
    EXPECT_LE(gap, c.high);
  }
  EXPECT_EQ(ikcp_setminrto(a.kcp(), 0), -1);
  EXPECT_EQ(ikcp_setminrto(a.kcp(), 60001), -1);
}

TEST_F(KcpPair, DuplicateAcksTriggerAFastResendBeforeTheTimeOut) {
  struct Case {
    int resend;
    int32_t low, high;
  };
  // With resend 2, two acks that skip a segment trigger its resend, well before the time-out.
  // Resend 0 turns this off and leaves the initial time-out of 200 or more.
  const Case cases[] = {{2, 1, 80}, {0, 200, 260}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resend);
    std::mt19937 r(3);
    Endpoint x(kConv, r), y(kConv, r);
    bool droppedFirst = false;
    x.lose = [&](const Bytes& d) {
      for (const auto& s : Decode(d)) {
        // The assignment also yields the true that drops the datagram. Only the first sending of
        // segment 0 is lost; its resend gets through.
        if (s.cmd == 81 && s.sn == 0 && !droppedFirst) return droppedFirst = true;
      }
      return false;
    };
    for (Endpoint* e : {&x, &y}) ikcp_nodelay(e->kcp(), 0, 10, c.resend, 1);
    uint32_t t = 1;
    for (int k = 0; k < 400; ++k) {
      // Ten messages, one every 10 ms, so that the acks of later segments arrive apart and pass
      // over the missing one.
      if (k % 10 == 0 && k < 100) x.Send({static_cast<uint8_t>(k)});
      ++t;
      x.now = y.now = t;
      ikcp_update(x.kcp(), t);
      ikcp_update(y.kcp(), t);
      for (auto& d : x.Arrivals(t))
        ikcp_input(y.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
      for (auto& d : y.Arrivals(t))
        ikcp_input(x.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
    }
    const auto gaps = ResendGaps(x.sent);
    ASSERT_FALSE(gaps.empty());
    EXPECT_GE(gaps[0], c.low);
    EXPECT_LE(gaps[0], c.high);
    // y isn't read until now. All ten messages come out, so the gap at segment 0 has been filled.
    EXPECT_EQ(y.Drain().size(), 10u);
  }
}

TEST_F(KcpPair, SendAndCongestionWindowsLimitSegmentsInFlight) {
  struct Case {
    int sndwnd;
    int nc;
    uint32_t inFlight;  // distinct segments sent before the first ack can return
  };
  // With nc 1 only the send window counts, so 4 or 32 segments leave at once. With nc 0 the
  // congestion window begins at one segment, whatever the send window allows.
  const Case cases[] = {{4, 1, 4}, {32, 1, 32}, {32, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sndwnd << " " << c.nc);
    std::mt19937 r(5);
    Endpoint x(kConv, r), y(kConv, r);
    // 50 ms each way means no ack can be back before 100 ms, so the first 90 steps show just the
    // opening burst.
    x.faults.delay = y.faults.delay = 50;
    ikcp_wndsize(x.kcp(), c.sndwnd, 128);
    ikcp_nodelay(x.kcp(), 1, 10, 0, c.nc);
    ikcp_nodelay(y.kcp(), 1, 10, 0, 1);
    for (uint32_t i = 0; i < 40; ++i) x.Send(Message(i, 10));
    std::vector<Bytes> got;
    uint32_t t = 1;
    uint32_t maxSnEarly = 0;
    for (int k = 0; k < 5000 && got.size() < 40; ++k) {
      ++t;
      x.now = y.now = t;
      ikcp_update(x.kcp(), t);
      ikcp_update(y.kcp(), t);
      if (k < 90) {
        // Numbers start at 0 without gaps, so the highest plus one is the count of distinct
        // segments, with resends left out.
        for (const auto& s : SegmentsOf(x.sent, 81)) maxSnEarly = std::max(maxSnEarly, s.sn + 1);
      }
      for (auto& d : x.Arrivals(t))
        ikcp_input(y.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
      for (auto& d : y.Arrivals(t))
        ikcp_input(x.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
      for (auto& m : y.Drain()) got.push_back(std::move(m));
    }
    EXPECT_EQ(maxSnEarly, c.inFlight);
    ASSERT_EQ(got.size(), 40u);
    // The windows only slow the flow: all 40 messages still arrive in order.
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(got[i], Message(i, 10));
  }
}

// A reader that stops shuts the sender's window; after the reader resumes and its window
// report is lost, the sender's probe reopens the flow.
TEST_F(KcpPair, AClosedReceiveWindowIsProbedAndReopened) {
  SetBoth([](ikcpcb* k) {
    ikcp_nodelay(k, 1, 10, 2, 1);
    // The send window of 256 has room for all 200 messages, so the reader's 128 is the limit that
    // takes effect.
    ikcp_wndsize(k, 256, 128);
  });
  std::vector<Bytes> sentMessages;
  for (uint32_t i = 0; i < 200; ++i) {
    sentMessages.push_back(Message(i, 20));
    a.Send(sentMessages.back());
  }
  std::vector<Bytes> got;
  // Step without the draining, so b's receive queue fills up.
  auto stepWithoutReading = [&] {
    ++now;
    a.now = b.now = now;
    ikcp_update(a.kcp(), now);
    ikcp_update(b.kcp(), now);
    for (auto& d : a.Arrivals(now))
      ikcp_input(b.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
    for (auto& d : b.Arrivals(now))
      ikcp_input(a.kcp(), reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
  };
  for (int i = 0; i < 2000; ++i) stepWithoutReading();
  // 200 messages less the 128 that b has taken and acked.
  EXPECT_EQ(ikcp_waitsnd(a.kcp()), 72) << "the reader's window holds 128";
  const auto acks = SegmentsOf(b.sent, 82);
  ASSERT_FALSE(acks.empty());
  EXPECT_EQ(acks.back().wnd, 0);

  // Loss starts before the reading, so the report that reading sets off can't reach a, which goes
  // on believing the window is shut.
  b.faults.drop = 1;
  for (auto& m : b.Drain()) got.push_back(std::move(m));
  EXPECT_EQ(got.size(), 128u);
  for (int i = 0; i < 100; ++i) stepWithoutReading();
  EXPECT_FALSE(SegmentsOf(b.sent, 84).empty()) << "the reopened window was told (and lost)";
  b.faults.drop = 0;
  const size_t probesBefore = SegmentsOf(a.sent, 83).size();
  // Step drains into gotB, so the last 72 messages land there while `got` keeps its 128. With b's
  // report gone, a can only learn of the room by asking.
  ASSERT_TRUE(RunUntil([&] { return got.size() + gotB.size() == 200; }, 20000));
  EXPECT_GT(SegmentsOf(a.sent, 83).size(), probesBefore) << "the sender asked for the window";
  got.insert(got.end(), gotB.begin(), gotB.end());
  EXPECT_TRUE(got == sentMessages);
}

TEST_F(KcpPair, DatagramsNeverExceedTheMtu) {
  // 49 and 65536 are both refused.
  EXPECT_EQ(ikcp_setmtu(a.kcp(), 49), -1);
  EXPECT_EQ(ikcp_setmtu(a.kcp(), 65536), -1);
  SetBoth([](ikcpcb* k) {
    // An MTU of 200 leaves 176 bytes of data per segment, so 127 * 176 = 22352 bytes is the
    // largest message; one byte more gives -2.
    ASSERT_EQ(ikcp_setmtu(k, 200), 0);
    ikcp_nodelay(k, 1, 10, 2, 1);
    ikcp_wndsize(k, 128, 128);
  });
  // Loss both ways forces resends, so the size check below covers resent segments too.
  a.faults.drop = b.faults.drop = 0.1;
  const Bytes big = Message(1, 176 * 127);
  EXPECT_EQ(ikcp_send(a.kcp(), reinterpret_cast<const char*>(big.data()), static_cast<int>(big.size() + 1)), -2);
  a.Send(big);
  for (uint32_t i = 0; i < 50; ++i) a.Send(Message(i, 1000));
  ASSERT_TRUE(RunUntil([&] { return gotB.size() == 51; }, 60000));
  EXPECT_EQ(gotB[0], big);
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(gotB[i + 1], Message(i, 1000));
  // Goes through the whole log of both sides, including lost datagrams.
  for (const Endpoint* e : {&a, &b}) {
    for (const auto& [t, d] : e->sent) {
      ASSERT_LE(d.size(), 200u);
      for (const auto& s : Decode(d)) ASSERT_LE(s.data.size(), 176u);
    }
  }
  // Eight acks of 24 bytes make 192, and a ninth would pass 200, so more than eight can't fit in
  // one datagram.
  EXPECT_GT(SegmentsOf(b.sent, 82).size(), 8u) << "acks were split over several datagrams";
}

}  // namespace
