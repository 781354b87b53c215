/*
 * Runs both ends of one reliable conversation over datagrams that may be lost, repeated or
 * reordered. Outgoing messages are cut into segments by Send, wait in snd_queue, move to snd_buf
 * as Flush finds room in the window, and stay there until Input sees them acknowledged. Incoming
 * segments go through rcv_buf, which restores their order, to rcv_queue, where Recv joins them
 * into messages again. Input and Recv send nothing themselves: they leave acks and probe flags for
 * the next Flush. Flush does nothing before the first Update, which also sets the clock that the
 * other steps read.
 */
#include "ikcp.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The RTO, interval and probe values are in milliseconds; the window and threshold values count
// segments.
constexpr uint32_t kRtoNoDelay = 30;
constexpr uint32_t kRtoMin = 100;
constexpr uint32_t kRtoDefault = 200;
constexpr uint32_t kRtoMax = 60000;
constexpr uint32_t kWndSnd = 32;
constexpr uint32_t kWndRcv = 128;
constexpr uint32_t kWndMax = 65535;
constexpr uint32_t kMtuDefault = 1400;
constexpr uint32_t kMtuMin = 50;
constexpr uint32_t kMtuMax = 65535;
constexpr uint32_t kInterval = 100;
constexpr uint32_t kDeadLink = 20;
constexpr uint32_t kThreshInit = 2;
constexpr uint32_t kThreshMin = 2;
constexpr uint32_t kProbeInit = 7000;
constexpr uint32_t kProbeLimit = 120000;
constexpr uint32_t kFastAckLimit = 5;
// Bits of `probe`: kAskSend asks the peer for its window, kAskTell announces ours. Both can be set
// for the same flush.
constexpr uint32_t kAskSend = 1;
constexpr uint32_t kAskTell = 2;

// Signed distance a - b on the 32-bit circle (sequence numbers and times wrap).
inline int32_t Diff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Writing byte by byte keeps the wire format little-endian on any host and needs no alignment of
// `p`.
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Write and Read must keep the same offsets, and both touch exactly IKCP_OVERHEAD bytes, so the
// caller checks or reserves that much first.
struct Header {
  uint32_t conv = 0;
  uint8_t cmd = 0;
  uint8_t frg = 0;
  uint16_t wnd = 0;
  uint32_t ts = 0;
  uint32_t sn = 0;
  uint32_t una = 0;
  uint32_t len = 0;

  void Write(uint8_t* p) const {
    Put32(p, conv);
    p[4] = cmd;
    p[5] = frg;
    p[6] = static_cast<uint8_t>(wnd);
    p[7] = static_cast<uint8_t>(wnd >> 8);
    Put32(p + 8, ts);
    Put32(p + 12, sn);
    Put32(p + 16, una);
    Put32(p + 20, len);
  }
  static Header Read(const uint8_t* p) {
    Header h;
    h.conv = Get32(p);
    h.cmd = p[4];
    h.frg = p[5];
    h.wnd = static_cast<uint16_t>(p[6] | p[7] << 8);
    h.ts = Get32(p + 8);
    h.sn = Get32(p + 12);
    h.una = Get32(p + 16);
    h.len = Get32(p + 20);
    return h;
  }
};

// One fragment, used in both directions. `frg` counts the fragments that still follow in the
// message, so 0 marks the last one.
struct Segment {
  uint32_t sn = 0;
  uint32_t ts = 0;
  uint8_t frg = 0;
  // Sender side: when to resend, current time-out, duplicate acks seen, times sent.
  uint32_t resendts = 0;
  uint32_t rto = 0;
  uint32_t fastack = 0;
  uint32_t xmit = 0;
  std::vector<uint8_t> data;
};

}  // namespace

struct IKCPCB {
  uint32_t conv;
  // Not owned: it is only handed back to the output callback, and releasing the control block
  // leaves it alone.
  void* user;
  ikcp_output_fn output = nullptr;

