#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes the UI masks Engine.Mask and Engine.RectMask2D. Main thread.
void RegisterLuaMask(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
