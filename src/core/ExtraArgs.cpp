/*
 * Hands out argument bundles from a pool, making a new one when the pool is empty.
 */
#include "ExtraArgs.h"

namespace QuonCore {
namespace {
ObjectPool<ExtraArgs>& Pool() {
  static ObjectPool<ExtraArgs> s_Pool(128);
  return s_Pool;
}
}  // namespace

std::shared_ptr<ExtraArgs> ExtraArgs::Get() {
  auto args = Pool().Get();
  if (!args) args = std::make_shared<ExtraArgs>();
  args->m_Cached = false;
  return args;
}

void ExtraArgs::Recycle(std::shared_ptr<ExtraArgs> obj) {
  if (!obj || obj->m_Cached) return;
  // Set before pooling, because pooling calls Reset, which recycles the nested bundle; a chain
  // that leads back here then stops at the check above.
  obj->m_Cached = true;
  Pool().Recycle(std::move(obj));
}

void ExtraArgs::Reset() {
  boolArg = false;
  intArg = 0;
  floatArg = 0;
  stringArg.clear();
  objectArg.reset();
  callbackArg.reset();
  Recycle(std::move(extraArg));
  extraArg.reset();
}

int32_t ExtraArgs::PoolCount() { return Pool().Count(); }

}  // namespace QuonCore
