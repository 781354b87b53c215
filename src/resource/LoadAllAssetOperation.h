#pragma once
#include <memory>
#include <string>

#include "LoadErrorCode.h"
#include "core/BlockQueue.h"

namespace QuonCore::Resource {

// One queued whole-bundle request. Pooled (128 slots); main thread only.
class LoadAllAssetOperation {
 public:
  std::string bundleName;
  LoadArrayCallback callback;
  LoadArg arg;
  bool isRecycled = false;

  static std::shared_ptr<LoadAllAssetOperation> Get(const std::string& bundleName, LoadArrayCallback callback,
                                                    LoadArg arg);
  // Ignored for none or a record already recycled; clears it without calling back and
  // returns it to the pool.
  static void Recycle(const std::shared_ptr<LoadAllAssetOperation>& op);
  // Calls the callback once with (bundleName, assetNames, assetObjs, errorCode, arg)
  // and clears it; nothing when it was cleared already.
  void ExecuteCallback(const AssetNames& assetNames, const AssetObjects& assetObjs, LoadErrorCode errorCode);

  static BlockQueue<std::shared_ptr<LoadAllAssetOperation>>& caches();
};

}  // namespace QuonCore::Resource
