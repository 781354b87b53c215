#pragma once
#include <string_view>
#include <vector>

#include "Component.h"
#include "Vector.h"

namespace Engine {

// Position in the hierarchy plus a local offset and scale. Every GameObject has one,
// as its first component.
class Transform : public Component {
 public:
  Transform* parent() const { return parent_; }
  // Moves under `parent` (none: to the root); refuses cycles.
  void SetParent(Transform* parent);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  // Finds a descendant by a "a/b/c" path of child names.
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  void SetAsFirstSibling();

  Vector3 localPosition;
  Vector3 localScale{1, 1, 1};
  Vector3 localEulerAngles;
  Vector3 position() const;
  void set_position(const Vector3& world);

 private:
  friend class GameObject;
  void Detach();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace Engine