  uint32_t mtu = kMtuDefault;
  uint32_t mss = kMtuDefault - IKCP_OVERHEAD;

  uint32_t snd_una = 0;  // oldest unacknowledged sn
  uint32_t snd_nxt = 0;  // next sn to assign
  uint32_t rcv_nxt = 0;  // next sn expected in order

  // Below ssthresh the congestion window grows by one segment per step, above it more slowly. A
  // srtt of 0 means no round trip has been measured yet.
  uint32_t ssthresh = kThreshInit;
  int32_t rx_rttval = 0;
  int32_t rx_srtt = 0;
  uint32_t rx_rto = kRtoDefault;
  uint32_t rx_minrto = kRtoMin;

  uint32_t snd_wnd = kWndSnd;
  uint32_t rcv_wnd = kWndRcv;
  // The window the peer last advertised, overwritten by each accepted segment header. 0 stops new
  // data and starts the probe timer.
  uint32_t rmt_wnd = kWndRcv;
  uint32_t cwnd = 1;
  // The congestion window in bytes, which lets cwnd grow by fractions of a segment.
  uint32_t incr = 0;
  uint32_t probe = 0;

  // Time of the last Update. Round trips, resend times and probes are measured against it, so
  // their precision depends on how often Update is called.
  uint32_t current = 0;
  uint32_t interval = kInterval;
  uint32_t ts_flush = kInterval;
  bool updated = false;
  uint32_t ts_probe = 0;
  uint32_t probe_wait = 0;

  uint32_t nodelay = 0;
  uint32_t fastresend = 0;
  uint32_t fastlimit = kFastAckLimit;
  bool nocwnd = false;
  uint32_t dead_link = kDeadLink;
  bool dead = false;  // a segment was sent dead_link times

  std::deque<Segment> snd_queue;                       // waiting for the congestion window
  std::deque<Segment> snd_buf;                         // in flight, ascending sn
  std::deque<Segment> rcv_buf;                         // out of order, ascending sn, within the window
  std::deque<Segment> rcv_queue;                       // in order, ready for ikcp_recv
  std::vector<std::pair<uint32_t, uint32_t>> acklist;  // (sn, ts) to acknowledge
  std::vector<std::vector<uint8_t>> spare;             // data buffers for reuse
  std::vector<uint8_t> buffer;                         // datagram being assembled

  IKCPCB(uint32_t c, void* u) : conv(c), user(u) { buffer.reserve(mtu); }

  // clear() keeps the capacity, so a recycled buffer usually takes the next fragment without a new
  // allocation.
  std::vector<uint8_t> TakeBuffer() {
    if (spare.empty()) return {};
    std::vector<uint8_t> b = std::move(spare.back());
    spare.pop_back();
    b.clear();
    return b;
  }
  void Recycle(Segment& s) {
    // A handful of buffers covers a steady flow; more would only hold memory.
    if (spare.size() < 64 && s.data.capacity() <= mss * 2) spare.push_back(std::move(s.data));
  }

  // rcv_wnd is at most 65535, so the difference fits the 16-bit header field. Segments held in
  // rcv_buf are not subtracted.
  uint16_t WndUnused() const {
    return rcv_queue.size() < rcv_wnd ? static_cast<uint16_t>(rcv_wnd - rcv_queue.size()) : 0;
  }

  // The buffer is emptied even when no callback is set, so that datagram is dropped; its data
  // segments remain in snd_buf and are resent later.
  void Output() {
    if (buffer.empty()) return;
    if (output) output(reinterpret_cast<const char*>(buffer.data()), static_cast<int>(buffer.size()), this, user);
    buffer.clear();
  }
  // Appends one segment, sending the datagram first when it would pass the MTU.
  void Emit(const Header& h, const uint8_t* data) {
    // With an MTU of 1400, 58 bare acks fill 1392 bytes; the 59th would make 1416, so the first 58
    // go out before it is added.
    if (buffer.size() + IKCP_OVERHEAD + h.len > mtu) Output();
    const size_t at = buffer.size();
    buffer.resize(at + IKCP_OVERHEAD + h.len);
    h.Write(buffer.data() + at);
    if (h.len && data) std::memcpy(buffer.data() + at + IKCP_OVERHEAD, data, h.len);
  }

