#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes Engine.WebRequest, the request object that QuonCore.Network.Http sends: the
// scripts set its headers and time-out before handing it over. Main thread.
void RegisterLuaWebRequest(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
