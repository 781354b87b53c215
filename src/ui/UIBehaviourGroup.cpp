#include "UIBehaviourGroup.h"

#include <mutex>

#include "engine/GameObject.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace QuonCore::UI {
namespace {

UICompType ReadCompType(const Engine::SerializedValue& v) {
  if (v.IsNumber()) return static_cast<UICompType>(static_cast<int32_t>(v.AsInt()));
  return ParseUICompType(v.AsString()).value_or(UICompType::None);
}

}  // namespace

UIBehaviourItem* UIBehaviourGroup::GetItem(int32_t id) const {
  for (const auto& item : items) {
    if (item && item->id == id) return item.get();
  }
  return nullptr;
}

std::shared_ptr<Engine::GameObject> UIBehaviourGroup::GetItemObject(int32_t id) const {
  UIBehaviourItem* item = GetItem(id);
  Engine::GameObject* o = item ? item->sceneObject() : nullptr;
  if (!o && item && item->comp()) o = item->comp()->gameObject();
  return o ? std::dynamic_pointer_cast<Engine::GameObject>(o->shared_from_this()) : nullptr;
}

std::optional<std::type_index> UIBehaviourGroup::FindType(UICompType type) {
  switch (type) {
    case UICompType::Text: return std::type_index(typeid(Engine::Text));
    case UICompType::Image: return std::type_index(typeid(Engine::Image));
    case UICompType::RawImage: return std::type_index(typeid(Engine::RawImage));
    case UICompType::Button: return std::type_index(typeid(Engine::Button));
    case UICompType::Slider: return std::type_index(typeid(Engine::Slider));
    case UICompType::SceneObject: return std::type_index(typeid(Engine::GameObject));
    default: break;
  }
  if (UICompTypeName(type) == std::string_view("Unknown") || type == UICompType::None) {
    return std::type_index(typeid(Engine::Component));
  }
  return std::nullopt;
}

void UIBehaviourGroup::RegisterType() {
  static std::once_flag once;
  std::call_once(once, [] {
    Engine::ComponentTypes::Register<UIBehaviourGroup>(
        "UIBehaviourGroup",
        [](UIBehaviourGroup& group, const Engine::SerializedValue& f, const Engine::InstanceRefs& refs) {
          group.items.clear();
          for (const auto& entry : f["items"].items()) {
            if (entry.IsNull()) {
              group.items.push_back(nullptr);
              continue;
            }
            group.items.push_back(std::make_shared<UIBehaviourItem>(
                static_cast<int32_t>(entry["id"].AsInt()), ReadCompType(entry["compType"]),
                refs.ResolveAs<Engine::Component>(entry["comp"]),
                refs.ResolveAs<Engine::GameObject>(entry["sceneObject"])));
          }
        });
  });
}

}  // namespace QuonCore::UI
