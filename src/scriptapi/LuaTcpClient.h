#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Network.TcpClient to Lua. Main thread.
void RegisterLuaTcpClient(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
