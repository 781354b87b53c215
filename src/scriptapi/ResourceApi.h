/*
 * Declares the static entry points through which scripts load assets and steer bundle updates. A
 * synchronous load hands its outcome back in a result struct. An asynchronous one returns nothing
 * and takes no callback, so the matching setter must have run before the outcome arrives if the
 * script is to hear of it. UnloadUnusedAssets, DownLoadAsset and CheckPatchState instead take a
 * callback with each call.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resource/LoadErrorCode.h"

namespace Engine {
// A forward declaration is enough here because the atlas appears only inside a shared_ptr; code
// that uses its members needs the full type.
class SpriteAtlas;
}

namespace QuonCore::Api {

// Content loading and the content-update controls for the scripts. Each kind of load
// result goes to one stored script callback (set once, replaced by the next setter,
// cleared by passing none); asynchronous loads carry the script's own path back. Main
// thread.
class ResourceApi {
 public:
  using AssetObject = Resource::AssetObject;
  using LuaLoadCallback = std::function<void(const std::string& path, Resource::LoadErrorCode error, AssetObject obj)>;
  using LuaLoadAllCallback = std::function<void(const std::string& bundle, Resource::LoadErrorCode error,
                                                const std::optional<std::vector<std::string>>& names,
                                                const std::optional<std::vector<AssetObject>>& objs)>;
  using LuaLoadAtlasCallback =
      std::function<void(const std::string& name, const std::shared_ptr<Engine::SpriteAtlas>& atlas)>;
  using BundlePreparedCallback = std::function<void(const std::string& bundlePath, bool ok)>;

  struct LoadResult {
    // The default reads as success, so code that fills this struct must set the code on failure
    // and not rely on an empty object to show it.
    Resource::LoadErrorCode errorCode = Resource::LoadErrorCode::None;
    AssetObject obj;
  };
  struct LoadAllResult {
    Resource::LoadErrorCode errorCode = Resource::LoadErrorCode::None;
    // Each list is optional, so "no list" and "a list with no entries" are different answers and
    // callers must test before reading.
    std::optional<std::vector<std::string>> assetNames;
    std::optional<std::vector<AssetObject>> assetObjs;
  };

  static LoadResult Load(const std::string& path);
  static LoadAllResult LoadAll(const std::string& bundleName);
  static void SetLoadCallback(LuaLoadCallback action);
  static void LoadAsync(const std::string& path);
  static void SetLoadAllCallback(LuaLoadAllCallback action);
  static void LoadAllAsync(const std::string& bundleName);
  static void SetLoadAtlasCallback(LuaLoadAtlasCallback action);
  // The atlas callback has no error code, unlike the other two load callbacks, so the pointer is
  // the only sign of the outcome it can give.
  static void LoadAtlasAsync(const std::string& name);
  static std::optional<std::string> GetAssetBundlePath(const std::string& assetPath);
  static std::vector<std::string> GetDependAssetBundlePath(const std::string& bundleName);
  // The argument is ignored: calling this changes nothing, and IsUseAssetBundle does not depend on
  // it.
  static void UseAssetBundle(bool) {}
  static bool IsUseAssetBundle();
  static void UnloadUnusedAssets(std::function<void()> action);
  static void UnloadAssetBundles();
  static void SetConcurrentCount(int32_t value);
  static void DownLoadAsset(const std::string& assetPath, std::function<void(std::string, bool)> callback);
  static void CheckPatchState(std::function<void(bool)> checkDoneAction);
  static bool IsAssetBundleUpdaterValid();
  static bool IsAssetBundlePrepared(const std::string& bundelPath);
  static void SetAssetBundlePreparedCB(BundlePreparedCallback prepareCB);
  // Takes no callback of its own; the stored one from SetAssetBundlePreparedCB has the path and
  // success flag for this kind of request.
  static void PrepareAssetBundle(const std::string& bundlePath, int32_t priority);
  static void SetUpdaterMaxConcurrent(int32_t cntActive, int32_t cntBG, int32_t cnthttp);
  static void BeginAssetUpdaterIdleDownload();
  static void PauseAssetUpdaterIdleDownload();
  static float GetDownLoadProgress();
  static void OpenDebug(bool debug);

  // Whether each stored callback is set (for the quit-time release and its checks).
  static bool hasLoadCallback();
  static bool hasLoadAllCallback();
  static bool hasLoadAtlasCallback();

 private:
  // The object comes before the error here, while LuaLoadCallback wants the error first, so
  // arguments must be reordered when passing them on. LoadAllAsyncCallback differs from its script
  // callback in the same way.
  static void LoadAsyncCallback(const std::string& assetPath, const AssetObject& obj, Resource::LoadErrorCode error,
                                const Resource::LoadArg& arg);
  static void LoadAllAsyncCallback(const std::string& bundle, const Resource::AssetNames& assetNames,
                                   const Resource::AssetObjects& assetObjs, Resource::LoadErrorCode error,
                                   const Resource::LoadArg& arg);
  static void OnUpdateABPreparedFinshed(const std::string& bundlePath, bool ret);
};

}  // namespace QuonCore::Api
