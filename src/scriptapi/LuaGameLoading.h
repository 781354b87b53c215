#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes the loading-screen facade GameLoading; scripts may install an executor of
// their own (a table of methods). Main thread.
void RegisterLuaGameLoading(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
