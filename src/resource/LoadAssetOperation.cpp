/*
 * Keeps single-asset requests in a shared pool: Get takes and refills a record, ExecuteCallback
 * answers it, and Recycle returns it. A request recycled while unanswered is told Cancel, so its
 * caller still hears an outcome.
 */
#include "LoadAssetOperation.h"

namespace QuonCore::Resource {

BlockQueue<std::shared_ptr<LoadAssetOperation>>& LoadAssetOperation::caches() {
  static BlockQueue<std::shared_ptr<LoadAssetOperation>> pool(512);
  return pool;
}

std::shared_ptr<LoadAssetOperation> LoadAssetOperation::Get(const std::string& assetPath, const std::string& assetName,
                                                            LoadCallback callback, LoadArg arg) {
  std::shared_ptr<LoadAssetOperation> op;
  if (!caches().Dequeue(op) || !op) op = std::make_shared<LoadAssetOperation>();
  op->assetPath = assetPath;
  op->assetName = assetName;
  op->callback = std::move(callback);
  op->arg = std::move(arg);
  // Without this a reused record would still count as recycled, and Recycle would ignore it.
  op->isRecycled = false;
  return op;
}

void LoadAssetOperation::ExecuteCallback(const AssetObject& assetObj, LoadErrorCode errorCode) {
  if (!callback) return;
  // Taken out before the call, so a nested delivery finds it cleared.
  LoadCallback fn = std::move(callback);
  callback = nullptr;
  fn(assetPath, assetObj, errorCode, arg);
}

void LoadAssetOperation::Recycle(const std::shared_ptr<LoadAssetOperation>& op) {
  if (!op || op->isRecycled) return;
  op->isRecycled = true;  // first: a callback that recycles it again finds nothing to do
  // Comes before the clearing below because the callback receives assetPath and arg. After a
  // normal delivery the callback is already gone and this does nothing.
  op->ExecuteCallback(nullptr, LoadErrorCode::Cancel);
  op->assetPath.clear();
  op->assetName.clear();
  op->arg.reset();
  caches().Enqueue(op);
}

}  // namespace QuonCore::Resource
