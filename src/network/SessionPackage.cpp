/*
 * Builds and reads packages made of a type byte, a 24-bit big-endian body length and the body.
 * Builders reserve the header, append the body fields in wire order and fill in the length last,
 * when it is known. On the reading side, CheckComplete and CannotComplete judge a partly received
 * buffer, and ParseClientMessage then takes a whole one apart. Oversized or malformed input gives
 * an empty optional, and no state is kept between calls.
 */
#include "SessionPackage.h"

namespace QuonCore::Network {
namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, int32_t v) {
  // Unsigned, so a negative value goes out as its two's complement: -2 becomes FF FF FF FE.
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// Header with room reserved; the body length is patched in by Finish.
std::vector<uint8_t> Begin(uint8_t type, size_t bodyCapacity) {
  std::vector<uint8_t> out;
  out.reserve(SessionPackage::HEADER_LENGTH + bodyCapacity);
  out.push_back(type);
  out.resize(SessionPackage::HEADER_LENGTH, 0);
  return out;
}
std::optional<std::vector<uint8_t>> Finish(std::vector<uint8_t> out) {
  const size_t body = out.size() - SessionPackage::HEADER_LENGTH;
  // Checked again although the builders test the payload, because flag, id and route bytes add to
  // the body. A body of exactly MAX_LENGTH is refused.
  if (body >= static_cast<size_t>(SessionPackage::MAX_LENGTH)) return std::nullopt;
  // High byte first: a body of 300 bytes is 0x00012C and gives 00 01 2C.
  out[1] = static_cast<uint8_t>(body >> 16);
  out[2] = static_cast<uint8_t>(body >> 8);
  out[3] = static_cast<uint8_t>(body);
  return out;
}

}  // namespace

int32_t SessionPackage::MsgIdLength(uint32_t id) {
  if (id < MSG_ID_LENGTH_1) return 1;
  if (id < MSG_ID_LENGTH_2) return 2;
  if (id < MSG_ID_LENGTH_3) return 3;
  if (id < MSG_ID_LENGTH_4) return 4;
  return 5;
}

// Seven bits per byte, lowest group first, with the top bit set while more follow. 300 leaves
// 0x2C, sent as AC, then 02. The loop tests at its end so that id 0 still writes one byte.
void SessionPackage::WriteMsgId(std::vector<uint8_t>& out, uint32_t id) {
  do {
    const auto group = static_cast<uint8_t>(id & 0x7F);
    id >>= 7;
    out.push_back(id ? static_cast<uint8_t>(group | 0x80) : group);
  } while (id);
}

// Reverses WriteMsgId: AC 02 gives 44 + (2 << 7) = 300 with length 2. Fails when the bytes run
// out, or the byte limit is reached, before a byte with a clear top bit.
std::optional<SessionPackage::MsgId> SessionPackage::ReadMsgId(const uint8_t* data, size_t end, size_t offset) {
  // 64 bits wide because a fifth group starts at bit 28 and reaches bit 34; in 32 bits the excess
  // would be lost before the range test could see it.
  uint64_t value = 0;
  int shift = 0;
  for (size_t i = offset; i < end && i - offset < static_cast<size_t>(MSG_ID_MAX_BYTES); ++i) {
    value |= static_cast<uint64_t>(data[i] & 0x7F) << shift;
    if ((data[i] & 0x80) == 0) {
      if (value > 0x7FFFFFFF) return std::nullopt;
      return MsgId{static_cast<uint32_t>(value), static_cast<int32_t>(i - offset + 1)};
    }
    shift += 7;
  }
  return std::nullopt;
}

// Reads header[1] to header[3] unchecked; the caller makes sure they exist.
uint32_t SessionPackage::BodyLength(const uint8_t* header) {
  return static_cast<uint32_t>(header[1]) << 16 | static_cast<uint32_t>(header[2]) << 8 | header[3];
}

