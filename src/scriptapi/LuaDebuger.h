#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Util.Debuger (level-filtered logging, time records, profiler
// samples) and the LOGLEVEL enumeration to Lua. Main thread.
void RegisterLuaDebuger(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
