/*
 * Gives scripts one static entry to asset loading, bundle updates and patch checks, mostly by
 * forwarding to the resource and update classes. The script callbacks sit in one shared record
 * reached through S(), with one slot for each kind, so a setter replaces the callback for requests
 * already under way too. Asynchronous loads send the requested name along as the load argument,
 * and the static callbacks look up the slot when the answer arrives. Atlas loads differ: their
 * callback must be set before the request.
 */
#include "ResourceApi.h"

#include <any>

#include "core/CoroutineMgr.h"
#include "resource/AssetBundleMgr.h"
#include "resource/ResHelper.h"
#include "resource/ResourceMgr.h"
#include "update/AssetBundleDownloader.h"
#include "update/AssetBundleUpdateMgr.h"
#include "update/UpdateMgr.h"

namespace QuonCore::Api {
namespace {

using Resource::AssetBundleMgr;
using Resource::AssetBundleUpdateMgr;
using Resource::LoadErrorCode;
using Resource::ResourceMgr;

struct Callbacks {
  ResourceApi::LuaLoadCallback luaLoadCallback;
  ResourceApi::LuaLoadAllCallback luaLoadAllCallback;
  ResourceApi::LuaLoadAtlasCallback luaLoadAtlasCallback;
  ResourceApi::BundlePreparedCallback abPrepareCB;
};

// The record is a function-local static, built on first use, so it does not depend on the order in
// which other static objects are initialised.
Callbacks& S() {
  static Callbacks callbacks;
  return callbacks;
}

}  // namespace

ResourceApi::LoadResult ResourceApi::Load(const std::string& path) {
  LoadResult r;
  r.obj = ResourceMgr::Load(path, r.errorCode);
  return r;
}

ResourceApi::LoadAllResult ResourceApi::LoadAll(const std::string& bundleName) {
  LoadAllResult r;
  // Without asset bundles there is nothing to list, so the answer is BundleNotExist and
  // ResourceMgr is not asked to load.
  if (!ResourceMgr::useAssetBundle()) {
    r.errorCode = LoadErrorCode::BundleNotExist;
    return r;
  }
  Resource::AssetNames names;
  Resource::AssetObjects objs;
  ResourceMgr::LoadAll(bundleName, names, objs, r.errorCode);
  // Either list may come back null; its field in the result then stays empty, and errorCode
  // carries the outcome.
  if (names) r.assetNames = *names;
  if (objs) r.assetObjs = *objs;
  return r;
}

void ResourceApi::SetLoadCallback(LuaLoadCallback action) { S().luaLoadCallback = std::move(action); }
void ResourceApi::SetLoadAllCallback(LuaLoadAllCallback action) { S().luaLoadAllCallback = std::move(action); }
void ResourceApi::SetLoadAtlasCallback(LuaLoadAtlasCallback action) { S().luaLoadAtlasCallback = std::move(action); }
void ResourceApi::SetAssetBundlePreparedCB(BundlePreparedCallback prepareCB) { S().abPrepareCB = std::move(prepareCB); }
bool ResourceApi::hasLoadCallback() { return static_cast<bool>(S().luaLoadCallback); }
bool ResourceApi::hasLoadAllCallback() { return static_cast<bool>(S().luaLoadAllCallback); }
bool ResourceApi::hasLoadAtlasCallback() { return static_cast<bool>(S().luaLoadAtlasCallback); }

// The path travels as the load's argument, so each answer names the path its own request gave.
void ResourceApi::LoadAsync(const std::string& path) { ResHelper::ResLoadAsync(path, &LoadAsyncCallback, path); }

void ResourceApi::LoadAsyncCallback(const std::string&, const AssetObject& obj, LoadErrorCode error,
                                    const Resource::LoadArg& arg) {
  // Copied first: the script may replace the callback from inside it.
  const auto callback = S().luaLoadCallback;
  if (!callback) return;
  // The pointer form of any_cast gives null instead of throwing when the argument holds another
  // type, and the script then receives an empty path.
  const auto* path = std::any_cast<std::string>(&arg);
  callback(path ? *path : std::string(), error, obj);
}

// As with LoadAsync, the name asked for travels as the argument: a refused request is
// answered with an empty bundle name below, and the script could not tell which one failed.
void ResourceApi::LoadAllAsync(const std::string& bundleName) {
  ResourceMgr::LoadAllAsync(bundleName, &LoadAllAsyncCallback, bundleName);
}

void ResourceApi::LoadAllAsyncCallback(const std::string& bundle, const Resource::AssetNames& assetNames,
                                       const Resource::AssetObjects& assetObjs, LoadErrorCode error,
                                       const Resource::LoadArg& arg) {
  // Copied for the same reason as in LoadAsyncCallback.
  const auto callback = S().luaLoadAllCallback;
  if (!callback) return;
  const auto* asked = std::any_cast<std::string>(&arg);
  // A null list is passed on as nullopt, which keeps it distinct from a list that is present but
  // empty.
  std::optional<std::vector<std::string>> names;
  std::optional<std::vector<AssetObject>> objs;
  if (assetNames) names = *assetNames;
  if (assetObjs) objs = *assetObjs;
  callback(asked ? *asked : bundle, error, names, objs);
}

void ResourceApi::LoadAtlasAsync(const std::string& name) {
  // The callback is read here, at request time, and not when the answer comes. With none set, the
  // request is dropped without loading anything.
  if (name.empty() || !S().luaLoadAtlasCallback) return;
  ResHelper::LoadAtlas(name, S().luaLoadAtlasCallback);
}

std::optional<std::string> ResourceApi::GetAssetBundlePath(const std::string& assetPath) {
  std::string bundleName, assetName;
  // The parser fills both parts, but only the bundle name is returned; a path it cannot parse
  // gives nullopt.
  if (!ResourceMgr::ParseAssetPath(assetPath, bundleName, assetName)) return std::nullopt;
  return bundleName;
}

std::vector<std::string> ResourceApi::GetDependAssetBundlePath(const std::string& bundleName) {
  std::vector<std::string> list;
  AssetBundleMgr::GetDependencies(bundleName, &list);
  return list;
}

bool ResourceApi::IsUseAssetBundle() { return ResourceMgr::useAssetBundle(); }
void ResourceApi::UnloadUnusedAssets(std::function<void()> action) {
  // The unload runs as a coroutine under CoroutineMgr, and action is moved into it.
  CoroutineMgr::Start(AssetBundleMgr::UnloadUnusedAssets(std::move(action)));
}
void ResourceApi::UnloadAssetBundles() { AssetBundleMgr::UnloadAssetBundles(); }
void ResourceApi::SetConcurrentCount(int32_t value) { AssetBundleMgr::SetConcurrentCount(value); }
void ResourceApi::DownLoadAsset(const std::string& assetPath, std::function<void(std::string, bool)> callback) {
  // The wrapper tests callback before use, because calling an empty std::function throws.
  ResHelper::DownLoadAsset(assetPath, [callback = std::move(callback)](const std::string& bundle, bool ok) {
    if (callback) callback(bundle, ok);
  });
}
void ResourceApi::CheckPatchState(std::function<void(bool)> checkDoneAction) {
  UpdateMgr::CheckPatchState(std::move(checkDoneAction));
}
bool ResourceApi::IsAssetBundleUpdaterValid() { return AssetBundleUpdateMgr::IsValid(); }
bool ResourceApi::IsAssetBundlePrepared(const std::string& bundelPath) {
  return AssetBundleUpdateMgr::IsAssetBundlePrepared(bundelPath);
}
void ResourceApi::PrepareAssetBundle(const std::string& bundlePath, int32_t priority) {
  // The static function is passed, not the script's callback, so a callback set while the bundle
  // is being prepared is the one that gets the result.
  AssetBundleUpdateMgr::PrepareAssetBundle(bundlePath, &OnUpdateABPreparedFinshed, priority);
}
void ResourceApi::OnUpdateABPreparedFinshed(const std::string& bundlePath, bool ret) {
  // Copied so that the script can replace the callback while it is running.
  const auto callback = S().abPrepareCB;
  if (callback) callback(bundlePath, ret);
}
void ResourceApi::SetUpdaterMaxConcurrent(int32_t cntActive, int32_t cntBG, int32_t cnthttp) {
  AssetBundleUpdateMgr::SetMaxConcurrent(cntActive, cntBG, cnthttp);
}
void ResourceApi::BeginAssetUpdaterIdleDownload() { AssetBundleUpdateMgr::BeginIdleDownload(); }
void ResourceApi::PauseAssetUpdaterIdleDownload() { AssetBundleUpdateMgr::PauseIdleDownload(); }
float ResourceApi::GetDownLoadProgress() { return AssetBundleUpdateMgr::GetDownLoadProgress(); }
// Each of the three classes keeps its own debug flag, so one switch sets them together.
void ResourceApi::OpenDebug(bool debug) {
  AssetBundleUpdateMgr::set_isDebug(debug);
  ResHelper::set_isDebug(debug);
  Resource::AssetBundleDownloader::set_isDebug(debug);
}

}  // namespace QuonCore::Api