std::optional<std::vector<uint8_t>> SessionPackage::Make(uint8_t type, std::span<const uint8_t> body) {
  if (body.size() >= static_cast<size_t>(MAX_LENGTH)) return std::nullopt;
  std::vector<uint8_t> out = Begin(type, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return Finish(std::move(out));
}

std::optional<std::vector<uint8_t>> SessionPackage::Request(std::span<const uint8_t> payload, uint16_t route,
                                                            uint16_t dst, uint32_t msgId) {
  // Turns down an oversized payload before anything is reserved or copied.
  if (payload.size() >= static_cast<size_t>(MAX_LENGTH)) return std::nullopt;
  // 12 is the most that precedes the payload: one flag byte, up to five id bytes and six route
  // bytes.
  std::vector<uint8_t> out = Begin(TYPE_DATA, payload.size() + 12);
  out.push_back(FLAG_REQUEST);
  WriteMsgId(out, msgId);
  Put16(out, route);
  Put16(out, 0);
  Put16(out, dst);
  out.insert(out.end(), payload.begin(), payload.end());
  return Finish(std::move(out));
}

std::optional<std::vector<uint8_t>> SessionPackage::Notify(std::span<const uint8_t> payload, uint16_t route,
                                                           uint16_t dst) {
  if (payload.size() >= static_cast<size_t>(MAX_LENGTH)) return std::nullopt;
  std::vector<uint8_t> out = Begin(TYPE_DATA, payload.size() + 7);
  out.push_back(FLAG_NOTIFY);
  Put16(out, route);
  Put16(out, 0);
  Put16(out, dst);
  out.insert(out.end(), payload.begin(), payload.end());
  return Finish(std::move(out));
}

std::optional<std::vector<uint8_t>> SessionPackage::Response(uint32_t msgId, std::span<const uint8_t> payload) {
  if (payload.size() >= static_cast<size_t>(MAX_LENGTH)) return std::nullopt;
  // One flag byte and up to five id bytes; a response carries no route, so the id alone ties it to
  // its request.
  std::vector<uint8_t> out = Begin(TYPE_DATA, payload.size() + 6);
  out.push_back(FLAG_RESPONSE);
  WriteMsgId(out, msgId);
  out.insert(out.end(), payload.begin(), payload.end());
  return Finish(std::move(out));
}

std::optional<std::vector<uint8_t>> SessionPackage::Push(uint16_t route, bool withFrame, int32_t frame, int32_t sign,
                                                         std::span<const uint8_t> payload) {
  if (payload.size() >= static_cast<size_t>(MAX_LENGTH)) return std::nullopt;
  std::vector<uint8_t> out = Begin(TYPE_DATA, payload.size() + 15);
  out.push_back(withFrame ? FLAG_PUSH | FLAG_FRAME : FLAG_PUSH);
  // The route field is six bytes; readers take the route id from the first two.
  Put16(out, route);
  Put16(out, 0);
  Put16(out, 0);
  // These eight bytes have no marker of their own: FLAG_FRAME in the flag byte tells a reader that
  // the payload starts after them.
  if (withFrame) {
    Put32(out, frame);
    Put32(out, sign);
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return Finish(std::move(out));
}

// True only for exactly one package, so trailing bytes fail as missing ones do. Types without a
// body are judged by size alone; their length field is not read.
bool SessionPackage::CheckComplete(const uint8_t* data, int32_t length) {
  if (!data || length < HEADER_LENGTH) return false;
  switch (data[0]) {
    case TYPE_HANDSHAKE:
    case TYPE_DATA: return static_cast<int64_t>(length) == static_cast<int64_t>(BodyLength(data)) + HEADER_LENGTH;
    case TYPE_HEARTBEAT:
    case TYPE_KICK: return length == HEADER_LENGTH;
    default: return false;
  }
}

// Tells a hopeless buffer from a short one; when this and CheckComplete are both false, more bytes
// may still complete it. With a declared body of 10, HEADER_LENGTH + 9 bytes can wait and
// HEADER_LENGTH + 11 cannot. An unknown type is hopeless as soon as the header is there.
bool SessionPackage::CannotComplete(const uint8_t* data, size_t length) {
  if (!data || length < static_cast<size_t>(HEADER_LENGTH)) return false;
  switch (data[0]) {
    case TYPE_HANDSHAKE:
    case TYPE_DATA: return length > BodyLength(data) + static_cast<size_t>(HEADER_LENGTH);
    case TYPE_HEARTBEAT:
    case TYPE_KICK: return length > static_cast<size_t>(HEADER_LENGTH);
    default: return true;
  }
}

std::optional<SessionPackage::ClientMessage> SessionPackage::ParseClientMessage(const uint8_t* data, size_t length) {
  if (!data || length < static_cast<size_t>(HEADER_LENGTH) + 1 || data[0] != TYPE_DATA) return std::nullopt;
  const size_t end = BodyLength(data) + static_cast<size_t>(HEADER_LENGTH);
  if (end != length) return std::nullopt;
  ClientMessage m;
  // Bits outside FLAG_MASK are ignored here.
  m.kind = data[4] & FLAG_MASK;
  size_t at = 5;
  if (m.kind == FLAG_REQUEST) {
    const auto id = ReadMsgId(data, end, at);
    if (!id) return std::nullopt;
    m.msgId = id->value;
    at += static_cast<size_t>(id->length);
  } else if (m.kind != FLAG_NOTIFY) {
    return std::nullopt;
  }
  // Guards the six route bytes read below; an empty payload passes, with end equal to at + 6.
  if (end < at + 6) return std::nullopt;
  m.route = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
  m.dst = static_cast<uint16_t>(data[at + 4] << 8 | data[at + 5]);
  // An offset into the caller's data, not a copy. For a request with id 300, the id fills bytes 5
  // and 6, the route fields 7 to 12, and the payload starts at 13.
  m.payloadOffset = at + 6;
  m.payloadLength = end - m.payloadOffset;
  return m;
}

}  // namespace QuonCore::Network
