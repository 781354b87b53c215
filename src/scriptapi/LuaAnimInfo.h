#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes Game.Animation.AnimInfo, the authored entries of a model's animation list,
// and the operations of Game.Animation.AnimInfoSet that hand them out. Main thread.
void RegisterLuaAnimInfo(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
