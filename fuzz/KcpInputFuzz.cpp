// The KCP input path from outside datagrams: any bytes fed to a conversation give a
// result, never a crash; what comes out stays well-formed and within the MTU, and
// messages taken fit the buffer they were taken into.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "network/kcp/ikcp.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Out {
  int mtu = 1400;
  uint32_t conv = 0;
};

int Output(const char* buf, int len, ikcpcb*, void* user) {
  const auto* out = static_cast<const Out*>(user);
  Check(len > 0 && len <= out->mtu);
  const auto* p = reinterpret_cast<const uint8_t*>(buf);
  size_t at = 0;
  const auto size = static_cast<size_t>(len);
  while (at < size) {
    Check(size - at >= IKCP_OVERHEAD);
    Check(Get32(p + at) == out->conv);
    Check(p[at + 4] >= IKCP_CMD_PUSH && p[at + 4] <= IKCP_CMD_WINS);
    const uint32_t n = Get32(p + at + 20);
    Check(n <= size - at - IKCP_OVERHEAD);
    at += IKCP_OVERHEAD + n;
  }
  return 0;
}

// Reads the fuzzer's bytes front to back; runs dry into zeros.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  bool Done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  Out out;
  out.conv = 0x11223344;
  ikcpcb* kcp = ikcp_create(out.conv, &out);
  ikcp_setoutput(kcp, &Output);
  // Settings from the first bytes: every mode, interval, resend, window and MTU.
  const uint8_t mode = in.Byte();
  ikcp_nodelay(kcp, mode % 3, 10 + in.Byte(), in.Byte() % 4, mode >> 7);
  ikcp_wndsize(kcp, 1 + in.Byte(), 1 + in.Byte() * 4);
  const int mtu = 50 + in.U16() % 1500;
  if (ikcp_setmtu(kcp, mtu) == 0) out.mtu = mtu;
  if (in.Byte() & 1) ikcp_setminrto(kcp, 1 + in.Byte());

  uint32_t now = static_cast<uint32_t>(in.U16()) << 16;
  std::vector<char> buffer(4096);
  std::vector<uint8_t> datagram;
  for (int steps = 0; !in.Done() && steps < 4096; ++steps) {
    const uint8_t op = in.Byte();
    switch (op % 4) {
      case 0: {  // a datagram; the conversation id written in front when asked, so segments go deep
        const size_t n = in.U16() % 4096;
        datagram.assign(in.data + in.at, in.data + std::min(in.size, in.at + n));
        in.at = std::min(in.size, in.at + n);
        if ((op & 0x10) && datagram.size() >= 4) std::memcpy(datagram.data(), &out.conv, 4);
        const int r =
            ikcp_input(kcp, reinterpret_cast<const char*>(datagram.data()), static_cast<long>(datagram.size()));
        Check(r == 0 || r == -1 || r == -2 || r == -3);
        break;
      }
      case 1: {  // time passes
        now += in.Byte() * (op & 0x80 ? 1000u : 1u);
        ikcp_update(kcp, now);
        const uint32_t due = ikcp_check(kcp, now);
        Check(static_cast<int32_t>(due - now) >= 0);
        break;
      }
      case 2: {  // the application takes what arrived
        const int peek = ikcp_peeksize(kcp);
        const int len = 1 + in.U16() % static_cast<int>(buffer.size());
        const int r = ikcp_recv(kcp, buffer.data(), len);
        Check(r <= len);
        if (r >= 0) Check(peek == r);
        if (peek > len) Check(r == -3);
        break;
      }
      default: {  // and sends
        const size_t n = 1 + in.U16() % 8192;
        std::vector<char> message(n, static_cast<char>(op));
        const int r = ikcp_send(kcp, message.data(), static_cast<int>(n));
        Check(r == 0 || r == -2);
        ikcp_flush(kcp);
        break;
      }
    }
  }
  Check(ikcp_waitsnd(kcp) >= 0);
  ikcp_release(kcp);
  return 0;
}
