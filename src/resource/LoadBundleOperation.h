#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LoadAllAssetOperation.h"
#include "LoadAssetOperation.h"
#include "LoadErrorCode.h"
#include "core/BlockQueue.h"
#include "engine/assets/AssetBundle.h"

namespace QuonCore::Resource {

enum class LoadState : int32_t { Ready = 0, LoadBundle = 1, LoadAsset = 2, Done = 3 };

// Every request waiting for one bundle: single-asset requests and whole-bundle
// requests, answered in that order. Pooled (512 slots); main thread only.
class LoadBundleOperation {
 public:
  int32_t bundleIndex = -1;  // -1 while pooled
  LoadState state = LoadState::Ready;
  std::vector<std::shared_ptr<LoadAssetOperation>> subOpers;
  std::vector<std::shared_ptr<LoadAllAssetOperation>> subAllOpers;
  bool isRecycled = false;
  std::vector<int32_t> delIndexList;

  // A record from the pool, or a new one, for that bundle, in Ready.
  static std::shared_ptr<LoadBundleOperation> Get(int32_t bundleIndex);
  void AddOperation(std::shared_ptr<LoadAssetOperation> op);
  void AddOperation(std::shared_ptr<LoadAllAssetOperation> op);

  // Answers every request from the open bundle (none: as Error(BundleNotExist)): the
  // single-asset ones in arrival order, then the whole-bundle ones, which all receive
  // the same arrays. The requests are taken off the record before the first answer,
  // so requests made from a callback never join this delivery.
  void Execute(const std::shared_ptr<Engine::AssetBundle>& bundle);
  // Answers every request with `error` and no object.
  void Error(LoadErrorCode error);
  // Answers the single-asset requests for `assetName` with Cancel and drops them; a
  // Ready record left without requests becomes Done.
  void Cancel(const std::string& assetName);
  // Ignored for none or a record already recycled. Pending single-asset requests are
  // told Cancel, whole-bundle ones dropped silently; the record returns to the pool.
  static void Recycle(const std::shared_ptr<LoadBundleOperation>& op);

  static BlockQueue<std::shared_ptr<LoadBundleOperation>>& caches();
};

}  // namespace QuonCore::Resource
