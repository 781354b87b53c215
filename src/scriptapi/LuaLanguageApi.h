#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Api.LanguageApi to Lua. Main thread.
void RegisterLuaLanguageApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
