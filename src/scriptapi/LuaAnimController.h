#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes Game.Animation.AnimController and Game.Animation.AnimInfoSet to Lua. Main thread.
void RegisterLuaAnimController(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
