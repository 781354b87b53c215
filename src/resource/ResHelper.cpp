/*
 * Parks asset and atlas requests while an updater fetches their bundle, then hands them on to
 * ResourceMgr or AtlasMgr. ResLoadAsync and LoadAtlas find the bundle through the catalog, store
 * the request under the bundle name in the shared State and start a fetch for the first one; the
 * matching OnPrepareBundle handler takes that list out and replays it. Asset and atlas requests
 * sit in separate maps, so a bundle wanted by both is asked for once by each. Parking needs a
 * prior Init and a loaded catalog; without them requests go straight through.
 */
#include "ResHelper.h"

#include <unordered_map>
#include <vector>

#include "ResourceMgr.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "storage/IOUtils.h"

namespace {

using QuonCore::Resource::AtlasMgr;
using QuonCore::Resource::LoadArg;
using QuonCore::Resource::LoadCallback;
using QuonCore::Resource::ResourceMgr;

struct ResLoadOperation {
  std::string bundlePath, assetPath;
  LoadCallback loadcall;
  LoadArg arg;
};
struct AtlasLoadOperation {
  std::string assetPath, bundlePath;
  ResHelper::AtlasCallback loadcall;
};

struct State {
  bool bInited = false;
  bool isDebug = false;
  std::shared_ptr<IContentListUpdater> updater;
  std::unordered_map<std::string, std::vector<ResLoadOperation>> dictResLoad;
  std::unordered_map<std::string, std::vector<AtlasLoadOperation>> dictAtlasLoad;
};

State& S() {
  static State s;
  return s;
}

// Looks for the marker on disk at each call; nothing is cached. With no package path the test is
// skipped, as it would otherwise look for "/mini" at the file-system root.
bool IsMini() {
  const std::string& package = Engine::Application::packageContentPath();
  return !package.empty() && QuonCore::Util::IOUtils::Exists(package + "/mini");
}

// The updater when fetch-on-demand applies, else none.
IContentListUpdater* ActiveUpdater() {
  IContentListUpdater* u = S().updater.get();
  // The null test comes first, so without an updater the disk is not touched. The pointer is
  // borrowed from State and must not be kept beyond the call.
  return u && IsMini() && u->IsValid() ? u : nullptr;
}

std::string GameTime() { return std::to_string(Engine::Time::time()); }

void OnPrepareBundleResDone(const std::string& bundlePath, bool bRet) {
  if (S().isDebug) {
    Engine::Log::Warning("[reshelper]OnPrepareBundleResDone:" + bundlePath + ":" + (bRet ? "True" : "False") +
                         ",time:" + GameTime());
  }
  auto it = S().dictResLoad.find(bundlePath);
  // No entry means Release dropped the requests while the fetch was running, so the answer is
  // ignored.
  if (it == S().dictResLoad.end()) return;
  // The list leaves the map before the replay: LoadAsync can answer at once, and a callback that
  // parks a new request would change the map and could invalidate the iterator.
  auto list = std::move(it->second);
  S().dictResLoad.erase(it);
  // Whatever bRet says: a failed fetch surfaces as the bundle manager's load error.
  for (auto& op : list) ResourceMgr::LoadAsync(op.assetPath, std::move(op.loadcall), std::move(op.arg));
}

void OnPrepareBundleAtlasDone(const std::string& bundlePath, bool bRet) {
  if (S().isDebug) {
    Engine::Log::Warning("[reshelper][OnPrepareBundleAtlasDone]" + bundlePath + ":" + (bRet ? "True" : "False") +
                         ",time:" + GameTime());
  }
  auto it = S().dictAtlasLoad.find(bundlePath);
  if (it == S().dictAtlasLoad.end()) return;
  // Taken out first for the same reason as in OnPrepareBundleResDone: a callback may park again
  // under this very bundle name.
  auto list = std::move(it->second);
  S().dictAtlasLoad.erase(it);
  for (auto& op : list) AtlasMgr::LoadAtlas(op.assetPath, std::move(op.loadcall));
}

}  // namespace

