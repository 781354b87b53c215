#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "UIBehaviourItem.h"
#include "UICompType.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace QuonCore::UI {

// The numbered parts of a UI template, through which scripts and the launch screens
// reach them. Authored in templates as type "UIBehaviourGroup" with
//   "items": [{"id": 2, "compType": 1 or "Text", "comp": {"$object": "Tips", "$component": "Text"},
//              "sceneObject": {"$object": "Tips"}}, null, ...]
// (null entries stay none). Main thread only.
class UIBehaviourGroup : public Engine::Component {
 public:
  std::vector<std::shared_ptr<UIBehaviourItem>> items;

  // The first non-empty entry with that id, in array order; none when there is none.
  UIBehaviourItem* GetItem(int32_t id) const;
  // Item `id`'s component as T: its `comp`, else the first T on its scene object.
  template <typename T>
  std::shared_ptr<T> GetItemComponent(int32_t id) const {
    UIBehaviourItem* item = GetItem(id);
    if (!item) return nullptr;
    if (auto* c = dynamic_cast<T*>(item->comp())) return c->template SharedAs<T>();
    if (Engine::GameObject* o = item->sceneObject()) return o->GetComponent<T>();
    return nullptr;
  }
  // Item `id`'s scene object: its own, else its component's.
  std::shared_ptr<Engine::GameObject> GetItemObject(int32_t id) const;

  // The engine type that stands for a kind: the scene-object type for SceneObject, the
  // component base type for None and values outside the table. Always set.
  static std::optional<std::type_index> FindType(UICompType type);

  // Makes the type known to templates, with the framework's other UI components.
  // Idempotent; UIMgr::Init does it, and screens that instantiate templates before it
  // may call it themselves.
  static void RegisterType();
};

}  // namespace QuonCore::UI