  // Smooths the round trip and its deviation, then derives the time-out. With interval 100, a
  // first sample of 100 gives srtt 100, rttval 50 and an RTO of 300; a second of 180 gives 110, 57
  // and 338.
  void UpdateRtt(int32_t rtt) {
    if (rx_srtt == 0) {
      rx_srtt = rtt;
      rx_rttval = rtt / 2;
    } else {
      const int32_t delta = rtt > rx_srtt ? rtt - rx_srtt : rx_srtt - rtt;
      rx_rttval = (3 * rx_rttval + delta) / 4;
      rx_srtt = (7 * rx_srtt + rtt) / 8;
      if (rx_srtt < 1) rx_srtt = 1;
    }
    const uint64_t rto = static_cast<uint64_t>(rx_srtt) + std::max<uint64_t>(interval, 4ull * rx_rttval);
    rx_rto = static_cast<uint32_t>(std::clamp<uint64_t>(rto, rx_minrto, kRtoMax));
  }

  // Must follow any removal from snd_buf, because the send window and the ack range checks start
  // at snd_una. With nothing in flight it equals snd_nxt.
  void ShrinkBuf() { snd_una = snd_buf.empty() ? snd_nxt : snd_buf.front().sn; }

  // Removes one segment, leaving gaps in snd_buf. Acks outside snd_una to snd_nxt - 1 are repeats
  // or were never sent, and are ignored.
  void ParseAck(uint32_t sn) {
    if (Diff(sn, snd_una) < 0 || Diff(sn, snd_nxt) >= 0) return;
    for (auto it = snd_buf.begin(); it != snd_buf.end(); ++it) {
      if (it->sn == sn) {
        Recycle(*it);
        snd_buf.erase(it);
        return;
      }
      if (Diff(sn, it->sn) < 0) return;
    }
  }

  // `una` is the next number the peer expects, so everything before it has arrived, even if the
  // separate acks were lost.
  void ParseUna(uint32_t una) {
    while (!snd_buf.empty() && Diff(una, snd_buf.front().sn) > 0) {
      Recycle(snd_buf.front());
      snd_buf.pop_front();
    }
  }

  // Segments older than the newest acked one were skipped by the receiver once more.
  void ParseFastAck(uint32_t sn) {
    if (Diff(sn, snd_una) < 0 || Diff(sn, snd_nxt) >= 0) return;
    for (auto& s : snd_buf) {
      if (Diff(sn, s.sn) <= 0) break;
      ++s.fastack;
    }
  }

  // Stops at the first gap or when rcv_queue is full. rcv_nxt then stays put, so the `una` we send
  // does not pass segments still held in rcv_buf.
  void MoveToQueue() {
    while (!rcv_buf.empty() && rcv_buf.front().sn == rcv_nxt && rcv_queue.size() < rcv_wnd) {
      rcv_queue.push_back(std::move(rcv_buf.front()));
      rcv_buf.pop_front();
      ++rcv_nxt;
    }
  }

  // Accepts numbers from rcv_nxt up to rcv_nxt + rcv_wnd - 1. The search runs from the back
  // because new segments usually belong there.
  void ParseData(const Header& h, const uint8_t* data) {
    if (Diff(h.sn, rcv_nxt + rcv_wnd) >= 0 || Diff(h.sn, rcv_nxt) < 0) return;
    auto pos = rcv_buf.end();
    while (pos != rcv_buf.begin()) {
      auto prev = std::prev(pos);
      if (prev->sn == h.sn) return;  // duplicate
      if (Diff(h.sn, prev->sn) > 0) break;
      pos = prev;
    }
    Segment s;
    s.sn = h.sn;
    s.ts = h.ts;
    s.frg = h.frg;
    s.data = TakeBuffer();
    s.data.assign(data, data + h.len);
    rcv_buf.insert(pos, std::move(s));
    MoveToQueue();
  }

