#include "ProtocolParser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "QuonSettings.h"

namespace QuonCore::Network {
namespace {

// The walk visits every position of a region only when the stride shares no factor
// with its length; every length 1..65535 occurs, so no divisor may lie in 2..65535.
constexpr bool CoprimeWithEveryBodyLength(long long step) {
  for (long long d = 2; d <= ProtocolParser::MAX_BODY && d <= step; ++d) {
    if (step % d == 0) return false;
  }
  return true;
}
static_assert(QuonSettings::TCP_CYPHER_STEP > 0, "TCP_CYPHER_STEP must be positive");
// A peer that walks in 32-bit signed arithmetic adds the stride to positions up to
// 65534; keeping the sum in range makes its walk and ours the same.
static_assert(QuonSettings::TCP_CYPHER_STEP <= std::numeric_limits<int32_t>::max() - (ProtocolParser::MAX_BODY - 1),
              "TCP_CYPHER_STEP must not exceed 2147418113");
static_assert(CoprimeWithEveryBodyLength(QuonSettings::TCP_CYPHER_STEP),
              "TCP_CYPHER_STEP must share no factor with any length from 1 to 65535");

bool RegionOk(std::span<uint8_t> data, int32_t index, int32_t length) {
  if (data.data() == nullptr || index < 0 || length < 1) return false;
  return static_cast<size_t>(index) <= data.size() && static_cast<size_t>(length) <= data.size() - index;
}

// Stride reduced modulo the region length, so one conditional subtraction steps the walk.
int32_t StepFor(int32_t length) { return static_cast<int32_t>(QuonSettings::TCP_CYPHER_STEP % length); }

// (p + s) mod L for p and s in 0..L-1.
inline int32_t Advance(int32_t p, int32_t s, int32_t L) {
  p += s;
  return p >= L ? p - L : p;
}

}  // namespace

int32_t ProtocolParser::CYPHER_STEP() { return static_cast<int32_t>(QuonSettings::TCP_CYPHER_STEP); }

ProtocolParser::ProtocolParser() : stream_(BUFFER_SIZE) {}

void ProtocolParser::Receive(std::span<const uint8_t> data, int32_t length) {
  if (closed_ || data.data() == nullptr || length <= 0 || data.size() < static_cast<size_t>(length)) return;
  const int32_t unread = length_ - position_;
  const auto capacity = static_cast<int64_t>(stream_.size());
  if (unread == 0) {
    // Everything consumed: start over at the front, nothing to move.
    position_ = length_ = 0;
  } else if (position_ > 0 && length >= capacity - length_) {
    std::memmove(stream_.data(), stream_.data() + position_, static_cast<size_t>(unread));
    position_ = 0;
    length_ = unread;
  }
  const int64_t needed = static_cast<int64_t>(length_) + length;
  if (needed > std::numeric_limits<int32_t>::max()) throw std::length_error("ProtocolParser stream over 2 GiB");
  if (needed > capacity) stream_.resize(static_cast<size_t>(std::max(needed, capacity * 2)));
  std::memcpy(stream_.data() + length_, data.data(), static_cast<size_t>(length));
  length_ += length;
}

int32_t ProtocolParser::NextComplete() {
  if (closed_) return -1;
  int32_t unread = length_ - position_;
  // Empty frames carry nothing; skipping them keeps the frames behind them flowing.
  while (unread >= 2 && ReadLength(stream_.data(), position_) == 0) {
    position_ += 2;
    unread -= 2;
  }
  if (unread <= 2) return -1;
  const int32_t n = ReadLength(stream_.data(), position_);
  return unread < n + 2 ? -1 : n;
}

PooledBytes ProtocolParser::Unpack() {
  const int32_t n = NextComplete();
  if (n < 0) return {};
  PooledBytes body{CacheBuffer::Get(n), n};
  std::memcpy(body.data.data(), stream_.data() + position_ + 2, static_cast<size_t>(n));
  position_ += n + 2;
  if (isEncrypted() && n > 1) Decrypt(body.data, 0, n);
  return body;
}

std::span<const uint8_t> ProtocolParser::UnpackView() {
  const int32_t n = NextComplete();
  if (n < 0) return {};
  const int32_t at = position_ + 2;
  position_ += n + 2;
  if (isEncrypted() && n > 1) Decrypt(stream_, at, n);
  return std::span<const uint8_t>(stream_.data() + at, static_cast<size_t>(n));
}

PooledBytes ProtocolParser::Pack(std::span<const uint8_t> srcData, int32_t srcLength) const {
  if (srcData.data() == nullptr || srcLength <= 0 || srcLength > MAX_BODY) return {};
  if (srcData.size() < static_cast<size_t>(srcLength)) throw std::invalid_argument("srcData");
  PooledBytes frame{CacheBuffer::Get(srcLength + 2), srcLength + 2};
  WriteLength(frame.data.data(), 0, srcLength);
  std::memcpy(frame.data.data() + 2, srcData.data(), static_cast<size_t>(srcLength));
  if (isEncrypted() && srcLength > 1) Encrypt(frame.data, 2, srcLength);
  return frame;
}

void ProtocolParser::ResetStream() { position_ = length_ = 0; }

void ProtocolParser::Close() {
  closed_ = true;
  position_ = length_ = 0;
  std::vector<uint8_t>().swap(stream_);
}

// Each output byte at walk position p(k) is the last input byte XORed with the inputs
// at p(1)..p(k). Every position is visited once, so the walk can write its result in
// place: a position is read (as input) only on the step that overwrites it, and the
// first running value (the byte at L - 1, the walk's last position) is read up front.
// Four positions are worked out from the same one per round, so the index arithmetic
// does not form one long chain.
bool ProtocolParser::Encrypt(std::span<uint8_t> data, int32_t index, int32_t length) {
  if (!RegionOk(data, index, length)) return false;
  uint8_t* d = data.data() + index;
  const int32_t L = length;
  const int32_t s1 = StepFor(L);
  const int32_t s2 = Advance(s1, s1, L), s3 = Advance(s2, s1, L), s4 = Advance(s3, s1, L);
  int32_t p = s1 == 0 ? L - 1 : s1 - 1;  // (S - 1) mod L
  uint8_t c = d[L - 1];
  int32_t k = 0;
  for (; k + 4 <= L; k += 4) {
    const int32_t q1 = Advance(p, s1, L), q2 = Advance(p, s2, L), q3 = Advance(p, s3, L);
    const uint8_t v0 = d[p], v1 = d[q1], v2 = d[q2], v3 = d[q3];
    c ^= v0;
    d[p] = c;
    c ^= v1;
    d[q1] = c;
    c ^= v2;
    d[q2] = c;
    c ^= v3;
    d[q3] = c;
    p = Advance(p, s4, L);
  }
  for (; k < L; ++k) {
    c ^= d[p];
    d[p] = c;
    p = Advance(p, s1, L);
  }
  return true;
}

// Backwards: input(p(k)) = out(p(k)) ^ out(p(k-1)), and input(p(1)) = out(p(1)) ^
// input(L - 1), L - 1 being restored first. In place, p(k-1) is still scrambled when
// p(k) is restored. A one-byte region has no earlier byte and comes back unchanged.
bool ProtocolParser::Decrypt(std::span<uint8_t> data, int32_t index, int32_t length) {
  if (!RegionOk(data, index, length)) return false;
  if (length == 1) return true;
  uint8_t* d = data.data() + index;
  const int32_t L = length;
  // Walking back by S is walking forward by L - (S mod L).
  const int32_t b1 = L - StepFor(L);
  const int32_t b2 = Advance(b1, b1, L), b3 = Advance(b2, b1, L), b4 = Advance(b3, b1, L);
  int32_t pos = L - 1;
  int32_t n = L - 1;
  for (; n >= 4; n -= 4) {
    const int32_t q1 = Advance(pos, b1, L), q2 = Advance(pos, b2, L), q3 = Advance(pos, b3, L),
                  q4 = Advance(pos, b4, L);
    const uint8_t v0 = d[pos], v1 = d[q1], v2 = d[q2], v3 = d[q3], v4 = d[q4];
    d[pos] = v0 ^ v1;
    d[q1] = v1 ^ v2;
    d[q2] = v2 ^ v3;
    d[q3] = v3 ^ v4;
    pos = q4;
  }
  for (; n > 0; --n) {
    const int32_t prev = Advance(pos, b1, L);
    d[pos] ^= d[prev];
    pos = prev;
  }
  d[pos] ^= d[L - 1];
  return true;
}

}  // namespace QuonCore::Network
