#include "AssetBundleMgr.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "LoadBundleOperation.h"
#include "ResourceAssetTypes.h"
#include "ResourceDefine.h"
#include "core/CoroutineMgr.h"
#include "engine/assets/Asset.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "storage/IOUtils.h"

namespace QuonCore::Resource {

namespace {

using Engine::AssetBundle;
using BundlePtr = std::shared_ptr<AssetBundle>;
using OperPtr = std::shared_ptr<LoadBundleOperation>;

// Number of Update calls between two sweeps for expired bundles.
constexpr int32_t kCleanFrames = 30;
constexpr int32_t kFrameWrap = 10000000;

// bundleRefArray, bundleArray, openPos and deps are parallel: LoadBundleInfo gives them one
// length, and a table index that passes InRange is valid in each of them.
struct State {
  std::vector<AssetBundleRef> bundleRefArray;
  std::vector<BundlePtr> bundleArray;
  std::unordered_map<std::string, int32_t> bundleIndexDict;
  std::vector<OperPtr> bundleOperList;
  // Occupied slots and each slot's place in that list (-1 when empty): the sweep
  // visits open bundles only.
  std::vector<int32_t> openList;
  std::vector<int32_t> openPos;
  // Each entry's dependencies as indices of the entries used for their names (a
  // repeated name's first entry), without repeats, itself or indices outside the table.
  std::vector<std::vector<int32_t>> deps;
  // Seconds since a bundle was opened, as CacheBundle stamps lastLoadTime; taking another asset
  // from an open bundle through Load does not restart the count.
  int32_t expiredTime = 30;
  int32_t interval = 1;
  int32_t concurrentCount = 10;
  int32_t curFrame = 0;
  int32_t lastLoadFrame = 0;
  int32_t lastCleanFrame = 0;
  bool isInited = false;
  // Bumped by Release: a frame task that sees another value belongs to an old table.
  uint64_t generation = 0;
};

State& S() {
  static State s;
  return s;
}

bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < S().bundleRefArray.size(); }

// InRange is tested first, so -1 or an index outside the table gives false instead of reading past
// the array.
bool Occupied(int32_t index) { return InRange(index) && S().bundleArray[static_cast<size_t>(index)] != nullptr; }

float Now() { return static_cast<float>(Engine::Time::realtimeSinceStartup()); }

// Package files too: the build tree may live inside the application package.
std::optional<std::vector<uint8_t>> ReadBundleFile(const std::string& path) {
  return Util::IOUtils::GetBinaryAsset(path);
}

// Takes charge of an opened bundle: it ends up either in its slot or closed, so the caller has
// nothing to clean up. Filling a slot must also update openList and openPos, which ReleaseBundle
// relies on.
void CacheBundle(int32_t index, const BundlePtr& bundle) {
  if (!bundle) return;
  State& s = S();
  if (!s.isInited || !InRange(index)) {
    bundle->Close(false);
    return;
  }
  const size_t i = static_cast<size_t>(index);
  if (s.bundleArray[i]) {
    // The slot keeps its bundle; a second handle on the same file is not kept open.
    if (s.bundleArray[i] != bundle) bundle->Close(false);
    return;
  }
  s.bundleArray[i] = bundle;
  s.openPos[i] = static_cast<int32_t>(s.openList.size());
  s.openList.push_back(index);
  s.bundleRefArray[i].lastLoadTime = Now();
  // An open bundle holds each of its dependencies, whether or not they are open themselves. This
  // keeps them out of the sweep until ReleaseBundle gives the holds back.
  for (int32_t d : s.deps[i]) ++s.bundleRefArray[static_cast<size_t>(d)].dependCount;
}

// Undoes CacheBundle: empties the slot, takes the index off the open list and returns the holds on
// the dependencies. It checks neither dependCount nor persistFlag; callers that care must test
// them first.
void ReleaseBundle(int32_t index, bool unloadAll) {
  if (!Occupied(index)) return;
  State& s = S();
  const size_t i = static_cast<size_t>(index);
  // The local pointer keeps the bundle alive until Close at the end, by which time the tables are
  // already consistent.
  BundlePtr bundle = std::move(s.bundleArray[i]);
  s.bundleArray[i] = nullptr;
  // Swap-remove from the open list.
  const int32_t at = s.openPos[i];
  // The last index fills the gap, so removal needs no shifting. Closing 7 in [4, 7, 9] finds it at
  // place 1, moves 9 there and leaves [4, 9] with openPos[9] = 1.
  const int32_t last = s.openList.back();
  s.openList[static_cast<size_t>(at)] = last;
  s.openPos[static_cast<size_t>(last)] = at;
  s.openList.pop_back();
  // Has to follow the swap: when the closed bundle is itself the last in the list, the swap has
  // just written its old place back into openPos.
  s.openPos[i] = -1;
  s.bundleRefArray[i].lastLoadTime = 0;
  for (int32_t d : s.deps[i]) {
    if (s.bundleRefArray[static_cast<size_t>(d)].dependCount > 0)
      --s.bundleRefArray[static_cast<size_t>(d)].dependCount;
  }
  bundle->Close(unloadAll);
}

// Gives back a hold taken by StartLoading. The count stops at zero, and nothing is closed here; a
// bundle without holds waits for a sweep or an unload.
void DropHold(int32_t index) {
  if (!InRange(index)) return;
  int32_t& count = S().bundleRefArray[static_cast<size_t>(index)].dependCount;
  if (count > 0) --count;
}

// The entry a table index stands for: the first entry of its name.
int32_t Resolve(int32_t d) {
  // An index outside the table is returned unchanged, so callers still have to check the result.
  if (!InRange(d)) return d;
  auto it = S().bundleIndexDict.find(S().bundleRefArray[static_cast<size_t>(d)].bundleName);
  return it == S().bundleIndexDict.end() ? d : it->second;
}

// For entry 2 of a 10-entry table, a dependArray of [5, 5, 2, 99] gives [5]. Repeats are dropped
// so that one open bundle counts as one hold, and the entry itself is dropped because a hold on
// itself would keep it from ever expiring.
std::vector<int32_t> DependencyIndices(int32_t index) {
  std::vector<int32_t> out;
  for (int32_t d : S().bundleRefArray[static_cast<size_t>(index)].dependArray) {
    const int32_t r = Resolve(d);
    if (InRange(r) && r != index && std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  return out;
}

Engine::FrameTask GetBundleDataAsync(int32_t index);

// Takes a hold even when the bundle is already open or being opened, so each call for a valid
// index needs a matching DropHold. An open starts only for an empty slot with no other open under
// way.
void StartLoading(int32_t index) {
  if (!InRange(index)) return;
  State& s = S();
  AssetBundleRef& ref = s.bundleRefArray[static_cast<size_t>(index)];
  ++ref.dependCount;
  if (!s.bundleArray[static_cast<size_t>(index)] && !ref.loadingFlag) {
    // Set before the task starts: if it were set afterwards, a task that had already finished
    // would have its cleared flag overwritten.
    ref.loadingFlag = true;
    // Without a frame-task host nothing would ever clear the flag.
    if (!CoroutineMgr::StartInternal(GetBundleDataAsync(index))) ref.loadingFlag = false;
  }
}

// Opens one bundle for StartLoading, trying the update folder before the build folder. Failure is
// not reported here: the slot stays empty, the flag is cleared, and the waiting operation finds
// out through Occupied.
Engine::FrameTask GetBundleDataAsync(int32_t index) {
  const uint64_t generation = S().generation;
  if (!S().isInited || !InRange(index)) co_return;
  // A copy, because Release blanks the entries while this task may be suspended.
  const std::string name = S().bundleRefArray[static_cast<size_t>(index)].bundleName;
  // Must be checked after each wait, before the table is touched. A bundle that was opened for an
  // old table is closed instead of being stored under an index that may now mean something else.
  auto stale = [generation] { return S().generation != generation || !S().isInited; };
  bool opened = false;
  const std::string updatePath = ResourceDefine::ASSET_UPDATE_FOLDER + name;
  if (Util::IOUtils::FileExists(updatePath)) {
    auto request = AssetBundle::OpenAsync(updatePath);
    co_yield request;
    BundlePtr bundle = request->assetBundle();
    if (stale()) {
      if (bundle) bundle->Close(false);
      co_return;
    }
    // If the slot has been filled by now, its bundle stays and the new handle is closed, unless
    // both are the same object.
    if (Occupied(index)) {
      opened = true;
      if (bundle && bundle != S().bundleArray[static_cast<size_t>(index)]) bundle->Close(false);
    } else if (bundle) {
      CacheBundle(index, bundle);
      opened = true;
    }
  }
  if (!opened) {
    // The update tree's copy is missing or damaged: the build tree's may still serve.
    auto request = AssetBundle::OpenAsync(ResourceDefine::ASSET_BUILD_FOLDER + name);
    co_yield request;
    BundlePtr bundle = request->assetBundle();
    if (stale()) {
      if (bundle) bundle->Close(false);
      co_return;
    }
    if (bundle) CacheBundle(index, bundle);
  }
  // Cleared on failure too, otherwise the operation polling this flag would wait for ever. The
  // stale exits leave it alone, since the entry no longer belongs to this task.
  S().bundleRefArray[static_cast<size_t>(index)].loadingFlag = false;
}

// The wait and delivery of a started operation. Made after its bundle opens, so in the
// frame an open ends the open is taken over before this task's check looks at it.
Engine::FrameTask AwaitLoadBundleOperation(OperPtr oper, std::vector<int32_t> deps) {
  const uint64_t generation = S().generation;
  const int32_t index = oper->bundleIndex;
  auto anyLoading = [&deps, index] {
    const auto& table = S().bundleRefArray;
    if (InRange(index) && table[static_cast<size_t>(index)].loadingFlag) return true;
    return std::any_of(deps.begin(), deps.end(),
                       [&table](int32_t d) { return InRange(d) && table[static_cast<size_t>(d)].loadingFlag; });
  };
  // Acts at the first check after one that found nothing loading, so at least one
  // full wait passes after the last open finished. The start is the first check: a
  // bundle already open (and its dependencies) is delivered after one wait.
  bool foundLoading = anyLoading();
  for (;;) {
    co_yield ResourceDefine::PollWait();
    if (S().generation != generation || !S().isInited) co_return;
    if (!foundLoading) break;
    foundLoading = anyLoading();
  }

  LoadErrorCode error = LoadErrorCode::None;
  for (int32_t d : deps) {
    if (!Occupied(d)) {
      Engine::Log::Error("depend bundle not exist " + S().bundleRefArray[static_cast<size_t>(d)].bundleName);
      error = LoadErrorCode::DependencyNotExist;
      break;
    }
  }
  if (!Occupied(index)) error = LoadErrorCode::BundleNotExist;
  if (error != LoadErrorCode::None) {
    oper->Error(error);
  } else {
    oper->state = LoadState::LoadAsset;
    const BundlePtr bundle = S().bundleArray[static_cast<size_t>(index)];  // a callback may empty the slot
    oper->Execute(bundle);
  }
  // A callback may have released the manager (and recycled this record).
  if (S().generation != generation) co_return;
  oper->state = LoadState::Done;
  DropHold(index);
  for (int32_t d : deps) DropHold(d);
}

// The synchronous open of one slot; the slot stays empty on failure.
BundlePtr LoadBundle(int32_t index, LoadErrorCode& errorCode) {
  if (!InRange(index)) {
    errorCode = LoadErrorCode::ArgumentError;
    return nullptr;
  }
  State& s = S();
  const size_t i = static_cast<size_t>(index);
  if (s.bundleArray[i]) return s.bundleArray[i];
  // An asynchronous open of this slot is under way and cannot be completed from here, so the
  // caller gets LoadConflict and may try again later.
  if (s.bundleRefArray[i].loadingFlag) {
    errorCode = LoadErrorCode::LoadConflict;
    return nullptr;
  }
  std::string path;
  try {
    path = AssetBundleMgr::GetBundlePath(s.bundleRefArray[i].bundleName);
  } catch (const std::exception&) {
    errorCode = LoadErrorCode::BundleOpenFail;
    return nullptr;
  }
  BundlePtr bundle = AssetBundle::Open(path);
  if (!bundle) {
    errorCode = LoadErrorCode::BundleOpenFail;
    return nullptr;
  }
  CacheBundle(index, bundle);
  // Read back from the slot because CacheBundle decides which handle is kept.
  return s.bundleArray[i];
}

// Checks and opening shared by Load and LoadAll: the bundle with its dependencies.
BundlePtr OpenForLoad(const std::string& bundleName, LoadErrorCode& errorCode) {
  State& s = S();
  if (!s.isInited) {
    errorCode = LoadErrorCode::NotInit;
    return nullptr;
  }
  auto it = s.bundleIndexDict.find(bundleName);
  if (it == s.bundleIndexDict.end() || !InRange(it->second)) {
    errorCode = LoadErrorCode::BundleNotExist;
    return nullptr;
  }
  const int32_t index = it->second;
  // An open bundle is returned at once, without checking that its dependencies are still open.
  if (Occupied(index)) return s.bundleArray[static_cast<size_t>(index)];
  // Uses the raw list, not the filtered deps. An index outside the table therefore fails a
  // synchronous load with ArgumentError, while the asynchronous path ignores it.
  const std::vector<int32_t> deps = s.bundleRefArray[static_cast<size_t>(index)].dependArray;
  for (int32_t raw : deps) {
    const int32_t d = Resolve(raw);
    if (d == index || Occupied(d)) continue;
    LoadErrorCode depError = LoadErrorCode::None;
    LoadBundle(d, depError);
    if (!Occupied(d)) {
      // Only a failed open is renamed to the dependency code; others, such as LoadConflict, pass
      // through unchanged. Dependencies opened before the failure stay open until a sweep takes
      // them.
      errorCode = depError == LoadErrorCode::BundleOpenFail ? LoadErrorCode::DependencyOpenFail : depError;
      return nullptr;
    }
  }
  LoadErrorCode own = LoadErrorCode::None;
  BundlePtr bundle = LoadBundle(index, own);
  if (!bundle) errorCode = own;
  return bundle;
}

// Closes open bundles that are not persistent, have no holds and are old enough: with 30 seconds,
// one opened at 100.0 goes in the first sweep at or after 130.0. A dependency listed before the
// bundle that holds it is still held when visited, so it waits for the next sweep.
void CleanAssetBundle(int32_t expiredTime) {
  State& s = S();
  const float now = Now();
  const std::vector<int32_t> open = s.openList;  // ReleaseBundle edits the list
  for (int32_t index : open) {
    const AssetBundleRef& ref = s.bundleRefArray[static_cast<size_t>(index)];
    if (!ref.persistFlag && ref.dependCount <= 0 && now - ref.lastLoadTime >= static_cast<float>(expiredTime)) {
      ReleaseBundle(index, false);
    }
  }
}

void ExecuteLoadBundleOperation(const OperPtr& oper) {
  if (!CoroutineMgr::instance()) return;  // no frame-task host: the operation stays Ready
  oper->state = LoadState::LoadBundle;
  const int32_t index = oper->bundleIndex;
  std::vector<int32_t> deps = InRange(index) ? S().deps[static_cast<size_t>(index)] : std::vector<int32_t>();
  for (int32_t d : deps) StartLoading(d);
  StartLoading(index);
  CoroutineMgr::StartInternal(AwaitLoadBundleOperation(oper, std::move(deps)));
}

void SchedulingPass() {
  auto& queue = S().bundleOperList;
  const size_t window = std::min(queue.size(), static_cast<size_t>(S().concurrentCount));
  for (size_t pos = 0; pos < queue.size() && pos < window;) {
    const OperPtr op = queue[pos];
    if (op->state == LoadState::Done) {
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(pos));
      LoadBundleOperation::Recycle(op);  // delivered: nothing is left to answer
      continue;
    }
    if (op->state == LoadState::Ready) ExecuteLoadBundleOperation(op);
    ++pos;
  }
}

// Requests for one bundle share an operation until delivery begins. From LoadAsset on its requests
// are being answered, so a later request needs a new operation.
OperPtr JoinableOperation(int32_t index) {
  for (const auto& op : S().bundleOperList) {
    if (op->bundleIndex == index && (op->state == LoadState::Ready || op->state == LoadState::LoadBundle)) return op;
  }
  return nullptr;
}

bool HasSuffix(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Fills the table from the info bundle. The callback is used only when that bundle cannot be
// opened; success shows through isInited.
Engine::FrameTask LoadBundleInfo(LaunchCallback callback) {
  const uint64_t generation = S().generation;
  auto request = AssetBundle::OpenAsync(AssetBundleMgr::GetBundlePath(ResourceDefine::BUNDLE_BUNDLE_INFO));
  co_yield request;
  BundlePtr bundle = request->assetBundle();
  if (S().generation != generation) {
    if (bundle) bundle->Close(false);
    co_return;
  }
  if (!bundle) {
    if (callback) callback(GameLaunchResult::InfoBundleNotExist);
    co_return;
  }
  auto info = bundle->LoadAsset<BundleInfo>(ResourceDefine::ASSET_BUNDLE_INFO);
  bundle->Close(false);
  if (!info) co_return;
  State& s = S();
  s.bundleRefArray = info->bundleRefArray;
  const size_t n = s.bundleRefArray.size();
  s.bundleArray.assign(n, nullptr);
  s.openList.clear();
  s.openPos.assign(n, -1);
  s.bundleIndexDict.clear();
  s.bundleIndexDict.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = s.bundleRefArray[i].bundleName;
    // A repeated name keeps its first entry; the later ones are unreachable by name.
    if (!s.bundleIndexDict.emplace(name, static_cast<int32_t>(i)).second) {
      Engine::Log::Warning("bundle table repeats " + name + " at index " + std::to_string(i) +
                           "; the first entry is used");
    }
  }
  s.deps.assign(n, {});
  // A separate loop, because Resolve looks names up in bundleIndexDict, which must already hold
  // all the entries.
  for (size_t i = 0; i < n; ++i) s.deps[i] = DependencyIndices(static_cast<int32_t>(i));
  s.isInited = true;
}

}  // namespace

// A second Init drops the old table first. The asset types and the file reader are set up before
// the info bundle is opened, as that open already depends on them.
Engine::FrameTask AssetBundleMgr::Init(LaunchCallback callback) {
  if (S().isInited) Release();
  RegisterResourceAssetTypes();
  Engine::AssetBundle::SetFileReader(&ReadBundleFile);
  S().bundleOperList.reserve(1024);
  co_yield LoadBundleInfo(std::move(callback));
}

void AssetBundleMgr::Release() {
  State& s = S();
  s.isInited = false;
  // Raised before anything is closed, so tasks suspended on the old table see the change when they
  // resume and leave the new one alone.
  ++s.generation;
  const std::vector<int32_t> open = s.openList;
  for (int32_t index : open) ReleaseBundle(index, false);
  // Moved out first, so nothing reached through Recycle can alter the list being walked.
  std::vector<OperPtr> queue = std::move(s.bundleOperList);
  s.bundleOperList.clear();
  for (const auto& op : queue) LoadBundleOperation::Recycle(op);
  // Entries are blanked, not removed, so the table keeps its length until the next Init replaces
  // it. This also clears persist flags, holds and loading flags.
  for (auto& ref : s.bundleRefArray) ref = AssetBundleRef();
  std::fill(s.bundleArray.begin(), s.bundleArray.end(), nullptr);
  s.openList.clear();
  std::fill(s.openPos.begin(), s.openPos.end(), -1);
  s.bundleIndexDict.clear();
  for (auto& d : s.deps) d.clear();
  s.curFrame = s.lastLoadFrame = s.lastCleanFrame = 0;
}

// Counts its own calls as frames, so it is meant to run once a frame; the load interval and the
// sweep are both measured in these calls.
void AssetBundleMgr::Update() {
  State& s = S();
  if (!s.isInited) return;
  // All three counters restart together. If only curFrame went back to 0, the differences below
  // would be negative and both jobs would stop for millions of frames.
  if (++s.curFrame > kFrameWrap) s.curFrame = s.lastLoadFrame = s.lastCleanFrame = 0;
  if (s.curFrame - s.lastLoadFrame >= s.interval) {
    SchedulingPass();
    s.lastLoadFrame = s.curFrame;
  }
  if (s.curFrame - s.lastCleanFrame >= kCleanFrames) {
    CleanAssetBundle(s.expiredTime);
    s.lastCleanFrame = s.curFrame;
  }
}

void AssetBundleMgr::LoadAsync(const std::string& assetPath, const std::string& bundleName,
                               const std::string& assetName, LoadCallback callback, LoadArg arg) {
  State& s = S();
  LoadErrorCode error = LoadErrorCode::None;
  int32_t index = -1;
  if (!s.isInited) {
    error = LoadErrorCode::NotInit;
  } else if (bundleName.empty() || assetName.empty()) {
    error = LoadErrorCode::ArgumentError;
  } else if (auto it = s.bundleIndexDict.find(bundleName); it == s.bundleIndexDict.end()) {
    error = LoadErrorCode::ArgumentError;
  } else {
    index = it->second;
  }
  if (error != LoadErrorCode::None) {
    // Errors found here are reported before LoadAsync returns, so the caller must be ready for its
    // callback at once. Accepted requests are answered from the operation that Update starts.
    if (callback) callback(assetPath, nullptr, error, arg);
    return;
  }
  OperPtr op = JoinableOperation(index);
  if (!op) {
    op = LoadBundleOperation::Get(index);
    s.bundleOperList.push_back(op);
  }
  op->AddOperation(LoadAssetOperation::Get(assetPath, assetName, std::move(callback), std::move(arg)));
}

void AssetBundleMgr::LoadAllAsync(const std::string& bundleName, LoadArrayCallback callback, LoadArg arg) {
  State& s = S();
  LoadErrorCode error = LoadErrorCode::None;
  int32_t index = -1;
  if (!s.isInited) {
    error = LoadErrorCode::NotInit;
  } else if (auto it = s.bundleIndexDict.find(bundleName); bundleName.empty() || it == s.bundleIndexDict.end()) {
    error = LoadErrorCode::ArgumentError;
  } else {
    index = it->second;
  }
  if (error != LoadErrorCode::None) {
    if (callback) callback(std::string(), nullptr, nullptr, error, arg);
    return;
  }
  // Shares operations with LoadAsync, so a whole-bundle request can join one that is already
  // waiting for a single asset.
  OperPtr op = JoinableOperation(index);
  if (!op) {
    op = LoadBundleOperation::Get(index);
    s.bundleOperList.push_back(op);
  }
  op->AddOperation(LoadAllAssetOperation::Get(bundleName, std::move(callback), std::move(arg)));
}

// Reaches only operations that have not begun delivery. They stay in the queue, and the bundle may
// still be opened.
void AssetBundleMgr::CancelLoadAsync(const std::string& bundleName, const std::string& assetName) {
  State& s = S();
  if (!s.isInited || bundleName.empty() || assetName.empty()) return;
  auto it = s.bundleIndexDict.find(bundleName);
  if (it == s.bundleIndexDict.end()) return;
  // A copy: a Cancel callback may queue new requests.
  const std::vector<OperPtr> queue = s.bundleOperList;
  for (const auto& op : queue) {
    if (op->bundleIndex == it->second && (op->state == LoadState::Ready || op->state == LoadState::LoadBundle)) {
      op->Cancel(assetName);
    }
  }
}

// errorCode is written only on failure, so the caller should set it to None beforehand. No hold is
// taken: a bundle opened this way is closed by the sweep once it expires, unless something else
// holds it.
AssetObject AssetBundleMgr::Load(const std::string& bundleName, const std::string& assetName,
                                 LoadErrorCode& errorCode) {
  if (!S().isInited) {
    errorCode = LoadErrorCode::NotInit;
    return nullptr;
  }
  if (bundleName.empty() || assetName.empty()) {
    errorCode = LoadErrorCode::ArgumentError;
    return nullptr;
  }
  BundlePtr bundle = OpenForLoad(bundleName, errorCode);
  if (!bundle) return nullptr;
  AssetObject obj = bundle->LoadAsset(assetName);
  if (!obj) errorCode = LoadErrorCode::AssetNotExist;
  return obj;
}

void AssetBundleMgr::LoadAll(const std::string& bundleName, AssetNames& assetNames, AssetObjects& assetObjs,
                             LoadErrorCode& errorCode) {
  if (!S().isInited) {
    errorCode = LoadErrorCode::NotInit;
    return;
  }
  if (bundleName.empty()) {
    errorCode = LoadErrorCode::ArgumentError;
    return;
  }
  BundlePtr bundle = OpenForLoad(bundleName, errorCode);
  if (!bundle) return;
  assetNames = GetAllAssetNames(bundle);
  // A bundle without listed assets gives two null results and no error code.
  if (!assetNames) {
    assetObjs = nullptr;
    return;
  }
  auto objs = std::make_shared<std::vector<AssetObject>>();
  objs->reserve(assetNames->size());
  // One object is added for each name, so the two lists match by position.
  for (const auto& name : *assetNames) objs->push_back(bundle->LoadAsset(name));
  assetObjs = std::move(objs);
}

// Adds the names of direct dependencies only. The list is not cleared, so names gathered by
// earlier calls stay and are not repeated; indices outside the table are skipped.
void AssetBundleMgr::GetDependencies(const std::string& bundleName, std::vector<std::string>* list) {
  State& s = S();
  if (!list || bundleName.empty()) return;
  auto it = s.bundleIndexDict.find(bundleName);
  if (it == s.bundleIndexDict.end() || !InRange(it->second)) return;
  for (int32_t d : s.bundleRefArray[static_cast<size_t>(it->second)].dependArray) {
    if (!InRange(d)) continue;
    const std::string& name = s.bundleRefArray[static_cast<size_t>(d)].bundleName;
    if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(name);
  }
}

// Keeps names that lie under RES_PATH and end in one of four suffixes, compared with case. An
// empty result is returned as null, which LoadAll relies on.
AssetNames AssetBundleMgr::GetAllAssetNames(const std::shared_ptr<Engine::AssetBundle>& bundle) {
  if (!bundle) return nullptr;
  auto names = std::make_shared<std::vector<std::string>>();
  for (auto& name : bundle->GetAllAssetNames()) {
    if (name.compare(0, RES_PATH.size(), RES_PATH) != 0) continue;
    if (HasSuffix(name, ".prefab") || HasSuffix(name, ".wav") || HasSuffix(name, ".mp3") ||
        HasSuffix(name, ".overridecontroller")) {
      names->push_back(std::move(name));
    }
  }
  if (names->empty()) return nullptr;
  return names;
}

// A copy in the update folder wins over the build folder. The build path is returned without a
// check, so a missing file shows up only when it is opened.
std::string AssetBundleMgr::GetBundlePath(const std::string& bundleName) {
  const std::string update = ResourceDefine::ASSET_UPDATE_FOLDER + bundleName;
  if (Util::IOUtils::FileExists(update)) return update;
  return ResourceDefine::ASSET_BUILD_FOLDER + bundleName;
}

void AssetBundleMgr::SetExpiredTime(int32_t value) { S().expiredTime = std::max(value, 5); }
void AssetBundleMgr::SetLoadInterval(int32_t value) { S().interval = std::max(value, 1); }
// At least 1, because a window of 0 would start no operation at all.
void AssetBundleMgr::SetConcurrentCount(int32_t value) { S().concurrentCount = std::max(value, 1); }

// Keeps a bundle out of the sweep and UnloadAssetBundles, but ClearBundle and Release still close
// it. Unknown names are ignored.
void AssetBundleMgr::SetPersistFlag(const std::string& bundleName, bool flag) {
  const int32_t index = GetBundleIndex(bundleName);
  if (index >= 0) S().bundleRefArray[static_cast<size_t>(index)].persistFlag = flag;
}

// Closes the bundle despite holds or the persist flag. An operation still waiting for it then
// reports BundleNotExist.
void AssetBundleMgr::ClearBundle(const std::string& bundleName, bool unloadAllLoaded) {
  const int32_t index = GetBundleIndex(bundleName);
  if (index >= 0) ReleaseBundle(index, unloadAllLoaded);
}

void AssetBundleMgr::UnloadAssetBundles() {
  // Repeated: closing a bundle gives back its holds, which may free its dependencies.
  for (size_t before = SIZE_MAX; S().openList.size() != before;) {
    // If B depends on A and the list is [A, B], the first pass skips A and closes B, the second
    // closes A, and the third finds nothing to do and ends the loop. Age is not considered here.
    before = S().openList.size();
    const std::vector<int32_t> open = S().openList;
    for (int32_t index : open) {
      const AssetBundleRef& ref = S().bundleRefArray[static_cast<size_t>(index)];
      if (!ref.persistFlag && ref.dependCount <= 0) ReleaseBundle(index, false);
    }
  }
}

// Bundles are closed first, then the registry drops unused assets, and the callback runs after
// that wait has ended.
Engine::FrameTask AssetBundleMgr::UnloadUnusedAssets(std::function<void()> callback) {
  UnloadAssetBundles();
  co_yield Engine::AssetRegistry::UnloadUnusedAsync();
  if (callback) callback();
}

bool AssetBundleMgr::isInited() { return S().isInited; }
int32_t AssetBundleMgr::expiredTime() { return S().expiredTime; }
int32_t AssetBundleMgr::interval() { return S().interval; }
int32_t AssetBundleMgr::concurrentCount() { return S().concurrentCount; }
int32_t AssetBundleMgr::curFrame() { return S().curFrame; }
// A reference to the live table: Release blanks its entries and Init replaces them, so it should
// not be kept across either.
const std::vector<AssetBundleRef>& AssetBundleMgr::bundleRefArray() { return S().bundleRefArray; }

int32_t AssetBundleMgr::GetBundleIndex(const std::string& bundleName) {
  auto it = S().bundleIndexDict.find(bundleName);
  return it == S().bundleIndexDict.end() || !InRange(it->second) ? -1 : it->second;
}

// Gives null for an unknown or closed bundle. The pointer adds no hold, so a sweep may close the
// bundle while the caller still has it.
std::shared_ptr<Engine::AssetBundle> AssetBundleMgr::GetOpenBundle(const std::string& bundleName) {
  const int32_t index = GetBundleIndex(bundleName);
  return index >= 0 ? S().bundleArray[static_cast<size_t>(index)] : nullptr;
}

int32_t AssetBundleMgr::OpenBundleCount() { return static_cast<int32_t>(S().openList.size()); }
// Includes finished operations that the next scheduling pass has yet to remove.
size_t AssetBundleMgr::OperationCount() { return S().bundleOperList.size(); }

}  // namespace QuonCore::Resource
