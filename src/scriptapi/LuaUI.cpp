#include "LuaUI.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LuaComponentRef.h"
#include "animation/ImageAnimation.h"
#include "animation/SpriteAnimation.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LoopScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/Toggle.h"
#include "lua/LuaBind.h"
#include "ui/ButtonScale.h"
#include "ui/EventHandlers.h"
#include "ui/EventId.h"
#include "ui/UIBehaviourGroup.h"
#include "ui/UIMgr.h"
#include "ui/UIPrefabLoader.h"

namespace QuonCore::Api {
namespace {

using Engine::GameObject;
using QuonLua::LuaCallback;
using QuonLua::LuaClass;
using QuonLua::LuaFunction;

std::shared_ptr<GameObject> Shared(GameObject* o) {
  return Engine::Object::IsNull(o) ? nullptr : std::static_pointer_cast<GameObject>(o->shared_from_this());
}

template <class T>
std::shared_ptr<T> SharedOf(T* c) {
  return Engine::Object::IsNull(c) ? nullptr : c->template SharedAs<T>();
}

void BindGameObject(QuonLua::LuaEnv& env) {
  LuaClass<GameObject>(env, "Engine.GameObject")
      .Function("Create", [](std::string name) { return GameObject::Create(std::move(name)); })
      // An active object by name or "a/b" path; nil when there is none.
      .Function("Find", [](std::string path) { return Shared(GameObject::Find(path)); })
      .Property("name", [](const GameObject& g) { return g.name(); })
      .Property("activeSelf", [](const GameObject& g) { return g.activeSelf(); })
      .Property(
          "layer", [](const GameObject& g) { return g.layer; }, [](GameObject& g, int32_t v) { g.layer = v & 31; })
      .Method("SetActive", [](GameObject& g, bool active) { g.SetActive(active); })
      .Method("FindChild",
              [](GameObject& g, std::string path) {
                Engine::Transform* t = g.destroyed() ? nullptr : g.transform()->Find(path);
                return Shared(t ? t->gameObject() : nullptr);
              })
      // The first component of that type name (as the templates name it); nil without one.
      .Method("GetComponent",
              [](GameObject& g, std::string type) {
                return ComponentRef{g.destroyed() ? nullptr : Engine::ComponentTypes::Find(g, type)};
              })
      .Method("SetPosition",
              [](GameObject& g, float x, float y, float z) {
                if (!g.destroyed()) g.transform()->set_position({x, y, z});
              })
      .Method("GetPosition",
              [](GameObject& g) {
                const Engine::Vector3 p = g.destroyed() ? Engine::Vector3{} : g.transform()->position();
                return std::tuple<float, float, float>(p.x, p.y, p.z);
              })
      .Method("Destroy", [](GameObject& g) { GameObject::Destroy(&g); });
  LuaClass<Engine::ObjectTemplate>(env, "Engine.ObjectTemplate")
      .Property("name", [](const Engine::ObjectTemplate& t) { return t.name(); })
      .Method("Instantiate", [](Engine::ObjectTemplate& t) { return t.Instantiate(); });
  LuaClass<Engine::Sprite>(env, "Engine.Sprite").Property("name", [](const Engine::Sprite& s) { return s.name(); });
}

void BindEventData(QuonLua::LuaEnv& env) {
  using Engine::PointerEventData;
  LuaClass<Engine::BaseEventData>(env, "Engine.BaseEventData").Property("used", [](const Engine::BaseEventData& e) {
    return e.used;
  });
  LuaClass<PointerEventData>(env, "Engine.PointerEventData")
      .Property("pointerId", &PointerEventData::pointerId)
      .Property("x", [](const PointerEventData& e) { return e.position.x; })
      .Property("y", [](const PointerEventData& e) { return e.position.y; })
      .Property("deltaX", [](const PointerEventData& e) { return e.delta.x; })
      .Property("deltaY", [](const PointerEventData& e) { return e.delta.y; })
      .Property("pressX", [](const PointerEventData& e) { return e.pressPosition.x; })
      .Property("pressY", [](const PointerEventData& e) { return e.pressPosition.y; })
      .Property("scrollX", [](const PointerEventData& e) { return e.scrollDelta.x; })
      .Property("scrollY", [](const PointerEventData& e) { return e.scrollDelta.y; })
      .Property("clickCount", &PointerEventData::clickCount)
      .Property("dragging", &PointerEventData::dragging)
      .Property("pointerPress", [](const PointerEventData& e) { return Shared(e.pointerPress()); })
      .Property("pointerEnter", [](const PointerEventData& e) { return Shared(e.pointerEnter()); })
      .Property("pointerDrag", [](const PointerEventData& e) { return Shared(e.pointerDrag()); })
      .Property("currentObject",
                [](const PointerEventData& e) { return Shared(e.pointerCurrentRaycast.gameObject()); });
  LuaClass<Engine::AxisEventData>(env, "Engine.AxisEventData")
      .Property("moveDir", [](const Engine::AxisEventData& e) { return static_cast<int32_t>(e.moveDir); })
      .Property("moveX", [](const Engine::AxisEventData& e) { return e.moveVector.x; })
      .Property("moveY", [](const Engine::AxisEventData& e) { return e.moveVector.y; });
}

template <class... A>
void Listen(Engine::UIEvent<A...>& event, LuaFunction function) {
  if (function) event.AddListener(QuonLua::MakeCallback<void(A...)>(std::move(function)));
}

void BindControls(QuonLua::LuaEnv& env) {
  using namespace Engine;
  LuaClass<Button>(env, "Engine.Button")
      .Property("interactable", &Button::interactable)
      .Method("AddClickListener", [](Button& b, LuaCallback<void()> f) { Listen(b.onClick, std::move(f)); })
      .Method("RemoveAllListeners", [](Button& b) { b.onClick.RemoveAllListeners(); })
      .Method("Press", &Button::Press);
  RegisterComponentPusher<Button>();
  LuaClass<Toggle>(env, "Engine.Toggle")
      .Property("interactable", &Toggle::interactable)
      .Property("isOn", &Toggle::isOn, &Toggle::set_isOn)
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
      .Method("AddValueListener", [](Toggle& t, LuaCallback<void(bool)> f) { Listen(t.onValueChanged, std::move(f)); });
  RegisterComponentPusher<Toggle>();
  LuaClass<ToggleGroup>(env, "Engine.ToggleGroup")
      .Property("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
      .Method("SetAllTogglesOff", [](ToggleGroup& g) { g.SetAllTogglesOff(true); });
  RegisterComponentPusher<ToggleGroup>();
  LuaClass<InputField>(env, "Engine.InputField")
      .Property("interactable", &InputField::interactable)
      .Property(
          "text", [](const InputField& i) { return i.text(); }, [](InputField& i, std::string v) { i.set_text(v); })
      .Property("characterLimit", &InputField::characterLimit)
      .Property("isFocused", &InputField::isFocused)
      .Property("caretPosition", &InputField::caretPosition, &InputField::set_caretPosition)
      .Method("ActivateInputField", &InputField::ActivateInputField)
      .Method("DeactivateInputField", &InputField::DeactivateInputField)
      .Method("AddValueListener",
              [](InputField& i, LuaCallback<void(std::string)> f) { Listen(i.onValueChanged, std::move(f)); })
      .Method("AddEndEditListener",
              [](InputField& i, LuaCallback<void(std::string)> f) { Listen(i.onEndEdit, std::move(f)); })
      .Method("AddSubmitListener",
              [](InputField& i, LuaCallback<void(std::string)> f) { Listen(i.onSubmit, std::move(f)); });
  RegisterComponentPusher<InputField>();
  LuaClass<ScrollRect>(env, "Engine.ScrollRect")
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::set_horizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::set_verticalNormalizedPosition)
      .Method("StopMovement", &ScrollRect::StopMovement)
      .Method("AddValueListener", [](ScrollRect& s, LuaCallback<void(float, float)> f) {
        if (!f) return;
        s.onValueChanged.AddListener([f = std::move(f)](Vector2 n) { f.Call(n.x, n.y); });
      });
  RegisterComponentPusher<ScrollRect>();
  // Both recycling views travel as Engine.LoopScrollRect.
  LuaClass<LoopScrollRect>(env, "Engine.LoopScrollRect")
      .Property("totalCount", &LoopScrollRect::totalCount, &LoopScrollRect::set_totalCount)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::set_verticalNormalizedPosition)
      .Property("instantiatedCount", &LoopScrollRect::instantiatedCount)
      // fn(itemObject, index), each time an item takes a row.
      .Method("SetItemCallback",
              [](LoopScrollRect& s, LuaCallback<void(std::shared_ptr<GameObject>, int32_t)> f) {
                if (!f) {
                  s.onItemShow = nullptr;
                  return;
                }
                auto cb = QuonLua::MakeCallback<void(std::shared_ptr<GameObject>, int32_t)>(std::move(f));
                s.onItemShow = [cb](GameObject* item, int32_t index) { cb(Shared(item), index); };
              })
      .Method("RefillCells", [](LoopScrollRect& s, std::optional<int32_t> start) { s.RefillCells(start.value_or(0)); })
      .Method("RefreshCells", &LoopScrollRect::RefreshCells)
      .Method("ScrollToCell", &LoopScrollRect::ScrollToCell)
      .Method("GetShownRange", [](LoopScrollRect& s) {
        const auto range = s.shownRange();
        return std::tuple<int32_t, int32_t>(range.first, range.second);
      });
  RegisterComponentPusher<LoopScrollRect, LoopVerticalScrollRect>();
  RegisterComponentPusher<LoopScrollRect, LoopHorizontalScrollRect>();
  QuonLua::LuaEnum<Engine::HorizontalWrapMode>(env, "Engine.HorizontalWrapMode")
      .Value("Wrap", Engine::HorizontalWrapMode::Wrap)
      .Value("Overflow", Engine::HorizontalWrapMode::Overflow);
  QuonLua::LuaEnum<Engine::VerticalWrapMode>(env, "Engine.VerticalWrapMode")
      .Value("Truncate", Engine::VerticalWrapMode::Truncate)
      .Value("Overflow", Engine::VerticalWrapMode::Overflow);
  LuaClass<Text>(env, "Engine.Text")
      .Property("text", &Text::text)
      .Property("fontSize", &Text::fontSize)
      .Property("alignment", &Text::alignment)
      .Property("horizontalOverflow", &Text::horizontalOverflow)
      .Property("verticalOverflow", &Text::verticalOverflow);
  RegisterComponentPusher<Text>();
  LuaClass<TextMeshLabel>(env, "Engine.TextMeshLabel")
      .Property(
          "text", [](const TextMeshLabel& t) { return t.text(); },
          [](TextMeshLabel& t, std::string v) { t.set_text(std::move(v)); })
      .Property("alpha", &TextMeshLabel::alpha, &TextMeshLabel::set_alpha)
      .Property("fontSize", &TextMeshLabel::fontSize);
  RegisterComponentPusher<TextMeshLabel>();
  LuaClass<Slider>(env, "Engine.Slider")
      .Property("value", &Slider::value, &Slider::set_value)
      .Method("AddValueListener",
              [](Slider& s, LuaCallback<void(float)> f) { Listen(s.onValueChanged, std::move(f)); });
  RegisterComponentPusher<Slider>();
  LuaClass<Dropdown>(env, "Engine.Dropdown")
      .Property("value", &Dropdown::value, &Dropdown::set_value)
      .Method("AddOptions", &Dropdown::AddOptions)
      .Method("ClearOptions", &Dropdown::ClearOptions)
      .Method("Show", &Dropdown::Show)
      .Method("Hide", &Dropdown::Hide)
      .Method("AddValueListener",
              [](Dropdown& d, LuaCallback<void(int32_t)> f) { Listen(d.onValueChanged, std::move(f)); });
  RegisterComponentPusher<Dropdown>();
  LuaClass<Camera>(env, "Engine.Camera")
      .Function("main", [] { return SharedOf(Camera::main()); })
      .Property("fieldOfView", &Camera::fieldOfView)
      .Property("orthographic", &Camera::orthographic)
      .Property("orthographicSize", &Camera::orthographicSize);
  RegisterComponentPusher<Camera>();
  LuaClass<Canvas>(env, "Engine.Canvas").Property("sortingOrder", &Canvas::sortingOrder);
  RegisterComponentPusher<Canvas>();
}

// A handler's action set by a script: the script's function stays readable.
struct ScriptAction {
  LuaCallback<void(int32_t, EventDataRef)> f;
  void operator()(int32_t code, Engine::BaseEventData& data) const { f.Call(code, EventDataRef{&data}); }
};

template <class H>
void SetScriptAction(H& h, LuaCallback<void(int32_t, EventDataRef)> f) {
  if (f) {
    h.SetCallback(ScriptAction{std::move(f)});
  } else {
    h.SetCallback(nullptr);
  }
}

template <class H>
LuaClass<H> BindHandler(QuonLua::LuaEnv& env, const char* path) {
  LuaClass<H> bound(env, path);
  // fn(code, eventData): eventData is a copy of the engine's event data.
  bound.Method("SetCallback", &SetScriptAction<H>);
  // The same callback as a field; an action set by the framework itself reads as nil.
  bound.Property(
      "action",
      [](const H& h) {
        const auto* a = h.action.template target<ScriptAction>();
        return a ? a->f : LuaCallback<void(int32_t, EventDataRef)>();
      },
      &SetScriptAction<H>);
  RegisterComponentPusher<H>();
  return bound;
}

template <class H>
void BindFilteringHandler(QuonLua::LuaEnv& env, const char* path) {
  BindHandler<H>(env, path)
      .Method("SetListenEvent", [](H& h, int32_t mask) { h.SetListenEvent(mask); })
      .Property(
          "eventId", [](const H& h) { return h.eventId; }, [](H& h, int32_t v) { h.eventId = v; });
}

void BindUI(QuonLua::LuaEnv& env) {
  using namespace QuonCore::UI;
  QuonLua::LuaEnum<UICompType> kinds(env, "QuonCore.UI.UICompType");
  for (int32_t v : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 101}) {
    kinds.Value(UICompTypeName(static_cast<UICompType>(v)), static_cast<UICompType>(v));
  }
  QuonLua::LuaStaticClass(env, "QuonCore.UI.EventId")
      .Constant("POINTER_ENTER", EventId::POINTER_ENTER)
      .Constant("POINTER_EXIT", EventId::POINTER_EXIT)
      .Constant("POINTER_DOWN", EventId::POINTER_DOWN)
      .Constant("POINTER_UP", EventId::POINTER_UP)
      .Constant("POINTER_CLICK", EventId::POINTER_CLICK)
      .Constant("DRAG_INIT", EventId::DRAG_INIT)
      .Constant("DRAG_BEGIN", EventId::DRAG_BEGIN)
      .Constant("DRAG", EventId::DRAG)
      .Constant("DRAG_END", EventId::DRAG_END)
      .Constant("DROP", EventId::DROP)
      .Constant("SELECT_UPDATE", EventId::SELECT_UPDATE)
      .Constant("SELECT", EventId::SELECT)
      .Constant("DESELECT", EventId::DESELECT)
      .Constant("SCROLL", EventId::SCROLL)
      .Constant("MOVE", EventId::MOVE)
      .Constant("SUBMIT", EventId::SUBMIT)
      .Constant("CANCEL", EventId::CANCEL);
  BindFilteringHandler<PointerHandler>(env, "QuonCore.UI.PointerHandler");
  BindFilteringHandler<DragHandler>(env, "QuonCore.UI.DragHandler");
  BindFilteringHandler<SelectHandler>(env, "QuonCore.UI.SelectHandler");
  BindHandler<ScrollHandler>(env, "QuonCore.UI.ScrollHandler");
  BindHandler<MoveHandler>(env, "QuonCore.UI.MoveHandler");
  BindHandler<SubmitHandler>(env, "QuonCore.UI.SubmitHandler");
  BindHandler<CancelHandler>(env, "QuonCore.UI.CancelHandler");
  LuaClass<ButtonScale>(env, "QuonCore.UI.ButtonScale")
      .Property("scaleX", &ButtonScale::scaleX)
      .Property("scaleY", &ButtonScale::scaleY)
      .Property("duration", &ButtonScale::duration);
  RegisterComponentPusher<ButtonScale>();
  LuaClass<SpriteAnimation>(env, "QuonCore.UI.SpriteAnimation")
      .Method("Play", &SpriteAnimation::Play)
      .Method("Pause", &SpriteAnimation::Pause)
      .Method("UpdateSprite", &SpriteAnimation::UpdateSprite)
      .Property("frameCount", &SpriteAnimation::frameCount)
      .Property("frames", [](const SpriteAnimation& a) { return a.frames; })
      .Property("fps", &SpriteAnimation::fps)
      .Property("ignoreTimeScale", &SpriteAnimation::ignoreTimeScale)
      .Property("loop", &SpriteAnimation::loop)
      .Property("group", &SpriteAnimation::group);
  RegisterComponentPusher<SpriteAnimation>();
  // Refresh(): hands the image's sprite rectangle to its material (_UVRect, _UVScale).
  LuaClass<AtlasSpriteUV>(env, "AtlasSpriteUV").Method("Refresh", &AtlasSpriteUV::Refresh);
  RegisterComponentPusher<AtlasSpriteUV>();
  LuaClass<UIBehaviourItem>(env, "QuonCore.UI.UIBehaviourItem")
      // New(id, compType, comp, sceneObject): comp is any bound component, or nil.
      .Function("New",
                [](int32_t id, UICompType compType, ComponentRef comp, std::shared_ptr<GameObject> sceneObject) {
                  return std::make_shared<UIBehaviourItem>(id, compType, comp.component, sceneObject.get());
                })
      .Property("id", &UIBehaviourItem::id)
      .Property("compType", &UIBehaviourItem::compType)
      .Property("comp", [](const UIBehaviourItem& i) { return ComponentRef{i.comp()}; })
      .Property("sceneObject", [](const UIBehaviourItem& i) { return Shared(i.sceneObject()); })
      .Method("UpdateType", &UIBehaviourItem::UpdateType)
      .Method("UpdateCompType", &UIBehaviourItem::UpdateCompType);
  LuaClass<UIBehaviourGroup>(env, "QuonCore.UI.UIBehaviourGroup")
      // The group on an object; nil without one.
      .Function("Get",
                [](std::shared_ptr<GameObject> o) {
                  return Engine::Object::IsNull(o) ? nullptr : o->GetComponent<UIBehaviourGroup>();
                })
      // The C++ name of the engine type that stands for a kind ("Engine::Button").
      .Function("FindType",
                [](int32_t kind) -> std::string {
                  const auto type = UIBehaviourGroup::FindType(static_cast<UICompType>(kind));
                  if (!type) return "";
                  int status = 0;
                  std::unique_ptr<char, void (*)(void*)> name(
                      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
                  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
                })
      .Property("items", [](const UIBehaviourGroup& g) { return g.items; })
      .Method("GetItem",
              [](UIBehaviourGroup& g, int32_t id) -> std::shared_ptr<UIBehaviourItem> {
                for (const auto& item : g.items) {
                  if (item && item->id == id) return item;
                }
                return nullptr;
              })
      .Method("GetItemObject", &UIBehaviourGroup::GetItemObject);
  RegisterComponentPusher<UIBehaviourGroup>();
  QuonLua::LuaStaticClass(env, "QuonCore.UI.UIMgr").Function("GetRootCanvas", [] {
    return SharedOf(UIMgr::GetRootCanvas());
  });
  QuonLua::LuaStaticClass(env, "QuonCore.UI.UIPrefabLoader")
      .Function("Load", [](std::string path) { return UIPrefabLoader::Load(path); })
      .Function("Show", [](std::string path) { return UIPrefabLoader::Show(path); });
}

}  // namespace

void RegisterLuaUI(QuonLua::LuaEnv& env) {
  BindGameObject(env);
  BindEventData(env);
  BindControls(env);
  BindUI(env);
}

}  // namespace QuonCore::Api
