#pragma once
#include <any>
#include <memory>
#include <string>

#include "ObjectPool.h"

namespace QuonCore {

// Pooled argument bundle for callbacks. Main thread only.
class ExtraArgs : public IResetInterface {
 public:
  bool boolArg = false;
  int intArg = 0;
  float floatArg = 0;
  std::string stringArg;
  std::any objectArg;
  std::any callbackArg;  // any callable; the reader any_casts it to the type it stored
  std::shared_ptr<ExtraArgs> extraArg;
  bool m_Cached = false;

  static std::shared_ptr<ExtraArgs> Get();
  // Ignored for none or a bundle already in the pool.
  static void Recycle(std::shared_ptr<ExtraArgs> obj);
  void Reset() override;

  static int32_t PoolCount();
};

}  // namespace QuonCore