  // Takes one step per Input call that advanced snd_una, however many segments were acked. With
  // mss 1376, cwnd 2 and incr 1376, three steps bring incr to 2838, 3591 and 4204; the last passes
  // 3 * 1376 and cwnd becomes 4.
  void GrowWindow() {
    if (cwnd >= rmt_wnd) return;
    if (cwnd < ssthresh) {
      ++cwnd;
      incr += mss;
    } else {
      if (incr < mss) incr = mss;
      incr += (mss * mss) / incr + mss / 16;
      if (static_cast<uint64_t>(cwnd + 1) * mss <= incr) cwnd = (incr + mss - 1) / std::max<uint32_t>(mss, 1);
    }
    if (cwnd > rmt_wnd) {
      cwnd = rmt_wnd;
      incr = rmt_wnd * mss;
    }
  }

  int Input(const uint8_t* data, size_t size) {
    if (!data || size < IKCP_OVERHEAD) return -1;
    const uint32_t prevUna = snd_una;
    bool acked = false;
    uint32_t maxack = 0;
    int result = 0;
    while (size >= IKCP_OVERHEAD) {
      const Header h = Header::Read(data);
      // The faults below break out instead of returning, so that acks already applied from this
      // datagram still reach the fast-ack and window steps after the loop.
      if (h.conv != conv) {
        result = -1;
        break;
      }
      data += IKCP_OVERHEAD;
      size -= IKCP_OVERHEAD;
      if (h.len > size) {
        result = -2;
        break;
      }
      if (h.cmd < IKCP_CMD_PUSH || h.cmd > IKCP_CMD_WINS) {
        result = -3;
        break;
      }
      rmt_wnd = h.wnd;
      ParseUna(h.una);
      ShrinkBuf();
      switch (h.cmd) {
        case IKCP_CMD_ACK:
          // The ack echoes the time stamp of the transmission it answers, and Flush renews that
          // stamp on a resend. A stamp ahead of our clock gives no sample.
          if (Diff(current, h.ts) >= 0) UpdateRtt(Diff(current, h.ts));
          ParseAck(h.sn);
          ShrinkBuf();
          if (!acked || Diff(h.sn, maxack) > 0) maxack = h.sn;
          acked = true;
          break;
        case IKCP_CMD_PUSH:
          if (Diff(h.sn, rcv_nxt + rcv_wnd) < 0) {
            // Acked even when already received: the earlier ack may have been lost.
            // Bounded: a flood between two flushes sends the oldest acks first.
            if (acklist.size() < 4 * static_cast<size_t>(rcv_wnd)) acklist.emplace_back(h.sn, h.ts);
            ParseData(h, data);
          }
          break;
        case IKCP_CMD_WASK: probe |= kAskTell; break;
        default: break;
      }
      data += h.len;
      size -= h.len;
    }
    // Done once with the highest ack, so a datagram full of acks counts as one skip for an older
    // segment, not many.
    if (acked) ParseFastAck(maxack);
    if (Diff(snd_una, prevUna) > 0) GrowWindow();
    return result;
  }

  int PeekSize() const {
    if (rcv_queue.empty()) return -1;
    const Segment& first = rcv_queue.front();
    if (first.frg == 0) return static_cast<int>(first.data.size());
    // A first fragment with frg 2 needs three queued segments before the message can be complete.
    if (rcv_queue.size() < static_cast<size_t>(first.frg) + 1) return -1;
    size_t length = 0;
    for (const auto& s : rcv_queue) {
      length += s.data.size();
      if (s.frg == 0) return length > 0x7fffffff ? -1 : static_cast<int>(length);
    }
    return -1;  // fragment numbering from a faulty peer never reaches 0
  }