void ResHelper::Init() {
  State& s = S();
  if (s.bInited) return;
  s.dictResLoad.reserve(5);
  s.dictAtlasLoad.reserve(5);
  s.bInited = true;
}

// Parked requests are dropped without calling their callbacks. The updater and the debug flag
// stay, so a later Init resumes with the same updater.
void ResHelper::Release() {
  State& s = S();
  s.dictResLoad.clear();
  s.dictAtlasLoad.clear();
  s.bInited = false;
}

bool ResHelper::isInited() { return S().bInited; }
bool ResHelper::isDebug() { return S().isDebug; }
void ResHelper::set_isDebug(bool value) { S().isDebug = value; }
void ResHelper::SetContentListUpdater(std::shared_ptr<IContentListUpdater> updater) {
  S().updater = std::move(updater);
}

void ResHelper::ResLoadAsync(const std::string& assetPath, LoadCallback loadCall, LoadArg arg) {
  if (IContentListUpdater* u = ActiveUpdater(); u && S().bInited) {
    std::string bundleName, assetName;
    if (!ResourceMgr::ParseAssetPath(assetPath, bundleName, assetName)) {
      // An unknown path is logged and then falls through to the direct load below, so the callback
      // is not lost here.
      Engine::Log::Warning("[ResHelper]Can not find Asset Path:" + assetPath);
    } else if (!u->IsAssetBundlePrepared(bundleName)) {
      auto& parked = S().dictResLoad[bundleName];
      // Read before the push, since the list is never empty afterwards. With three requests for
      // one bundle, the first sees an empty list and starts the fetch; the other two only append.
      const bool first = parked.empty();
      parked.push_back({bundleName, assetPath, std::move(loadCall), std::move(arg)});
      // Must follow the push: an updater that answers inside this call finds the request already
      // parked. The handler then erases the list, so `parked` must not be used after this line.
      if (first) u->PrepareAssetBundle(bundleName, &OnPrepareBundleResDone, 1);
      return;
    }
  }
  ResourceMgr::LoadAsync(assetPath, std::move(loadCall), std::move(arg));
}

void ResHelper::LoadAtlas(const std::string& assetPath, AtlasCallback callback) {
  if (IContentListUpdater* u = ActiveUpdater(); u && S().bInited) {
    std::string bundleName, assetName;
    // A tag (an atlas's name) is found in the catalog by its atlas's path, so that its
    // bundle is fetched on demand as well.
    if (!ResourceMgr::ParseAssetPath(AtlasMgr::PathOf(assetPath).value_or(assetPath), bundleName, assetName)) {
      Engine::Log::Warning("[reshelper]Can not find Asset Path:" + assetPath);
    } else if (!u->IsAssetBundlePrepared(bundleName)) {
      auto& parked = S().dictAtlasLoad[bundleName];
      const bool first = parked.empty();
      parked.push_back({assetPath, bundleName, std::move(callback)});
      if (first) {
        if (S().isDebug) Engine::Log::Warning("[reshelper]PrepareAssetBundle:" + bundleName + ",time:" + GameTime());
        u->PrepareAssetBundle(bundleName, &OnPrepareBundleAtlasDone, 1);
      }
      return;
    }
  }
  AtlasMgr::LoadAtlas(assetPath, std::move(callback));
}

void ResHelper::DownLoadAsset(const std::string& assetPath, DownloadCallback callback) {
  IContentListUpdater* u = ActiveUpdater();
  if (!u) {
    // Nothing needs fetching on this path, hence success with an empty name.
    if (callback) callback("", true);
    return;
  }
  std::string bundleName, assetName;
  if (!ResourceMgr::ParseAssetPath(assetPath, bundleName, assetName)) {
    Engine::Log::Warning("[ResHelper]Can not find Asset Path:" + assetPath);
    if (callback) callback("", false);
    return;
  }
  if (u->IsAssetBundlePrepared(bundleName)) {
    if (callback) callback(bundleName, true);
    return;
  }
  // The callback goes to the updater itself and is not parked, so Release does not drop it.
  // Priority 10 places this behind the loads above, which ask with 1.
  u->PrepareAssetBundle(bundleName, std::move(callback), 10);
}
