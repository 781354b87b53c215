/*
 * Offers Lua the loads that may first have to fetch a bundle, and the controls of the background
 * download. The two ResHelper functions wrap the script's function in a lambda that cuts the
 * native answer down to strings and a boolean. The updater's functions take no such conversion and
 * are bound directly.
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
  QuonLua::LuaStaticClass(env, "ResHelper", "Loads that fetch a missing bundle first (on a reduced build)")
      .Function("ResLoadAsync",
                [](const std::string& assetPath, std::function<void(std::string, bool, std::string)> callback) {
                  // The script's function is captured by value, because the answer may come after
                  // this call has returned. The load argument is dropped. A missing asset is
                  // reported as path, false, "AssetNotExist".
                  ResHelper::ResLoadAsync(assetPath,
                                          [callback](const std::string& path, const Resource::AssetObject& object,
                                                     Resource::LoadErrorCode error, const Resource::LoadArg&) {
                                            // The callback may be left out, and calling an empty
                                            // std::function would throw.
                                            if (callback)
                                              callback(path, object != nullptr, Resource::LoadErrorCodeName(error));
                                          });
                },
                {"Loads an asset in the background; the asset itself is for the resource API's loads",
                 {{"assetPath"},
                  {"callback",
                   "told whether an object came, and the LoadErrorCode's name (\"AssetNotExist\")",
                   {},
                   {"path", "loaded", "error"}}}})
      .Function("DownLoadAsset",
                [](const std::string& assetPath, std::function<void(std::string, bool)> callback) {
                  // The answer names the bundle and not the asset path that was asked for, so a
                  // script with several requests cannot match them by path.
                  ResHelper::DownLoadAsset(assetPath, [callback](const std::string& bundleName, bool success) {
                    if (callback) callback(bundleName, success);
                  });
                },
                {"Fetches an asset's bundle without loading it (success at once outside a reduced build)",
                 {{"assetPath"}, {"callback", "", {}, {"bundleName", "success"}}}});
  // These functions act on the updater as a whole: they take no bundle name, and progress is one
  // figure from 0 to 1.
  QuonLua::LuaStaticClass(env, "QuonCore.Resource.AssetBundleUpdateMgr",
                          "The content-list updater of a reduced build (bundles fetched while the game runs)")
      .Function("IsValid", &AssetBundleUpdateMgr::IsValid, {"Whether it has its content lists"})
      .Function("GetDownLoadProgress", &AssetBundleUpdateMgr::GetDownLoadProgress,
                {.text = "How much of the missing content is fetched", .returns = "0 to 1"})
      .Function("BeginIdleDownload", &AssetBundleUpdateMgr::BeginIdleDownload,
                {"Starts fetching the missing bundles in the background"})
      .Function("PauseIdleDownload", &AssetBundleUpdateMgr::PauseIdleDownload, {"Pauses the background fetching"});
}

}  // namespace QuonCore::Api
