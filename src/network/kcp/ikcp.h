#pragma once
// The KCP automatic-repeat-request protocol: reliable, ordered messages over an
// unreliable datagram link. Segments on the wire carry a 24-byte little-endian header
// (conv u32, cmd u8, frg u8, wnd u16, ts u32, sn u32, una u32, len u32) followed by
// `len` data bytes; several segments may share one datagram. Commands: 81 push
// (data), 82 ack, 83 window probe, 84 window tell.
//
// A control object is not thread-safe: one caller at a time (UdpClient serialises
// every call under its lock). Times are milliseconds on any monotonic 32-bit clock;
// differences are taken modulo 2^32, so the clock may wrap.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IKCPCB ikcpcb;

// Receives each outgoing datagram (at most the MTU) during ikcp_update/ikcp_flush.
// The bytes are valid only during the call. The result is ignored.
typedef int (*ikcp_output_fn)(const char* buf, int len, ikcpcb* kcp, void* user);

enum {
  IKCP_CMD_PUSH = 81,
  IKCP_CMD_ACK = 82,
  IKCP_CMD_WASK = 83,
  IKCP_CMD_WINS = 84,
  IKCP_OVERHEAD = 24,
};

// A new conversation with the usual defaults: MTU 1400, send window 32, receive
// window 128, interval 100 ms, minimum RTO 100 ms, normal (not nodelay) mode.
ikcpcb* ikcp_create(uint32_t conv, void* user);
void ikcp_release(ikcpcb* kcp);
void ikcp_setoutput(ikcpcb* kcp, ikcp_output_fn output);

// Queues one message of `len` bytes (copied), cut into fragments of at most the MSS.
// 0 on success; -1 for len <= 0 or no buffer; -2 when it would take 128 fragments or more.
int ikcp_send(ikcpcb* kcp, const char* buffer, int len);
// Takes one whole message into `buffer`. Its size; -1 when nothing is queued, -2 when
// the first message is still incomplete, -3 when it is longer than `len` (it stays).
int ikcp_recv(ikcpcb* kcp, char* buffer, int len);
// Size of the next whole message, or -1 when there is none.
int ikcp_peeksize(const ikcpcb* kcp);

// Feeds one received datagram. 0 when every segment was taken; -1 for a short datagram
// or another conversation, -2 for a length beyond the datagram, -3 for an unknown
// command. Segments before the faulty one have been applied.
int ikcp_input(ikcpcb* kcp, const char* data, long size);

// Advances the clock; flushes when the interval has passed since the last flush.
void ikcp_update(ikcpcb* kcp, uint32_t current);
// When ikcp_update is next due: `current` itself when due now (or never updated).
uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current);
// Sends pending acks, probes and data now, at the time of the last update.
void ikcp_flush(ikcpcb* kcp);

// MTU 50 to 65535 (else -1). Outgoing datagrams never exceed it.
int ikcp_setmtu(ikcpcb* kcp, int mtu);
// Values <= 0 keep the current window; the receive window is at least 128; both at most 65535.
int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd);
// Segments sent but not acknowledged plus those waiting to be sent.
int ikcp_waitsnd(const ikcpcb* kcp);
// nodelay: 0 normal (RTO doubles, minimum RTO 100), 1 fast (RTO grows by half of its
// own value, minimum RTO 30), 2 faster (grows by half the current estimate). interval:
// flush period, clamped to 10..5000. resend: duplicate acks that trigger a fast resend,
// 0 off. nc: non-zero turns congestion control off. Negative values keep the setting.
int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc);
// Minimum retransmission time-out in ms, 1 to 60000 (else -1). ikcp_nodelay resets it.
int ikcp_setminrto(ikcpcb* kcp, int minrto);
// Conversation id in the first 4 bytes of a datagram (the caller ensures 4 bytes).
uint32_t ikcp_getconv(const void* ptr);

#ifdef __cplusplus
}
#endif
