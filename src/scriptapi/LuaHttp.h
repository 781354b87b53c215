#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes QuonCore.Network.Http (CreateRequest, Get, Post, Download, Upload). Main thread.
void RegisterLuaHttp(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
