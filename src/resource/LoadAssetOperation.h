#pragma once
#include <memory>
#include <string>

#include "LoadErrorCode.h"
#include "core/BlockQueue.h"

namespace QuonCore::Resource {

// One queued single-asset request. Pooled (512 slots); main thread only.
class LoadAssetOperation {
 public:
  std::string assetPath;  // the caller's path
  std::string assetName;  // the asset's name inside the bundle
  LoadCallback callback;
  LoadArg arg;
  bool isRecycled = false;

  // A record from the pool, or a new one, filled in.
  static std::shared_ptr<LoadAssetOperation> Get(const std::string& assetPath, const std::string& assetName,
                                                 LoadCallback callback, LoadArg arg);
  // Ignored for none or a record already recycled. A callback still set is told
  // Cancel first; then the record is cleared and returned to the pool.
  static void Recycle(const std::shared_ptr<LoadAssetOperation>& op);
  // Calls the callback once with (assetPath, assetObj, errorCode, arg) and clears it;
  // nothing when it was cleared already.
  void ExecuteCallback(const AssetObject& assetObj, LoadErrorCode errorCode);

  static BlockQueue<std::shared_ptr<LoadAssetOperation>>& caches();
};

}  // namespace QuonCore::Resource
