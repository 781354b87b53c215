/*
 * Binds on-demand asset loading and the idle-download controls to Lua. The two ResHelper entries
 * wrap the script's callback to reduce native results to strings and booleans, while the
 * AssetBundleUpdateMgr entries are bound directly.
 */
#include "LuaResHelper.h"

#include <functional>
#include <string>

#include "lua/LuaBind.h"
#include "resource/ResHelper.h"
#include "update/AssetBundleUpdateMgr.h"

namespace QuonCore::Api {

void RegisterLuaResHelper(QuonLua::LuaEnv& env) {
  using Resource::AssetBundleUpdateMgr;
  // The script learns whether an object came and the LoadErrorCode's name; the object
  // itself reaches scripts through the resource API's own loads.
  QuonLua::LuaStaticClass(env, "ResHelper")
      .Function("ResLoadAsync",
                [](const std::string& assetPath, std::function<void(std::string, bool, std::string)> callback) {
                  // The callback is copied into the closure, so it lives until the load reports
                  // back. It is tested only then: a script may pass nil and the load is still
                  // requested. The object itself is reduced to a boolean, and the LoadArg is
                  // dropped.
                  ResHelper::ResLoadAsync(assetPath,
                                          [callback](const std::string& path, const Resource::AssetObject& object,
                                                     Resource::LoadErrorCode error, const Resource::LoadArg&) {
                                            if (callback)
                                              callback(path, object != nullptr, Resource::LoadErrorCodeName(error));
                                          });
                })
      .Function("DownLoadAsset", [](const std::string& assetPath, std::function<void(std::string, bool)> callback) {
        // The name reported to the script is the bundle's, so a script waiting for several assets
        // cannot assume that it equals the path it asked for.
        ResHelper::DownLoadAsset(assetPath, [callback](const std::string& bundleName, bool success) {
          if (callback) callback(bundleName, success);
        });
      });
  QuonLua::LuaStaticClass(env, "QuonCore.Resource.AssetBundleUpdateMgr")
      .Function("IsValid", &AssetBundleUpdateMgr::IsValid)
      .Function("GetDownLoadProgress", &AssetBundleUpdateMgr::GetDownLoadProgress)
      .Function("BeginIdleDownload", &AssetBundleUpdateMgr::BeginIdleDownload)
      .Function("PauseIdleDownload", &AssetBundleUpdateMgr::PauseIdleDownload);
}

}  // namespace QuonCore::Api
