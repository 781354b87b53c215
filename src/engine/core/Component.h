#pragma once
#include <memory>
#include <string>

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
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnGUI() {}

 private:
  friend class GUI;
  friend class GameObject;
  friend class Player;
  friend class Scene;

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool awoken_ = false;
  bool enableNotified_ = false;  // OnEnable was called and OnDisable not yet
};

}  // namespace Engine