  int Recv(uint8_t* out, int len) {
    if (rcv_queue.empty()) return -1;
    const int size = PeekSize();
    if (size < 0) return -2;
    if (size > len) return -3;
    // Noted before anything is removed: a full queue means the peer may have been told a window of
    // 0.
    const bool recover = rcv_queue.size() >= rcv_wnd;
    size_t at = 0;
    for (;;) {
      Segment& s = rcv_queue.front();
      if (!s.data.empty()) std::memcpy(out + at, s.data.data(), s.data.size());
      at += s.data.size();
      const bool last = s.frg == 0;
      Recycle(s);
      rcv_queue.pop_front();
      if (last) break;
    }
    // The freed places may let in segments that waited in rcv_buf behind a full queue.
    MoveToQueue();
    // The window reopened: tell the peer without waiting for its probe.
    if (recover && rcv_queue.size() < rcv_wnd) probe |= kAskTell;
    return size;
  }

  int Send(const uint8_t* data, int len) {
    if (!data || len <= 0) return -1;
    // Rounds up: 3000 bytes with mss 1376 make three fragments of 1376, 1376 and 248 bytes,
    // numbered 2, 1, 0.
    const uint32_t count = (static_cast<uint32_t>(len) + mss - 1) / mss;
    // A message must fit whole in the receiver's queue before it can be read, and ikcp_wndsize
    // never sets a receive window below this value.
    if (count >= kWndRcv) return -2;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t n = std::min<uint32_t>(mss, static_cast<uint32_t>(len) - i * mss);
      Segment s;
      s.frg = static_cast<uint8_t>(count - i - 1);
      s.data = TakeBuffer();
      s.data.assign(data + i * mss, data + i * mss + n);
      snd_queue.push_back(std::move(s));
    }
    return 0;
  }

  void Flush() {
    if (!updated) return;
    Header h;
    h.conv = conv;
    h.wnd = WndUnused();
    h.una = rcv_nxt;

    h.cmd = IKCP_CMD_ACK;
    for (const auto& [sn, ts] : acklist) {
      h.sn = sn;
      h.ts = ts;
      Emit(h, nullptr);
    }
    acklist.clear();
    h.sn = h.ts = 0;

    // The peer's window is shut: ask for it now and then, backing off.
    if (rmt_wnd == 0) {
      if (probe_wait == 0) {
        probe_wait = kProbeInit;
        ts_probe = current + probe_wait;
      } else if (Diff(current, ts_probe) >= 0) {
        // Each wait is half as long again as the last: 7000, 10500, 15750, up to 120000.
        probe_wait = std::min(std::max(probe_wait, kProbeInit) + probe_wait / 2, kProbeLimit);
        ts_probe = current + probe_wait;
        probe |= kAskSend;
      }
    } else {
      ts_probe = 0;
      probe_wait = 0;
    }
    if (probe & kAskSend) {
      h.cmd = IKCP_CMD_WASK;
      Emit(h, nullptr);
    }
    if (probe & kAskTell) {
      h.cmd = IKCP_CMD_WINS;
      Emit(h, nullptr);
    }
    probe = 0;

    uint32_t window = std::min(snd_wnd, rmt_wnd);
    if (!nocwnd) window = std::min(window, cwnd);
    // Sequence numbers are given here, not in Send. With snd_una 10 and a window of 4, numbers 10
    // to 13 may be in flight. A window of 0 admits nothing new, but the loop below still resends
    // what is in snd_buf.
    while (Diff(snd_nxt, snd_una + window) < 0 && !snd_queue.empty()) {
      Segment s = std::move(snd_queue.front());
      snd_queue.pop_front();
      s.sn = snd_nxt++;
      s.ts = current;
      s.resendts = current;
      s.rto = rx_rto;
      s.fastack = 0;
      s.xmit = 0;
      snd_buf.push_back(std::move(s));
    }

    const uint32_t resent = fastresend > 0 ? fastresend : 0xffffffffu;
    // Normal mode gives the first transmission an eighth more time: with an RTO of 200 it is
    // resent after 225.
    const uint32_t rtomin = nodelay == 0 ? (rx_rto >> 3) : 0;
    bool lost = false;
    bool change = false;
    h.cmd = IKCP_CMD_PUSH;
    for (auto& s : snd_buf) {
      bool send = false;
      if (s.xmit == 0) {
        send = true;
        s.xmit = 1;
        s.rto = rx_rto;
        s.resendts = current + s.rto + rtomin;
      } else if (Diff(current, s.resendts) >= 0) {
        send = true;
        ++s.xmit;
        // From a time-out of 200, normal mode goes to 400 and mode 1 to 300; higher modes add half
        // the current estimate, so the growth is linear while that estimate is steady.
        if (nodelay == 0) {
          s.rto += std::max(s.rto, rx_rto);
        } else {
          s.rto += (nodelay < 2 ? s.rto : rx_rto) / 2;
        }
        s.rto = std::min(s.rto, kRtoMax);
        s.resendts = current + s.rto;
        lost = true;
      } else if (s.fastack >= resent && (fastlimit == 0 || s.xmit <= fastlimit)) {
        send = true;
        ++s.xmit;
        s.fastack = 0;
        s.resendts = current + s.rto;
        change = true;
      }
      if (!send) continue;
      s.ts = current;
      h.frg = s.frg;
      h.ts = s.ts;
      h.sn = s.sn;
      h.wnd = WndUnused();
      h.una = rcv_nxt;
      h.len = static_cast<uint32_t>(s.data.size());
      Emit(h, s.data.data());
      if (s.xmit >= dead_link) dead = true;
    }
    Output();

    // A fast resend halves the threshold from what is in flight: 10 in flight with resend 2 give
    // ssthresh 5 and cwnd 7. A time-out is handled after it, so its cut to one segment wins when
    // both occur.
    if (change) {
      const uint32_t inflight = snd_nxt - snd_una;
      ssthresh = std::max(inflight / 2, kThreshMin);
      cwnd = ssthresh + resent;
      incr = cwnd * mss;
    }
    if (lost) {
      ssthresh = std::max(cwnd / 2, kThreshMin);
      cwnd = 1;
      incr = mss;
    }
    if (cwnd < 1) {
      cwnd = 1;
      incr = mss;
    }
  }

  void Update(uint32_t now) {
    current = now;
    if (!updated) {
      updated = true;
      ts_flush = current;
    }
    int32_t slap = Diff(current, ts_flush);
    // A clock jump of ten seconds or more restarts the schedule instead of replaying it.
    if (slap >= 10000 || slap < -10000) {
      ts_flush = current;
      slap = 0;
    }
    if (slap >= 0) {
      ts_flush += interval;
      // Missed flushes are not made up: with interval 100, ts_flush 1000 and the clock at 1350,
      // the next one is due at 1450.
      if (Diff(current, ts_flush) >= 0) ts_flush = current + interval;
      Flush();
    }
  }

  // Picks the nearer of the next flush and the earliest resend time, at most one interval ahead.
  // It changes nothing, so it can be called at any time to plan a sleep.
  uint32_t Check(uint32_t now) const {
    if (!updated) return now;
    uint32_t flushAt = ts_flush;
    if (Diff(now, flushAt) >= 10000 || Diff(now, flushAt) < -10000) flushAt = now;
    if (Diff(now, flushAt) >= 0) return now;
    uint32_t wait = static_cast<uint32_t>(Diff(flushAt, now));
    for (const auto& s : snd_buf) {
      const int32_t d = Diff(s.resendts, now);
      if (d <= 0) return now;
      wait = std::min(wait, static_cast<uint32_t>(d));
    }
    return now + std::min(wait, interval);
  }

  int SetMtu(int value) {
    if (value < static_cast<int>(kMtuMin) || value > static_cast<int>(kMtuMax)) return -1;
    mtu = static_cast<uint32_t>(value);
    mss = mtu - IKCP_OVERHEAD;
    // Flush ends by sending what it assembled, so between flushes this buffer is empty. The spare
    // buffers were sized for the old mss and are dropped.
    buffer.clear();
    buffer.reserve(mtu);
    spare.clear();
    return 0;
  }
};

