#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Api.ResourceApi and the LoadErrorCode enumeration to Lua; loaded
// objects reach Lua as their bound class (Engine.ObjectTemplate, QuonCore.Api.Texture2D,
// Engine.Sprite, Engine.AnimationClip), any other as Engine.Object. Main thread.
void RegisterLuaResourceApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
