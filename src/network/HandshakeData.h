#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QuonCore::Network {

// The handshake records of the KCP session protocol, written as compact JSON objects
// with their keys in declaration order.

// Filled by the scripts.
struct HandshakeClientData {
  std::string platform;
  std::string libVersion;
  std::string clientBuildNumber;
  std::string clientVersion;
};

// No fields: written as {}.
struct HandshakeCustomData {};

struct HandshakeData {
  HandshakeClientData sys;
  HandshakeCustomData user;

  // {"sys":{"platform":…,"libVersion":…,"clientBuildNumber":…,"clientVersion":…},"user":{}}
  // Bytes that are not UTF-8 are replaced by U+FFFD.
  std::string ToJson() const;
  // None unless `text` is an object of this shape (missing fields are empty).
  static std::optional<HandshakeData> FromJson(std::string_view text);
};

struct HandshakeServerData {
  double heartbeat = 0;  // the server's heartbeat interval, for the scripts
};

struct HandshakeResponseData {
  int32_t code = 0;
  HandshakeServerData sys;

  // {"code":…,"sys":{"heartbeat":…}}
  std::string ToJson() const;
  // None unless `text` is UTF-8 JSON of an object whose present fields have the right
  // types (`code` a 32-bit integer, `heartbeat` a number); missing fields stay 0.
  static std::optional<HandshakeResponseData> FromJson(std::string_view text);
};

}  // namespace QuonCore::Network
