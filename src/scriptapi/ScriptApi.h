#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes every framework class the scripts reach to a Lua runtime. Main thread.
void RegisterAll(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
