#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "core/CacheBuffer.h"

namespace QuonCore::Network {

// A pooled buffer and the count of its valid bytes; none is an empty buffer and 0.
// Whoever holds it returns the buffer with CacheBuffer::Recycle.
struct PooledBytes {
  CacheBuffer::Buffer data;
  int32_t length = 0;
  explicit operator bool() const { return !data.empty() && length > 0; }
};

// The TCP frame format: a 16-bit big-endian body length, then the body, scrambled by a
// position-walk XOR when the connection's scrambling is on.
//
// Receive/Unpack are for one receiving thread at a time; Pack reads only the scrambling
// flag and may run on another thread at the same time.
//
// Decisions the wire format leaves open, shared with `quon serve game`:
// - frames with a length of 0 carry nothing: Unpack skips them and goes on;
// - one-byte bodies travel unscrambled (the walk would turn any single byte into 0);
// - Pack refuses bodies over 65535 bytes, which the length field cannot describe.
class ProtocolParser {
 public:
  static constexpr int32_t BUFFER_SIZE = 65536;
  static constexpr int32_t MAX_BODY = 65535;
  // The walk's stride (build-time setting TCP_CYPHER_STEP).
  static int32_t CYPHER_STEP();

  ProtocolParser();

  bool isEncrypted() const { return isEncrypted_.load(std::memory_order_relaxed); }
  void set_isEncrypted(bool value) { isEncrypted_.store(value, std::memory_order_relaxed); }

  // Appends the first `length` bytes of `data`; a missing source, a length of 0 or
  // less, or a source shorter than `length` appends nothing.
  void Receive(std::span<const uint8_t> data, int32_t length);
  // The next complete frame's body (unscrambled), or none while no complete frame with
  // a body is buffered.
  PooledBytes Unpack();
  // The next complete frame's body (unscrambled in place) as a view into the stream,
  // without copying; valid until the next Receive, ResetStream or Close. Empty while no
  // complete frame with a body is buffered.
  std::span<const uint8_t> UnpackView();
  // One frame for `srcLength` bytes of `srcData`; none for a missing or empty body or
  // one over MAX_BODY. Throws std::invalid_argument("srcData") when `srcData` holds
  // fewer than `srcLength` bytes.
  PooledBytes Pack(std::span<const uint8_t> srcData, int32_t srcLength) const;
  // Drops every buffered byte (a new connection starts a new stream).
  void ResetStream();
  // Releases the stream; Receive and Unpack do nothing afterwards.
  void Close();

  // Bytes received and not yet consumed.
  int32_t unreadCount() const { return closed_ ? 0 : length_ - position_; }

  // Scramble / unscramble `length` bytes from `index` in place. False, changing
  // nothing, for a missing buffer, a negative index, a length below 1 or a region
  // outside the buffer. A one-byte region scrambles to 0.
  static bool Encrypt(std::span<uint8_t> data, int32_t index, int32_t length);
  static bool Decrypt(std::span<uint8_t> data, int32_t index, int32_t length);

  static int32_t ReadLength(const uint8_t* data, int32_t index) {
    return static_cast<int32_t>(data[index]) << 8 | static_cast<int32_t>(data[index + 1]);
  }
  static void WriteLength(uint8_t* data, int32_t index, int32_t length) {
    data[index] = static_cast<uint8_t>((length >> 8) & 0xff);
    data[index + 1] = static_cast<uint8_t>(length & 0xff);
  }

 private:
  std::atomic<bool> isEncrypted_{false};
  std::vector<uint8_t> stream_;  // capacity is stream_.size(); length_ bytes held
  int32_t length_ = 0;
  int32_t position_ = 0;
  bool closed_ = false;

  // Skips empty frames; the length of the complete frame at the position, or -1.
  int32_t NextComplete();
};

}  // namespace QuonCore::Network
