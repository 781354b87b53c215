/*
 * Gives Lua scripts names for the TCP event types, so that they need not hard-code numbers.
 */
#include "LuaTcpEventType.h"

#include "lua/LuaBind.h"
#include "network/TcpEventType.h"

namespace QuonCore::Api {

void RegisterLuaTcpEventType(QuonLua::LuaEnv& env) {
  using Network::TcpEventType;
  // Values are taken from the C++ enumerators, so renumbering them needs no edit here, but a new
  // event needs its own entry before scripts can name it.
  QuonLua::LuaEnum<TcpEventType>(env, "QuonCore.Network.TcpEventType")
      .Value("CONNECT_SUCCESS", TcpEventType::CONNECT_SUCCESS)
      .Value("CONNECT_FAIL", TcpEventType::CONNECT_FAIL)
      .Value("SEND_SUCCESS", TcpEventType::SEND_SUCCESS)
      .Value("RECV_SUCCESS", TcpEventType::RECV_SUCCESS)
      .Value("ON_EXCEPTION", TcpEventType::ON_EXCEPTION)
      .Value("ON_DISCONNECT", TcpEventType::ON_DISCONNECT)
      .Value("SEND_FAIL", TcpEventType::SEND_FAIL)
      .Value("RECV_FAIL", TcpEventType::RECV_FAIL)
      .Value("ON_MESSAGE", TcpEventType::ON_MESSAGE);
}

}  // namespace QuonCore::Api