extern "C" {

ikcpcb* ikcp_create(uint32_t conv, void* user) { return new IKCPCB(conv, user); }

void ikcp_release(ikcpcb* kcp) { delete kcp; }

void ikcp_setoutput(ikcpcb* kcp, ikcp_output_fn output) {
  if (kcp) kcp->output = output;
}

int ikcp_send(ikcpcb* kcp, const char* buffer, int len) {
  return kcp ? kcp->Send(reinterpret_cast<const uint8_t*>(buffer), len) : -1;
}

int ikcp_recv(ikcpcb* kcp, char* buffer, int len) {
  if (!kcp || !buffer || len < 0) return -1;
  return kcp->Recv(reinterpret_cast<uint8_t*>(buffer), len);
}

int ikcp_peeksize(const ikcpcb* kcp) { return kcp ? kcp->PeekSize() : -1; }

int ikcp_input(ikcpcb* kcp, const char* data, long size) {
  if (!kcp || size < 0) return -1;
  return kcp->Input(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size));
}

void ikcp_update(ikcpcb* kcp, uint32_t current) {
  if (kcp) kcp->Update(current);
}

uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current) { return kcp ? kcp->Check(current) : current; }

void ikcp_flush(ikcpcb* kcp) {
  if (kcp) kcp->Flush();
}

