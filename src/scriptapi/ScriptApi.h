#pragma once
#include <string>

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes every framework class the scripts reach to a Lua runtime. Main thread.
void RegisterAll(QuonLua::LuaEnv& env);

// The script API reference in Markdown (docs/api-reference.md): how the framework calls
// the game's scripts, then everything RegisterAll binds, as the bindings declare it.
std::string ApiReference();

}  // namespace QuonCore::Api
