#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// QuonCore.Api.SysApi with its file handles and records; QuonCore.Native.Input's edit
// dialog and style; the SDK facades.
void RegisterLuaSysApi(QuonLua::LuaEnv& env);
void RegisterLuaNativeInput(QuonLua::LuaEnv& env);
void RegisterLuaSdkApis(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