int ikcp_setmtu(ikcpcb* kcp, int mtu) { return kcp ? kcp->SetMtu(mtu) : -1; }

int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd) {
  if (!kcp) return -1;
  if (sndwnd > 0) kcp->snd_wnd = std::min<uint32_t>(static_cast<uint32_t>(sndwnd), kWndMax);
  // The lower bound keeps room for the longest message Send accepts, 127 fragments; a smaller
  // queue could never hold it complete.
  if (rcvwnd > 0) kcp->rcv_wnd = std::clamp<uint32_t>(static_cast<uint32_t>(rcvwnd), kWndRcv, kWndMax);
  return 0;
}

int ikcp_waitsnd(const ikcpcb* kcp) { return kcp ? static_cast<int>(kcp->snd_buf.size() + kcp->snd_queue.size()) : 0; }

int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc) {
  if (!kcp) return -1;
  if (nodelay >= 0) {
    kcp->nodelay = static_cast<uint32_t>(nodelay);
    // Replaces a minimum set through ikcp_setminrto, so that call has to come after this one.
    kcp->rx_minrto = nodelay ? kRtoNoDelay : kRtoMin;
  }
  if (interval >= 0) kcp->interval = std::clamp<uint32_t>(static_cast<uint32_t>(interval), 10, 5000);
  if (resend >= 0) kcp->fastresend = static_cast<uint32_t>(resend);
  if (nc >= 0) kcp->nocwnd = nc != 0;
  return 0;
}

int ikcp_setminrto(ikcpcb* kcp, int minrto) {
  if (!kcp || minrto < 1 || minrto > static_cast<int>(kRtoMax)) return -1;
  kcp->rx_minrto = static_cast<uint32_t>(minrto);
  // Applies a higher minimum at once; otherwise it would wait for the next round-trip sample. A
  // lower minimum does wait for one.
  if (kcp->rx_rto < kcp->rx_minrto) kcp->rx_rto = kcp->rx_minrto;
  return 0;
}

uint32_t ikcp_getconv(const void* ptr) { return ptr ? Get32(static_cast<const uint8_t*>(ptr)) : 0; }

}  // extern "C"
