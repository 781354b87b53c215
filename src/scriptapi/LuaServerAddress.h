#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Network.ServerAddress to Lua. Main thread.
void RegisterLuaServerAddress(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
