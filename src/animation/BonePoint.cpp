/*
 * Searches the numbered points in order; the first match decides, even when its transform is gone.
 */
#include "BonePoint.h"

Engine::Transform* BonePoint::GetOtherTrans(int32_t index) const {
  for (const auto& entry : other) {
    if (entry.index != index) continue;
    auto t = entry.transform.lock();
    return Engine::Object::IsNull(t) ? nullptr : t.get();
  }
  return nullptr;
}
