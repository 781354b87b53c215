/*
 * Keeps whole-bundle requests in a shared pool: Get takes a record and refills it, ExecuteCallback
 * delivers its result, and Recycle clears it and gives it back. A record must not be used after
 * Recycle, since Get may hand it to another request.
 */
#include "LoadAllAssetOperation.h"

namespace QuonCore::Resource {

BlockQueue<std::shared_ptr<LoadAllAssetOperation>>& LoadAllAssetOperation::caches() {
  static BlockQueue<std::shared_ptr<LoadAllAssetOperation>> pool(128);
  return pool;
}

std::shared_ptr<LoadAllAssetOperation> LoadAllAssetOperation::Get(const std::string& bundleName,
                                                                  LoadArrayCallback callback, LoadArg arg) {
  std::shared_ptr<LoadAllAssetOperation> op;
  if (!caches().Dequeue(op) || !op) op = std::make_shared<LoadAllAssetOperation>();
  op->bundleName = bundleName;
  op->callback = std::move(callback);
  op->arg = std::move(arg);
  op->isRecycled = false;
  return op;
}

void LoadAllAssetOperation::ExecuteCallback(const AssetNames& assetNames, const AssetObjects& assetObjs,
                                            LoadErrorCode errorCode) {
  if (!callback) return;
  // Moved out and cleared before the call, so a nested delivery finds no callback.
  LoadArrayCallback fn = std::move(callback);
  callback = nullptr;
  fn(bundleName, assetNames, assetObjs, errorCode, arg);
}

void LoadAllAssetOperation::Recycle(const std::shared_ptr<LoadAllAssetOperation>& op) {
  if (!op || op->isRecycled) return;
  // The flag keeps a second Recycle from putting the same record into the pool twice.
  op->isRecycled = true;
  op->callback = nullptr;
  op->arg.reset();
  op->bundleName.clear();
  caches().Enqueue(op);
}

}  // namespace QuonCore::Resource
