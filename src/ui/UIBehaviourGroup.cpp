/*
 * Looks up the numbered parts of a UI template and tells the template system how to build them.
 * RegisterType adds the reader for "items", which turns each array entry into a UIBehaviourItem
 * with its references resolved; GetItem and GetItemObject later search that list by id. FindType
 * maps a kind to a C++ type, and UIBehaviourItem scans that mapping the other way to find the kind
 * of a component.
 */
#include "UIBehaviourGroup.h"

#include <mutex>

#include "AutoFit.h"
#include "ButtonScale.h"
#include "EventHandlers.h"
#include "NoDrawGraphic.h"
#include "UIComponentRegistry.h"
#include "animation/SpriteAnimation.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LoopScrollRect.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace QuonCore::UI {
namespace {

// Accepts both spellings a template may use: 1 and "Text" give the same kind. A number is cast as
// it stands, so one outside the table is kept, while an unknown name becomes None.
UICompType ReadCompType(const Engine::SerializedValue& v) {
  if (v.IsNumber()) return static_cast<UICompType>(static_cast<int32_t>(v.AsInt()));
  return ParseUICompType(v.AsString()).value_or(UICompType::None);
}

}  // namespace

// The result is borrowed: it stays valid only while items, or another shared pointer, still holds
// the entry.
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
  // The cast brings the pointer from shared_from_this back to GameObject. Returning a shared
  // pointer lets the caller keep the object alive, which the item's weak reference does not do.
  return o ? std::dynamic_pointer_cast<Engine::GameObject>(o->shared_from_this()) : nullptr;
}

std::optional<std::type_index> UIBehaviourGroup::FindType(UICompType type) {
  switch (type) {
    case UICompType::Text: return typeid(Engine::Text);
    case UICompType::Image: return typeid(Engine::Image);
    case UICompType::RawImage: return typeid(Engine::RawImage);
    case UICompType::Mask: return typeid(Engine::Mask);
    case UICompType::RectMask2D: return typeid(Engine::RectMask2D);
    case UICompType::Button: return typeid(Engine::Button);
    case UICompType::Toggle: return typeid(Engine::Toggle);
    case UICompType::ToggleGroup: return typeid(Engine::ToggleGroup);
    case UICompType::Slider: return typeid(Engine::Slider);
    case UICompType::Scrollbar: return typeid(Engine::Scrollbar);
    case UICompType::DropDown: return typeid(Engine::Dropdown);
    case UICompType::InputField: return typeid(Engine::InputField);
    case UICompType::ScrollRect: return typeid(Engine::ScrollRect);
    case UICompType::LoopHorizontalScrollRect: return typeid(Engine::LoopHorizontalScrollRect);
    case UICompType::LoopVerticalScrollRect: return typeid(Engine::LoopVerticalScrollRect);
    case UICompType::LayoutElement: return typeid(Engine::LayoutElement);
    case UICompType::ContentSizeFitter: return typeid(Engine::ContentSizeFitter);
    case UICompType::AspectRatioFitter: return typeid(Engine::AspectRatioFitter);
    case UICompType::HorizontalLayoutGroup: return typeid(Engine::HorizontalLayoutGroup);
    case UICompType::VerticalLayoutGroup: return typeid(Engine::VerticalLayoutGroup);
    case UICompType::GridLayoutGroup: return typeid(Engine::GridLayoutGroup);
    case UICompType::PointerHandler: return typeid(PointerHandler);
    case UICompType::DragHandler: return typeid(DragHandler);
    case UICompType::ScrollHandler: return typeid(ScrollHandler);
    case UICompType::SelectHandler: return typeid(SelectHandler);
    case UICompType::MoveHandler: return typeid(MoveHandler);
    case UICompType::SubmitHandler: return typeid(SubmitHandler);
    case UICompType::CancelHandler: return typeid(CancelHandler);
    case UICompType::ButtonScale: return typeid(ButtonScale);
    case UICompType::SpriteAnimation: return typeid(SpriteAnimation);
    case UICompType::NoDrawGraphic: return typeid(NoDrawGraphic);
    case UICompType::SceneObject: return typeid(Engine::GameObject);
    case UICompType::None: break;
  }
  // None and unlisted numbers such as 50 end here, so a caller cannot recognise an unknown kind by
  // an empty result; it gets the component base type instead.
  return typeid(Engine::Component);
}

void UIBehaviourGroup::RegisterType() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Has its own once flag, so it does nothing here if the other UI types were already registered
    // by a direct call.
    RegisterFrameworkUITypes();
    using namespace Engine::ComponentFields;
    Engine::ComponentTypes::Register<UIBehaviourGroup>(
        "UIBehaviourGroup", "numbers the parts of a screen for the scripts and the framework",
        Fields<UIBehaviourGroup>{Custom<UIBehaviourGroup>(
            "items", Engine::FieldKind::Array, "[]",
            "the parts, each {\"id\": N, \"compType\": KIND, \"comp\": component reference} or {\"id\": N, "
            "\"compType\": \"SceneObject\", \"sceneObject\": object reference}; KIND is a UICompType name or "
            "number; null keeps a place",
            [](UIBehaviourGroup& group, const Engine::SerializedValue& f, const Engine::InstanceRefs& refs) {
              // Replaces instead of appending, so reading the field again does not leave earlier
              // parts in front, where GetItem would find them first.
              group.items.clear();
              for (const auto& entry : f.items()) {
                if (entry.IsNull()) {
                  // The empty slot keeps the array positions of the entries after it; GetItem
                  // steps over it.
                  group.items.push_back(nullptr);
                  continue;
                }
                // Both references are looked up for every entry, and the item accepts null for
                // either. It keeps them weakly, so this list does not prolong the life of the
                // objects it numbers.
                group.items.push_back(std::make_shared<UIBehaviourItem>(
                    static_cast<int32_t>(entry["id"].AsInt()), ReadCompType(entry["compType"]),
                    refs.ResolveAs<Engine::Component>(entry["comp"]),
                    refs.ResolveAs<Engine::GameObject>(entry["sceneObject"])));
              }
            })});
  });
}

}  // namespace QuonCore::UI
