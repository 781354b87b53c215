#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Network.TcpEventType to Lua. Main thread.
void RegisterLuaTcpEventType(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
