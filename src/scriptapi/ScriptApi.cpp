#include "ScriptApi.h"

#include "LuaServerAddress.h"
#include "LuaTcpClient.h"
#include "LuaTcpEventType.h"
#include "LuaUdpClientWrapper.h"
#include "LuaUI.h"
#include "lua/LuaEnv.h"

namespace QuonCore::Api {

void RegisterAll(QuonLua::LuaEnv& env) {
  RegisterLuaTcpEventType(env);
  RegisterLuaServerAddress(env);
  RegisterLuaTcpClient(env);
  RegisterLuaUdpClientWrapper(env);
  RegisterLuaUI(env);
  RegisterLuaPresentation(env);
}

}  // namespace QuonCore::Api
