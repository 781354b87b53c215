/*
 * Gives Lua named values for the events a TCP client reports, so that a callback can compare its
 * first argument with a name instead of a number.
 */
#include "LuaTcpEventType.h"

#include "lua/LuaBind.h"
#include "network/TcpEventType.h"

namespace QuonCore::Api {

void RegisterLuaTcpEventType(QuonLua::LuaEnv& env) {
  using Network::TcpEventType;
  // The client's callback binding casts the raw int32_t event code to this enum type before
  // calling Lua. An event added to the C++ enum needs a Value line here too, or scripts have no
  // name to test it against.
  QuonLua::LuaEnum<TcpEventType>(env, "QuonCore.Network.TcpEventType",
                                 "What a TcpClient callback is told; error events carry the error text as data")
      .Value("CONNECT_SUCCESS", TcpEventType::CONNECT_SUCCESS, "the connection is up; no data")
      .Value("CONNECT_FAIL", TcpEventType::CONNECT_FAIL, "the connection could not be made")
      .Value("SEND_SUCCESS", TcpEventType::SEND_SUCCESS, "never raised")
      .Value("RECV_SUCCESS", TcpEventType::RECV_SUCCESS, "never raised")
      .Value("ON_EXCEPTION", TcpEventType::ON_EXCEPTION,
             "a receive or close error of the non-blocking driver; also follows its CONNECT_FAIL")
      .Value("ON_DISCONNECT", TcpEventType::ON_DISCONNECT, "the server closed the connection")
      .Value("SEND_FAIL", TcpEventType::SEND_FAIL, "a send failed: not connected, or no data to send")
      .Value("RECV_FAIL", TcpEventType::RECV_FAIL, "a read error of the blocking driver")
      .Value("ON_MESSAGE", TcpEventType::ON_MESSAGE, "one received message body, unscrambled");
}

}  // namespace QuonCore::Api
