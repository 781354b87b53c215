#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes Game.Utils.EventLogMgr (Inst, EmitEvent) to Lua. Main thread.
void RegisterLuaEventLogMgr(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
