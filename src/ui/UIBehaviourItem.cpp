/*
 * Holds a part's component and scene object through weak pointers and derives its kind from them.
 * WeakOf stores a reference and Live reads it back, so the accessors and the type updates see null
 * once the object is gone.
 */
#include "UIBehaviourItem.h"

#include <typeindex>
#include <typeinfo>

#include "UIBehaviourGroup.h"
#include "engine/core/GameObject.h"

namespace QuonCore::UI {
namespace {

template <typename T>
std::weak_ptr<T> WeakOf(T* object) {
  if (Engine::Object::IsNull(object)) return {};
  return std::dynamic_pointer_cast<T>(object->shared_from_this());
}

// The locked pointer is released on return, so the result is borrowed and lasts only while another
// owner holds the object.
template <typename T>
T* Live(const std::weak_ptr<T>& weak) {
  auto object = weak.lock();
  return Engine::Object::IsNull(object) ? nullptr : object.get();
}

}  // namespace

UIBehaviourItem::UIBehaviourItem(int32_t id, UICompType compType, Engine::Component* comp,
                                 Engine::GameObject* sceneObject)
    : id(id), compType(compType), comp_(WeakOf(comp)), sceneObject_(WeakOf(sceneObject)) {}

Engine::Component* UIBehaviourItem::comp() const { return Live(comp_); }
Engine::GameObject* UIBehaviourItem::sceneObject() const { return Live(sceneObject_); }
void UIBehaviourItem::set_comp(Engine::Component* value) { comp_ = WeakOf(value); }
void UIBehaviourItem::set_sceneObject(Engine::GameObject* value) { sceneObject_ = WeakOf(value); }

void UIBehaviourItem::UpdateType() {
  UpdateCompType();
  if (!comp() && sceneObject()) compType = UICompType::SceneObject;
}

void UIBehaviourItem::UpdateCompType() {
  Engine::Component* c = comp();
  if (!c) return;
  const std::type_index actual(typeid(*c));
  // Covers Text (1) to NoDrawGraphic (31). None is left out because FindType gives it the
  // component base type, and SceneObject (101) is set by UpdateType.
  for (int32_t kind = 1; kind <= 31; ++kind) {
    const auto type = UIBehaviourGroup::FindType(static_cast<UICompType>(kind));
    if (type && *type == actual) {
      compType = static_cast<UICompType>(kind);
      return;
    }
  }
}

}  // namespace QuonCore::UI
