/*
 * Gathers the requests waiting for one bundle and answers them together, from the open bundle,
 * with an error, or with Cancel. Each path first moves the affected requests off the record and
 * only then runs callbacks, which may add requests to it. Every answered request goes back to its
 * own pool, and Recycle does the same for the bundle record and whatever it still holds.
 */
#include "LoadBundleOperation.h"

#include "AssetBundleMgr.h"

namespace QuonCore::Resource {

BlockQueue<std::shared_ptr<LoadBundleOperation>>& LoadBundleOperation::caches() {
  static BlockQueue<std::shared_ptr<LoadBundleOperation>> pool(512);
  return pool;
}

std::shared_ptr<LoadBundleOperation> LoadBundleOperation::Get(int32_t bundleIndex) {
  std::shared_ptr<LoadBundleOperation> op;
  if (!caches().Dequeue(op) || !op) op = std::make_shared<LoadBundleOperation>();
  op->bundleIndex = bundleIndex;
  op->state = LoadState::Ready;
  op->isRecycled = false;
  return op;
}

void LoadBundleOperation::AddOperation(std::shared_ptr<LoadAssetOperation> op) {
  if (op) subOpers.push_back(std::move(op));
}

void LoadBundleOperation::AddOperation(std::shared_ptr<LoadAllAssetOperation> op) {
  if (op) subAllOpers.push_back(std::move(op));
}

void LoadBundleOperation::Execute(const std::shared_ptr<Engine::AssetBundle>& bundleRef) {
  const std::shared_ptr<Engine::AssetBundle> bundle = bundleRef;  // the caller's may be a slot a callback empties
  if (!bundle) {
    Error(LoadErrorCode::BundleNotExist);
    return;
  }
  // Requests that callbacks add from here on land in the emptied lists and wait for another
  // Execute, Error or Recycle.
  const auto singles = std::move(subOpers);
  const auto wholes = std::move(subAllOpers);
  subOpers.clear();
  subAllOpers.clear();
  for (const auto& op : singles) {
    AssetObject obj = bundle->LoadAsset(op->assetName);
    // A missing asset fails only its own request; the others are still answered.
    op->ExecuteCallback(obj, obj ? LoadErrorCode::None : LoadErrorCode::AssetNotExist);
    LoadAssetOperation::Recycle(op);
  }
  if (wholes.empty()) return;
  const AssetNames names = AssetBundleMgr::GetAllAssetNames(bundle);
  AssetObjects objs;
  if (names) {
    // Loaded once for all whole-bundle requests. A name that yields no object still takes a slot,
    // so index i means the same asset in both arrays.
    auto loaded = std::make_shared<std::vector<AssetObject>>();
    loaded->reserve(names->size());
    for (const auto& name : *names) loaded->push_back(bundle->LoadAsset(name));
    objs = std::move(loaded);
  }
  for (const auto& op : wholes) {
    op->ExecuteCallback(names, objs, LoadErrorCode::None);
    LoadAllAssetOperation::Recycle(op);
  }
}

void LoadBundleOperation::Error(LoadErrorCode error) {
  const auto singles = std::move(subOpers);
  const auto wholes = std::move(subAllOpers);
  subOpers.clear();
  subAllOpers.clear();
  for (const auto& op : singles) {
    op->ExecuteCallback(nullptr, error);
    LoadAssetOperation::Recycle(op);
  }
  for (const auto& op : wholes) {
    op->ExecuteCallback(nullptr, nullptr, error);
    LoadAllAssetOperation::Recycle(op);
  }
}

void LoadBundleOperation::Cancel(const std::string& assetName) {
  if (assetName.empty() || subOpers.empty()) return;
  delIndexList.clear();
  for (size_t i = 0; i < subOpers.size(); ++i) {
    if (subOpers[i]->assetName == assetName) delIndexList.push_back(static_cast<int32_t>(i));
  }
  // Off the list first (highest index down, so indices stay valid), answered after.
  std::vector<std::shared_ptr<LoadAssetOperation>> cancelled(delIndexList.size());
  // For names a, b, a and a cancel of a, the indices are 0 and 2. Erasing 2 first leaves 0 valid,
  // while erasing 0 first would shift the second match to 1. Filling cancelled[k] keeps the
  // answers in arrival order.
  for (size_t k = delIndexList.size(); k-- > 0;) {
    const auto at = subOpers.begin() + delIndexList[k];
    cancelled[k] = std::move(*at);
    subOpers.erase(at);
  }
  delIndexList.clear();
  for (const auto& op : cancelled) {
    op->ExecuteCallback(nullptr, LoadErrorCode::Cancel);
    LoadAssetOperation::Recycle(op);
  }
  // Tested after the callbacks, so a request added by one of them keeps the record Ready. Records
  // in other states keep their state.
  if (state == LoadState::Ready && subOpers.empty() && subAllOpers.empty()) state = LoadState::Done;
}

void LoadBundleOperation::Recycle(const std::shared_ptr<LoadBundleOperation>& op) {
  if (!op || op->isRecycled) return;
  // Set before any callback runs, so a callback that recycles this record again is ignored.
  op->isRecycled = true;
  op->bundleIndex = -1;
  op->state = LoadState::Ready;
  const auto singles = std::move(op->subOpers);
  const auto wholes = std::move(op->subAllOpers);
  op->subOpers.clear();
  op->subAllOpers.clear();
  for (const auto& s : singles) LoadAssetOperation::Recycle(s);
  for (const auto& w : wholes) LoadAllAssetOperation::Recycle(w);
  // Last, so that Get cannot hand out the record while the Cancel callbacks above are still
  // running.
  caches().Enqueue(op);
}

}  // namespace QuonCore::Resource
