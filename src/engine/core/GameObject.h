#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Component.h"
#include "Object.h"
#include "Transform.h"

namespace Engine {

// A scene object: a name, an active flag, a transform and components. Owned by the
// scene; hold a weak_ptr to keep a reference that does not keep it alive.
class GameObject : public Object {
 public:
  // Makes a new active object at the root of the current player's scene.
  static std::shared_ptr<GameObject> Create(std::string name);
  // An active object by name, or by "a/b" path from a root; none if not found.
  static GameObject* Find(std::string_view nameOrPath);
  // Destroys the object, its children and their components at once.
  static void Destroy(GameObject* object);
  static void Destroy(Component* component);

  explicit GameObject(std::string name);
  ~GameObject() override;

  Transform* transform() const { return transform_; }
  // The layer (0..31) that cameras and physics queries select by mask.
  int32_t layer = 0;
  bool activeSelf() const { return active_; }
  // Cached: kept up to date by SetActive, Transform::SetParent and destruction.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  template <typename T, typename... Args>
  std::shared_ptr<T> AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    Attach(component);
    return component;
  }

  template <typename T>
  std::shared_ptr<T> GetComponent() const {
    for (const auto& c : components_) {
      if (c->destroyed()) continue;
      if (T* typed = c->template As<T>()) return std::shared_ptr<T>(c, typed);
    }
    return nullptr;
  }
  // The same without taking a reference: for look-ups that use the component at once.
  template <typename T>
  T* FindComponent() const {
    for (const auto& c : components_) {
      if (c->destroyed()) continue;
      if (T* typed = c->template As<T>()) return typed;
    }
    return nullptr;
  }

  template <typename T>
  std::shared_ptr<T> GetComponentInChildren() const {
    if (auto c = GetComponent<T>()) return c;
    for (int i = 0; i < transform_->childCount(); ++i) {
      if (auto c = transform_->GetChild(i)->gameObject()->GetComponentInChildren<T>()) return c;
    }
    return nullptr;
  }

  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  friend class Player;
  friend class Transform;
  void Attach(const std::shared_ptr<Component>& component);
  void DestroyNow();
  void NotifyActiveChanged(bool nowActive);
  // Recomputes the cached flag of this object and its descendants from the active flags.
  void RefreshActiveInHierarchy();

  std::vector<std::shared_ptr<Component>> components_;
  Transform* transform_ = nullptr;
  bool active_ = true;
  bool activeInHierarchy_ = true;
};

}  // namespace Engine
