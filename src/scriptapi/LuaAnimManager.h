#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes Game.Animation.AnimManager and Engine.AnimationClip to Lua. Main thread.
void RegisterLuaAnimManager(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
