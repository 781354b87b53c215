/*
 * Turns a numeric event code into its enumerator's name; the switch has no default, so a compiler
 * can warn about an enumerator without a case, and codes outside the enum, such as 3, reach the
 * final return.
 */
#include "TcpEventType.h"

namespace QuonCore::Network {

const char* TcpEventTypeName(int32_t eventType) {
  switch (static_cast<TcpEventType>(eventType)) {
    case TcpEventType::CONNECT_SUCCESS: return "CONNECT_SUCCESS";
    case TcpEventType::CONNECT_FAIL: return "CONNECT_FAIL";
    case TcpEventType::SEND_SUCCESS: return "SEND_SUCCESS";
    case TcpEventType::RECV_SUCCESS: return "RECV_SUCCESS";
    case TcpEventType::ON_EXCEPTION: return "ON_EXCEPTION";
    case TcpEventType::ON_DISCONNECT: return "ON_DISCONNECT";
    case TcpEventType::SEND_FAIL: return "SEND_FAIL";
    case TcpEventType::RECV_FAIL: return "RECV_FAIL";
    case TcpEventType::ON_MESSAGE: return "ON_MESSAGE";
  }
  return "UNKNOWN";
}

}  // namespace QuonCore::Network
