#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Api.EngineComApi (the ray cast with defaults and image conversion)
// to Lua. Main thread; after RegisterLuaPhysicsApi, whose Ray and RaycastHit it uses.
void RegisterLuaEngineComApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
