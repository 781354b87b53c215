#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BundleInfo.h"
#include "LoadErrorCode.h"
#include "core/GameLaunchResult.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/FrameTask.h"

namespace QuonCore::Resource {

// Owns every open bundle: reads the bundle table from the info bundle, opens bundles
// (update tree first, then build tree) with their dependencies first, counts holds so
// an unneeded bundle is closed after the expiry time, and runs the queue of
// asynchronous load operations with a concurrency window. Bundles are addressed by
// table index throughout, so the frame step costs the same whatever the table size.
// Main thread only; the asynchronous steps are frame tasks started with
// CoroutineMgr::StartInternal.
//
// Holds: an operation holds its bundle and each dependency while it runs and gives
// every hold back when it ends, whatever the outcome; an open bundle holds each of its
// dependencies until it is closed. So once a bundle expires, the dependencies that
// only it needed expire too.
class AssetBundleMgr {
 public:
  static inline const std::string RES_PATH = "assets/resources/";

  // Frame task: (re)reads the bundle table; InfoBundleNotExist through `callback` when
  // the info bundle does not open. A table asset missing from it reports nothing and
  // leaves the manager uninitialised. Called while initialised, it releases first.
  static Engine::FrameTask Init(LaunchCallback callback);
  // Uninitialises, closes every bundle (taken assets stay), recycles the queue
  // (pending single-asset requests get Cancel, whole-bundle ones nothing), zeroes the
  // table, the name map and the frame counters. Running frame tasks end silently.
  static void Release();
  // The frame step: scheduling every `interval` frames, the expiry sweep every 30.
  static void Update();

  // Queue requests. Not initialised: NotInit; an empty name or a bundle not in the
  // table: ArgumentError. Errors are answered inside the call (LoadAllAsync with an
  // empty bundle name); every other answer comes in a later frame.
  static void LoadAsync(const std::string& assetPath, const std::string& bundleName, const std::string& assetName,
                        LoadCallback callback, LoadArg arg = {});
  static void LoadAllAsync(const std::string& bundleName, LoadArrayCallback callback, LoadArg arg = {});
  // Answers Cancel to the queued requests for that asset whose bundle is not open yet.
  static void CancelLoadAsync(const std::string& bundleName, const std::string& assetName);

  // Synchronous loads; `errorCode` is written only on failure.
  static AssetObject Load(const std::string& bundleName, const std::string& assetName, LoadErrorCode& errorCode);
  static void LoadAll(const std::string& bundleName, AssetNames& assetNames, AssetObjects& assetObjs,
                      LoadErrorCode& errorCode);

  // Appends the names of the bundle's dependencies not already in `list`.
  static void GetDependencies(const std::string& bundleName, std::vector<std::string>* list);
  // The bundle's names below RES_PATH ending in ".prefab", ".wav", ".mp3" or
  // ".overridecontroller", in stored order; none when no name qualifies.
  static AssetNames GetAllAssetNames(const std::shared_ptr<Engine::AssetBundle>& bundle);
  // ASSET_UPDATE_FOLDER + name when that file exists, else ASSET_BUILD_FOLDER + name.
  static std::string GetBundlePath(const std::string& bundleName);

  static void SetExpiredTime(int32_t value);      // stored as at least 5 (seconds)
  static void SetLoadInterval(int32_t value);     // at least 1 (frames)
  static void SetConcurrentCount(int32_t value);  // at least 1
  // For a name in the table: keep it from expiring / close it now.
  static void SetPersistFlag(const std::string& bundleName, bool flag);
  static void ClearBundle(const std::string& bundleName, bool unloadAllLoaded);
  // Closes every open bundle without holds and not persistent, whatever its age.
  static void UnloadAssetBundles();
  // Frame task: UnloadAssetBundles, then the engine's unload of unused assets; then
  // `callback`.
  static Engine::FrameTask UnloadUnusedAssets(std::function<void()> callback);

  // State, for the layers above and for tests.
  static bool isInited();
  static int32_t expiredTime();
  static int32_t interval();
  static int32_t concurrentCount();
  static int32_t curFrame();
  static const std::vector<AssetBundleRef>& bundleRefArray();
  // Table index of a name, or -1.
  static int32_t GetBundleIndex(const std::string& bundleName);
  // The open bundle in that slot, or none.
  static std::shared_ptr<Engine::AssetBundle> GetOpenBundle(const std::string& bundleName);
  static int32_t OpenBundleCount();
  static size_t OperationCount();
};

}  // namespace QuonCore::Resource
