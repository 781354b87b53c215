#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes Engine.Scrollbar and Engine.Scrollbar.Direction. Main thread.
void RegisterLuaScrollbar(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
