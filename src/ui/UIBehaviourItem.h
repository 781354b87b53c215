#pragma once
#include <cstdint>
#include <memory>

#include "UICompType.h"

namespace Engine {
class Component;
class GameObject;
}  // namespace Engine

namespace QuonCore::UI {

// One numbered part of a UI template: the component it stands for and/or its scene
// object. The references are weak: the template's instance owns them, and a part
// destroyed on its own reads as none. Main thread only.
class UIBehaviourItem {
 public:
  UIBehaviourItem() = default;
  UIBehaviourItem(int32_t id, UICompType compType, Engine::Component* comp, Engine::GameObject* sceneObject);

  int32_t id = 0;
  UICompType compType = UICompType::None;

  // None when unset or destroyed.
  Engine::Component* comp() const;
  Engine::GameObject* sceneObject() const;
  void set_comp(Engine::Component* value);
  void set_sceneObject(Engine::GameObject* value);

  // UpdateCompType, then SceneObject when there is no component but a scene object.
  void UpdateType();
  // Sets compType from the exact run-time type of the component (a subclass of a
  // listed type does not match); unchanged when there is no component or no kind matches.
  void UpdateCompType();

 private:
  std::weak_ptr<Engine::Component> comp_;
  std::weak_ptr<Engine::GameObject> sceneObject_;
};

}  // namespace QuonCore::UI
