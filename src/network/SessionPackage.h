#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QuonCore::Network {

// Byte layout of the KCP session packages, both directions: a 4-byte header (type, body
// length as unsigned 24-bit big-endian) and the body. Data bodies start with a flag
// byte whose bits 1 to 3 give the kind. Pure functions; any thread.
class SessionPackage {
 public:
  static constexpr uint8_t TYPE_HANDSHAKE = 1;
  static constexpr uint8_t TYPE_HANDSHAKEACK = 2;
  static constexpr uint8_t TYPE_HEARTBEAT = 3;
  static constexpr uint8_t TYPE_DATA = 4;
  static constexpr uint8_t TYPE_KICK = 5;
  static constexpr uint8_t FLAG_REQUEST = 0;
  static constexpr uint8_t FLAG_NOTIFY = 2;
  static constexpr uint8_t FLAG_RESPONSE = 4;
  static constexpr uint8_t FLAG_PUSH = 6;
  static constexpr uint8_t FLAG_MASK = 0x0E;
  static constexpr uint8_t FLAG_FRAME = 0x01;  // a push carries frame and sign
  static constexpr int32_t HEADER_LENGTH = 4;
  static constexpr int32_t MAX_LENGTH = 16777216;  // body lengths stay below it
  static constexpr uint32_t MSG_ID_LENGTH_1 = 128;
  static constexpr uint32_t MSG_ID_LENGTH_2 = 16384;
  static constexpr uint32_t MSG_ID_LENGTH_3 = 2097152;
  static constexpr uint32_t MSG_ID_LENGTH_4 = 268435456;
  static constexpr int32_t MSG_ID_MAX_BYTES = 5;

  // Bytes of the base-128 form of `id`: 1 to 5.
  static int32_t MsgIdLength(uint32_t id);
  static void WriteMsgId(std::vector<uint8_t>& out, uint32_t id);
  struct MsgId {
    uint32_t value;
    int32_t length;
  };
  // The id starting at `offset`, read no further than `end`; none when it does not end
  // by then, takes more than 5 bytes or exceeds the largest (signed 32-bit) id.
  static std::optional<MsgId> ReadMsgId(const uint8_t* data, size_t end, size_t offset);

  // Body length in a header (the caller ensures 4 bytes).
  static uint32_t BodyLength(const uint8_t* header);
  // A package of `type` with `body`; none when the body cannot be described (>= MAX_LENGTH).
  static std::optional<std::vector<uint8_t>> Make(uint8_t type, std::span<const uint8_t> body);

  // Client to server.
  static std::optional<std::vector<uint8_t>> Request(std::span<const uint8_t> payload, uint16_t route, uint16_t dst,
                                                     uint32_t msgId);
  static std::optional<std::vector<uint8_t>> Notify(std::span<const uint8_t> payload, uint16_t route, uint16_t dst);
  // Server to client.
  static std::optional<std::vector<uint8_t>> Response(uint32_t msgId, std::span<const uint8_t> payload);
  static std::optional<std::vector<uint8_t>> Push(uint16_t route, bool withFrame, int32_t frame, int32_t sign,
                                                  std::span<const uint8_t> payload);

  // Whether `length` bytes are exactly one whole package: types 1 and 4 when the length
  // is the declared body plus the header, types 3 and 5 when it is the header alone.
  static bool CheckComplete(const uint8_t* data, int32_t length);
  // Whether bytes that start a package can never become one by appending (a type that
  // never completes, or already longer than the package they declare).
  static bool CannotComplete(const uint8_t* data, size_t length);

  // A data message of the client as the server reads it.
  struct ClientMessage {
    uint8_t kind = 0;  // FLAG_REQUEST or FLAG_NOTIFY
    uint32_t msgId = 0;
    uint16_t route = 0;
    uint16_t dst = 0;
    size_t payloadOffset = 0;
    size_t payloadLength = 0;
  };
  // None unless `data` is one whole, well-formed request or notify package.
  static std::optional<ClientMessage> ParseClientMessage(const uint8_t* data, size_t length);
};

}  // namespace QuonCore::Network
