#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "FrameTask.h"
#include "Object.h"

namespace Engine {

class GameObject;
class Transform;

// A part of a scene object. The hooks are called by the Player on the main thread:
// Awake and OnEnable when added, Start before the first Update, then Update,
// LateUpdate and FixedUpdate while enabled and active, OnDisable/OnDestroy at the end,
// OnApplicationQuit when the player quits; OnGUI whenever the immediate-mode labels
// are drawn (GUI::Collect). A failure thrown from a hook is logged as an exception and
// ends only that hook call.
class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  // None once the object is gone: the object clears it when it is freed (the component
  // is then destroyed too).
  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool value);
  // Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Frame tasks run on this component and stop with it (destroy or deactivation).
  Coroutine StartCoroutine(FrameTask routine);
  void StopCoroutine(const Coroutine& handle);
  void StopCoroutine(const FrameTask& routine);
  void StopAllCoroutines();

  template <typename T>
  std::shared_ptr<T> SharedAs() {
    T* typed = As<T>();
    return typed ? std::shared_ptr<T>(shared_from_this(), typed) : nullptr;
  }

  // This component as a T (a class derived from Component or an interface it
  // implements), or none: what dynamic_cast answers, remembered per dynamic type once
  // the component is on an object, so a look-up in a frame is an array index.
  template <typename T>
  T* As();
  template <typename T>
  const T* As() const {
    return const_cast<Component*>(this)->As<T>();
  }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The empty per-frame hooks note that the type does not use them, and the player
  // stops calling them on this component; an override never calls them.
  virtual void Update() { unusedHooks_ |= kUpdateHook; }
  virtual void LateUpdate() { unusedHooks_ |= kLateUpdateHook; }
  virtual void FixedUpdate() { unusedHooks_ |= kFixedUpdateHook; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnGUI() {}

 private:
  friend class GUI;
  friend class GameObject;
  friend class Player;
  friend class Scene;

  enum : uint8_t { kUpdateHook = 1, kLateUpdateHook = 2, kFixedUpdateHook = 4 };

  GameObject* gameObject_ = nullptr;
  uint32_t typeIndex_ = 0;  // of the dynamic type (ComponentTypeIndex), taken when attached; 0 before
  bool enabled_ = true;
  bool started_ = false;
  bool awoken_ = false;
  bool enableNotified_ = false;  // OnEnable was called and OnDisable not yet
  uint8_t unusedHooks_ = 0;      // k*Hook bits of the empty per-frame hooks seen so far
};

namespace detail {
// A dense number (from 1) for each component type seen, for the cast tables. Thread-safe.
uint32_t ComponentTypeIndex(const std::type_info& type);

inline constexpr std::ptrdiff_t kCastUnknown = std::numeric_limits<std::ptrdiff_t>::min();
inline constexpr std::ptrdiff_t kCastNone = std::numeric_limits<std::ptrdiff_t>::max();

// Per target type and thread: by dynamic type index, the offset from the Component to
// its T, kCastNone when it is no T, kCastUnknown when not yet asked. The offset is the
// same for every complete object of one dynamic type.
template <typename T>
std::vector<std::ptrdiff_t>& CastTable() {
  thread_local std::vector<std::ptrdiff_t> table;
  return table;
}
}  // namespace detail

template <typename T>
T* Component::As() {
  if constexpr (std::is_base_of_v<T, Component>) {
    return this;
  } else {
    if (typeIndex_ == 0) return dynamic_cast<T*>(this);
    std::vector<std::ptrdiff_t>& table = detail::CastTable<std::remove_cv_t<T>>();
    if (table.size() <= typeIndex_) table.resize(typeIndex_ + 1, detail::kCastUnknown);
    std::ptrdiff_t& offset = table[typeIndex_];
    char* self = reinterpret_cast<char*>(this);
    if (offset == detail::kCastUnknown) {
      T* typed = dynamic_cast<T*>(this);
      offset = typed ? reinterpret_cast<char*>(typed) - self : detail::kCastNone;
    }
    return offset == detail::kCastNone ? nullptr : reinterpret_cast<T*>(self + offset);
  }
}

}  // namespace Engine
