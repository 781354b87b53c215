#pragma once
#include <cstdint>

namespace QuonCore::Network {

// Event codes of TCP clients, as scripts see them. 3 is unused; SEND_SUCCESS and
// RECV_SUCCESS are never raised.
enum class TcpEventType : int32_t {
  CONNECT_SUCCESS = 1,
  CONNECT_FAIL = 2,
  SEND_SUCCESS = 4,
  RECV_SUCCESS = 5,
  ON_EXCEPTION = 6,
  ON_DISCONNECT = 7,
  SEND_FAIL = 8,
  RECV_FAIL = 9,
  ON_MESSAGE = 255,
};

constexpr int32_t ToInt(TcpEventType type) { return static_cast<int32_t>(type); }
// "CONNECT_SUCCESS" ...; "UNKNOWN" for any other value.
const char* TcpEventTypeName(int32_t eventType);

}  // namespace QuonCore::Network
