#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

// A numbered point of a template.
struct IndexData {
  int32_t index = 0;
  std::weak_ptr<Engine::Transform> transform;
};

// The attachment points of a character, filled when its template is authored.
// Main thread only.
class BonePoint : public Engine::Component {
 public:
  std::weak_ptr<Engine::Transform> head, body, back, leftHand, rightHand, bottom;
  std::vector<IndexData> other;

  // The transform of the first entry of `other` with that index; none without one.
  Engine::Transform* GetOtherTrans(int32_t index) const;
};
