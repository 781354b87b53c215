#include "ScriptApi.h"

#include "lua/LuaEnv.h"

namespace QuonCore::Api {

void RegisterAll(QuonLua::LuaEnv& env) { (void)env; }

}  // namespace QuonCore::Api
