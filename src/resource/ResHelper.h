#pragma once
#include <functional>
#include <memory>
#include <string>

#include "AtlasMgr.h"
#include "LoadErrorCode.h"

// What the fetch-on-demand front needs of the content-list updater of reduced builds.
// The updater installs itself; without one every request takes the direct path.
class IContentListUpdater {
 public:
  using PrepareCallback = std::function<void(const std::string& bundleName, bool success)>;
  virtual ~IContentListUpdater() = default;
  virtual bool IsValid() = 0;
  virtual bool IsAssetBundlePrepared(const std::string& bundleName) = 0;
  // Lower priorities are served first; the callback comes once the fetch ends.
  virtual void PrepareAssetBundle(const std::string& bundleName, PrepareCallback callback, int32_t priority) = 0;
};

// Script loads with fetch-on-demand: on a reduced build with a valid content-list
// updater, a request whose bundle is not present yet waits until the updater has
// fetched it (one fetch per bundle, requests passed on in arrival order); otherwise it
// goes straight to ResourceMgr / AtlasMgr. Main thread only.
class ResHelper {
 public:
  using AtlasCallback = QuonCore::Resource::AtlasMgr::AtlasCallback;
  using DownloadCallback = IContentListUpdater::PrepareCallback;

  static void Init();
  static void Release();
  static bool isInited();
  static bool isDebug();
  static void set_isDebug(bool value);
  // None uninstalls. The updater must outlive its installation.
  static void SetContentListUpdater(std::shared_ptr<IContentListUpdater> updater);

  static void ResLoadAsync(const std::string& assetPath, QuonCore::Resource::LoadCallback loadCall,
                           QuonCore::Resource::LoadArg arg = {});
  static void LoadAtlas(const std::string& assetPath, AtlasCallback callback);
  // Makes the asset's bundle present without loading it; callback(bundleName, success),
  // with an empty name outside the fetch-on-demand case.
  static void DownLoadAsset(const std::string& assetPath, DownloadCallback callback);
};
