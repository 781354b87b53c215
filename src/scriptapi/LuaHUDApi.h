#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Api.HUDApi, the scripts' front of the single HUDMgr, to Lua. Main
// thread.
void RegisterLuaHUDApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
