#pragma once

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// Exposes the fetch-on-demand front (ResHelper: ResLoadAsync, DownLoadAsset) and the
// content-list update's idle-download switch and progress
// (QuonCore.Resource.AssetBundleUpdateMgr) to Lua. Main thread.
void RegisterLuaResHelper(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
