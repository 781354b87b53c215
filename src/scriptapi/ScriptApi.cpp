#include "ScriptApi.h"

#include "LuaServerAddress.h"
#include "LuaSysApi.h"
#include "LuaTcpClient.h"
#include "LuaTcpEventType.h"
#include "LuaUdpClientWrapper.h"
#include "lua/LuaEnv.h"

namespace QuonCore::Api {

void RegisterAll(QuonLua::LuaEnv& env) {
  RegisterLuaTcpEventType(env);
  RegisterLuaServerAddress(env);
  RegisterLuaTcpClient(env);
  RegisterLuaUdpClientWrapper(env);
  RegisterLuaSysApi(env);
  RegisterLuaNativeInput(env);
  RegisterLuaSdkApis(env);
}

}  // namespace QuonCore::Api
