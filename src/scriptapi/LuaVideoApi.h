#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Api.VideoApi (the launch video) to Lua. Main thread.
void RegisterLuaVideoApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
