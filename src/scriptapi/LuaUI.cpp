/*
 * Exposes scene objects, input events, UI controls and the framework's UI components to Lua. A
 * script usually starts from a GameObject, asks it for a component by type name, and gets the
 * component as its bound class through a ComponentRef. That last step depends on the
 * RegisterComponentPusher call that accompanies a component's class, so the two belong together.
 * Events flow the other way: Lua functions are wrapped as C++ callbacks and stored in the control
 * or handler that raises the event. Scripts can hold an object after the engine has destroyed it,
 * so the bindings test for that before they reach into the hierarchy.
 */
#include "LuaUI.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "LuaComponentRef.h"
#include "LuaGraphic.h"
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

// Turns an engine pointer into the shared pointer that the bindings hand to Lua. The null test
// must come first, since shared_from_this on a null pointer is undefined behaviour. The static
// cast needs no runtime check because o is already known to be a GameObject.
std::shared_ptr<GameObject> Shared(GameObject* o) {
  return Engine::Object::IsNull(o) ? nullptr : std::static_pointer_cast<GameObject>(o->shared_from_this());
}

// The same conversion for other engine types, through their SharedAs. The word "template" in the
// call is required because the type of c depends on T; without it the "<" would be parsed as
// less-than.
template <class T>
std::shared_ptr<T> SharedOf(T* c) {
  return Engine::Object::IsNull(c) ? nullptr : c->template SharedAs<T>();
}

// Methods that use the transform or the component list test destroyed() first, because a Lua
// variable can outlive the scene object it names. On a destroyed object, lookups give nil, setters
// do nothing and AddComponent raises an error.
void BindGameObject(QuonLua::LuaEnv& env) {
  // One description serves the three component methods, GetComponent, AddComponent and
  // RemoveComponent, which all take the same registry names.
  const QuonLua::LuaParam type{"type", "the component type's name, as docs/components.md lists them"};
  // The layer setter keeps the low five bits, so the stored value stays in 0..31 whatever a script
  // passes: 33 is stored as 1, and -1 as 31.
  LuaClass<GameObject>(env, "Engine.GameObject", "A scene object: a place in the hierarchy with components")
      .Function("Create", [](std::string name) { return GameObject::Create(std::move(name)); },
                {.text = "A new active object at the scene root", .params = {{"name"}}, .notNil = true})
      .Function("Find", [](std::string path) { return Shared(GameObject::Find(path)); },
                {"An active object by name or \"a/b\" path", {{"path"}}, "nil when there is none"})
      .Property("name", [](const GameObject& g) { return g.name(); }, {"the object's name"})
      .Property("activeSelf", [](const GameObject& g) { return g.activeSelf(); },
                {"whether the object itself is active (its parents aside)"})
      .Property(
          "layer", [](const GameObject& g) { return g.layer; }, [](GameObject& g, int32_t v) { g.layer = v & 31; },
          {"its layer, 0..31 (a set value is taken modulo 32)"})
      .Method("SetActive", [](GameObject& g, bool active) { g.SetActive(active); },
              {"Activates or deactivates the object", {{"active"}}})
      .Method("FindChild",
              [](GameObject& g, std::string path) {
                // A destroyed object and a path without a match both end as a null transform,
                // which Shared turns into nil. The search starts from this object's transform,
                // unlike the static Find, which searches the scene.
                Engine::Transform* t = g.destroyed() ? nullptr : g.transform()->Find(path);
                return Shared(t ? t->gameObject() : nullptr);
              },
              {"A descendant by name or \"a/b\" path below this object", {{"path"}}, "nil when there is none"})
      .Method("GetComponent",
              [](GameObject& g, std::string type) {
                // The type is known only as a string at run time, so the result travels as a
                // generic ComponentRef. The class Lua sees is chosen when the ref is pushed.
                return ComponentRef{g.destroyed() ? nullptr : Engine::ComponentTypes::Find(g, type)};
              },
              {"The first component of a type, as its bound class", {type}, "nil without one or without a Lua class"})
      .Method("AddComponent",
              [](GameObject& g, std::string type) {
                // This raises an error instead of returning nil, because nil already has a meaning
                // here: the component was added but its type has no Lua class.
                if (g.destroyed()) throw std::runtime_error("AddComponent: the object has been destroyed");
                auto added = Engine::ComponentTypes::AddTo(g, type);
                if (!added) {
                  // An empty result means the registry does not know the name. The message repeats
                  // the name, so a misspelling can be seen in the script's error.
                  throw std::runtime_error("AddComponent: unknown component type \"" + type +
                                           "\" (quon api --components lists them)");
                }
                return ComponentRef{added.get()};
              },
              {"Adds a component of a registered type; an error for a name the registry does not know",
               {type},
               "the new component as its bound class (nil for a type without one)"})
      .Method("RemoveComponent",
              [](GameObject& g, std::string type) {
                // With two components of the type, one call removes the first and a second call is
                // needed for the other. A destroyed object counts as having none, so the result is
                // false.
                Engine::Component* found = g.destroyed() ? nullptr : Engine::ComponentTypes::Find(g, type);
                if (found) GameObject::Destroy(found);
                // After Destroy the pointer is compared with null and not dereferenced, so the
                // result does not depend on when the component's memory goes away.
                return found != nullptr;
              },
              {"Destroys the first component of a type", {type}, "false without one"})
      .Method("SetParent",
              [](GameObject& g, std::shared_ptr<GameObject> parent) {
                if (g.destroyed()) return;
                // A parent that IsNull reports as null is treated like nil, so the object moves to
                // the scene root and parent->transform() is not reached.
                g.transform()->SetParent(Engine::Object::IsNull(parent) ? nullptr : parent->transform());
              },
              {"Moves the object below another, keeping its local placement", {{"parent", "nil: the scene root"}}})
      .Method("SetPosition",
              [](GameObject& g, float x, float y, float z) {
                if (!g.destroyed()) g.transform()->set_position({x, y, z});
              },
              {"Sets the world position", {{"x"}, {"y"}, {"z"}}})
      .Method("GetPosition",
              [](GameObject& g) {
                // A destroyed object reports a default Vector3 instead of raising an error, so a
                // script that must tell this from a real position has to know that the object
                // still exists. The tuple becomes three separate Lua results, which spares scripts
                // a vector class.
                const Engine::Vector3 p = g.destroyed() ? Engine::Vector3{} : g.transform()->position();
                return std::tuple<float, float, float>(p.x, p.y, p.z);
              },
              {.text = "The world position", .returns = "x, y, z"})
      .Method("Destroy", [](GameObject& g) { GameObject::Destroy(&g); },
              {"Destroys the object with its components and children"});
  // A template is not part of the scene; Instantiate makes the copy that is. The copy starts at
  // the scene root, so a script that wants it elsewhere calls SetParent on the result.
  LuaClass<Engine::ObjectTemplate>(env, "Engine.ObjectTemplate", "A prefab: a scene object tree to make copies of")
      .Property("name", [](const Engine::ObjectTemplate& t) { return t.name(); }, {"the template's name"})
      .Method("Instantiate", [](Engine::ObjectTemplate& t) { return t.Instantiate(); },
              {"Makes a copy of the tree at the scene root", {}, "its root object"});
  // Scripts treat a sprite as a handle with a name. SpriteAnimation's frames is one place where
  // they receive such handles.
  LuaClass<Engine::Sprite>(env, "Engine.Sprite", "A rectangle of a texture to draw")
      .Property("name", [](const Engine::Sprite& s) { return s.name(); }, {"the sprite's name"});
}

void BindEventData(QuonLua::LuaEnv& env) {
  using Engine::PointerEventData;
  LuaClass<Engine::BaseEventData>(env, "Engine.BaseEventData", "An input event (a copy of the engine's)")
      .Property("used", [](const Engine::BaseEventData& e) { return e.used; }, {"whether a handler used it"});
  // The linked objects go through Shared, so a script reads nil when, for example, no object
  // received the press or the pointer is over nothing.
  LuaClass<PointerEventData>(env, "Engine.PointerEventData",
                             "A pointer event (a copy of the engine's), in screen pixels")
      .Extends<Engine::BaseEventData>()
      .Property("used", [](const PointerEventData& e) { return e.used; }, {"whether a handler used it"})
      .Property("pointerId", &PointerEventData::pointerId, {"which pointer (touch or mouse button)"})
      .Property("x", [](const PointerEventData& e) { return e.position.x; }, {"position"})
      .Property("y", [](const PointerEventData& e) { return e.position.y; }, {"position"})
      .Property("deltaX", [](const PointerEventData& e) { return e.delta.x; }, {"movement since the last event"})
      .Property("deltaY", [](const PointerEventData& e) { return e.delta.y; }, {"movement since the last event"})
      .Property("pressX", [](const PointerEventData& e) { return e.pressPosition.x; }, {"where the press began"})
      .Property("pressY", [](const PointerEventData& e) { return e.pressPosition.y; }, {"where the press began"})
      .Property("scrollX", [](const PointerEventData& e) { return e.scrollDelta.x; }, {"scroll amount"})
      .Property("scrollY", [](const PointerEventData& e) { return e.scrollDelta.y; }, {"scroll amount"})
      .Property("clickCount", &PointerEventData::clickCount, {"clicks in a row"})
      .Property("dragging", &PointerEventData::dragging, {"whether the pointer is dragging"})
      .Property("pointerPress", [](const PointerEventData& e) { return Shared(e.pointerPress()); },
                {"the object the press went to"})
      .Property("pointerEnter", [](const PointerEventData& e) { return Shared(e.pointerEnter()); },
                {"the object the pointer is over"})
      .Property("pointerDrag", [](const PointerEventData& e) { return Shared(e.pointerDrag()); },
                {"the object being dragged"})
      .Property("currentObject", [](const PointerEventData& e) { return Shared(e.pointerCurrentRaycast.gameObject()); },
                {"the object the pointer's ray cast hit"});
  // The direction is handed over as a plain number because its enum is not converted here, so
  // scripts compare it with 0..4. The two vector parts are available beside it for analogue input.
  LuaClass<Engine::AxisEventData>(env, "Engine.AxisEventData", "A move event from keys or a pad (a copy)")
      .Extends<Engine::BaseEventData>()
      .Property("used", [](const Engine::AxisEventData& e) { return e.used; }, {"whether a handler used it"})
      .Property("moveDir", [](const Engine::AxisEventData& e) { return static_cast<int32_t>(e.moveDir); },
                {"0 left, 1 up, 2 right, 3 down, 4 none"})
      .Property("moveX", [](const Engine::AxisEventData& e) { return e.moveVector.x; }, {"the move vector"})
      .Property("moveY", [](const Engine::AxisEventData& e) { return e.moveVector.y; }, {"the move vector"});
}

// Adds a Lua function to an engine event. The argument types are deduced from the event, so a
// listener's signature follows the C++ side: a UIEvent<bool> gives a callback of type void(bool),
// and a UIEvent without arguments gives void().
template <class... A>
void Listen(Engine::UIEvent<A...>& event, LuaFunction function) {
  // Nil is dropped here, before anything is stored, so the event does not gain a listener with no
  // function behind it. Listeners add up: passing the same function twice makes two calls per
  // event.
  if (function) event.AddListener(QuonLua::MakeCallback<void(A...)>(std::move(function)));
}

// Each block binds a control and then registers its pusher, which is what lets GetComponent and
// AddComponent return the control as that class. A control bound without its pusher would come
// back as nil from both, although its class exists.
void BindControls(QuonLua::LuaEnv& env) {
  using namespace Engine;
  // Clicks can have many listeners, and the binding offers no way to take out a single one.
  // RemoveAllListeners works on the button's own event, so it is not limited to functions added by
  // the calling script.
  LuaClass<Button>(env, "Engine.Button", "A clickable control")
      .Property("interactable", &Button::interactable, {"whether it takes input"})
      .Method("AddClickListener", [](Button& b, LuaCallback<void()> f) { Listen(b.onClick, std::move(f)); },
              {"Adds a function called on each click", {{"listener", "nil adds nothing"}}})
      .Method("RemoveAllListeners", [](Button& b) { b.onClick.RemoveAllListeners(); }, {"Drops every click listener"})
      .Method("Press", &Button::Press,
              {"Clicks it as the event system would: only when active, enabled and interactable",
               {},
               "whether the listeners ran"});
  RegisterComponentPusher<Button>();
  // The state has two ways in. Writing isOn informs the listeners, while SetIsOnWithoutNotify
  // suits a script that copies its own data into the toggle and does not want its listener to
  // answer.
  LuaClass<Toggle>(env, "Engine.Toggle", "An on/off control")
      .Property("interactable", &Toggle::interactable, {"whether it takes input"})
      .Property("isOn", &Toggle::isOn, &Toggle::set_isOn, {"its state; setting it tells the listeners"})
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify,
              {"Sets the state without telling the listeners", {{"value"}}})
      .Method("AddValueListener", [](Toggle& t, LuaCallback<void(bool)> f) { Listen(t.onValueChanged, std::move(f)); },
              {"Adds a function called each time the state changes", {{"listener", "", {}, {"isOn"}}}});
  RegisterComponentPusher<Toggle>();
  // The true passed to SetAllTogglesOff asks for the listeners to be told. It is fixed here, so
  // Lua gets no silent variant for a whole group.
  LuaClass<ToggleGroup>(env, "Engine.ToggleGroup", "Keeps at most one of its toggles on")
      .Property("allowSwitchOff", &ToggleGroup::allowSwitchOff, {"whether all may be off"})
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn, {"Whether one of its toggles is on"})
      .Method("SetAllTogglesOff", [](ToggleGroup& g) { g.SetAllTogglesOff(true); },
              {"Switches every toggle off, telling their listeners"});
  RegisterComponentPusher<ToggleGroup>();
  // The text getter returns by value, so Lua works from a copy that later typing does not change.
  // The three listener methods attach to three separate events, so one submitted entry can reach a
  // script through more than one of them.
  LuaClass<InputField>(env, "Engine.InputField", "A text entry control")
      .Property("interactable", &InputField::interactable, {"whether it takes input"})
      .Property(
          "text", [](const InputField& i) { return i.text(); }, [](InputField& i, std::string v) { i.set_text(v); },
          {"the entered text"})
      .Property("characterLimit", &InputField::characterLimit, {"most characters; 0 for no limit"})
      .Property("isFocused", &InputField::isFocused, {"whether it is being edited"})
      .Property("caretPosition", &InputField::caretPosition, &InputField::set_caretPosition,
                {"the caret's character index"})
      .Method("ActivateInputField", &InputField::ActivateInputField, {"Starts editing"})
      .Method("DeactivateInputField", &InputField::DeactivateInputField, {"Ends editing"})
      .Method("AddValueListener",
              [](InputField& i, LuaCallback<void(std::string)> f) { Listen(i.onValueChanged, std::move(f)); },
              {"Adds a function called each time the text changes", {{"listener", "", {}, {"text"}}}})
      .Method("AddEndEditListener",
              [](InputField& i, LuaCallback<void(std::string)> f) { Listen(i.onEndEdit, std::move(f)); },
              {"Adds a function called when editing ends", {{"listener", "", {}, {"text"}}}})
      .Method("AddSubmitListener",
              [](InputField& i, LuaCallback<void(std::string)> f) { Listen(i.onSubmit, std::move(f)); },
              {"Adds a function called when the text is submitted", {{"listener", "", {}, {"text"}}}});
  RegisterComponentPusher<InputField>();
  LuaClass<ScrollRect>(env, "Engine.ScrollRect", "A view that scrolls its content")
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::set_horizontalNormalizedPosition, {"0 at the left edge, 1 at the right"})
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::set_verticalNormalizedPosition, {"0 at the bottom, 1 at the top"})
      .Method("StopMovement", &ScrollRect::StopMovement, {"Stops the inertial movement"})
      .Method("AddValueListener",
              [](ScrollRect& s, LuaCallback<void(float, float)> f) {
                // Listen is not used for this event, so its nil check has to be repeated here.
                if (!f) return;
                // The event carries one Vector2 while the Lua listener expects two numbers. Listen
                // would forward the vector unchanged, so this lambda splits it into x and y.
                s.onValueChanged.AddListener([f = std::move(f)](Vector2 n) { f.Call(n.x, n.y); });
              },
              {"Adds a function called as the content moves, with the normalized position",
               {{"listener", "", {}, {"x", "y"}}}});
  RegisterComponentPusher<ScrollRect>();
  // Both recycling views travel as Engine.LoopScrollRect.
  LuaClass<LoopScrollRect>(env, "Engine.LoopScrollRect",
                           "A scroll view over many rows of one size that keeps objects only for the rows it shows")
      .Property("totalCount", &LoopScrollRect::totalCount, &LoopScrollRect::set_totalCount, {"how many rows"})
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::set_verticalNormalizedPosition, {"0 at the bottom, 1 at the top"})
      .Property("instantiatedCount", &LoopScrollRect::instantiatedCount, {"how many item objects were made"})
      .Method("SetItemCallback",
              [](LoopScrollRect& s, LuaCallback<void(std::shared_ptr<GameObject>, int32_t)> f) {
                // This is a single slot and not a list of listeners, so nil clears it, and setting
                // a second function replaces the first.
                if (!f) {
                  s.onItemShow = nullptr;
                  return;
                }
                // The Lua side takes a shared pointer while the view's own callback passes a raw
                // one. The typed callback is therefore built first, and the lambda below converts
                // the item on each call.
                auto cb = QuonLua::MakeCallback<void(std::shared_ptr<GameObject>, int32_t)>(std::move(f));
                // The view reuses its item objects for different rows, so the same item can arrive
                // again with another index. The function must therefore fill in everything that
                // differs between rows, or the previous row's content stays visible.
                s.onItemShow = [cb](GameObject* item, int32_t index) { cb(Shared(item), index); };
              },
              {"Sets the function that fills an item each time it takes a row",
               {{"callback", "nil for none", {}, {"item", "index"}}}})
      .Method(
          "RefillCells", [](LoopScrollRect& s, std::optional<int32_t> start) { s.RefillCells(start.value_or(0)); },
          {"Shows the rows from one at the top (left), filling every item again", {{"start", "row index; 0 when nil"}}})
      .Method("RefreshCells", &LoopScrollRect::RefreshCells, {"Fills the shown items again (the data changed)"})
      .Method("ScrollToCell", &LoopScrollRect::ScrollToCell, {"RefillCells from that row", {{"index", "row index"}}})
      .Method("GetShownRange",
              [](LoopScrollRect& s) {
                // The pair is repacked as a tuple, which Lua receives as two results instead of
                // one object. A script can test the first for -1 to see that no row is shown.
                const auto range = s.shownRange();
                return std::tuple<int32_t, int32_t>(range.first, range.second);
              },
              {.text = "The rows shown now", .returns = "first and last row; -1, -1 when none"});
  // The first type names the bound class and the second the concrete component. Two registrations
  // are needed because the vertical and horizontal views are different C++ types that share one
  // Lua class; without the second, a horizontal view would have no class to be returned as.
  RegisterComponentPusher<LoopScrollRect, LoopVerticalScrollRect>();
  RegisterComponentPusher<LoopScrollRect, LoopHorizontalScrollRect>();
  // The two wrap modes are the values of Text's horizontalOverflow and verticalOverflow below.
  QuonLua::LuaEnum<Engine::HorizontalWrapMode>(env, "Engine.HorizontalWrapMode", "What a text does at its width")
      .Value("Wrap", Engine::HorizontalWrapMode::Wrap, "breaks lines")
      .Value("Overflow", Engine::HorizontalWrapMode::Overflow, "runs past the edge");
  // Overflow appears in both enums but as values of two different types, so each property must be
  // given the one from its own enum.
  QuonLua::LuaEnum<Engine::VerticalWrapMode>(env, "Engine.VerticalWrapMode", "What a text does at its height")
      .Value("Truncate", Engine::VerticalWrapMode::Truncate, "drops the lines that do not fit")
      .Value("Overflow", Engine::VerticalWrapMode::Overflow, "runs past the edge");
  // The class is kept in a variable, unlike its neighbours, because it must be passed to
  // GraphicMembers.
  LuaClass<Text> text(env, "Engine.Text", "A UI text");
  text.Extends<Engine::Graphic>();
  // GraphicMembers adds the members shared by graphics and returns the class, so the chain
  // continues with what belongs to Text alone.
  GraphicMembers(text)
      .Property("text", &Text::text, {"what it shows"})
      .Property("fontSize", &Text::fontSize, {"point size"})
      .Property("alignment", &Text::alignment, {"where the text sits in its rectangle (Engine.TextAnchor)"})
      .Property("horizontalOverflow", &Text::horizontalOverflow, {"what it does at its width"})
      .Property("verticalOverflow", &Text::verticalOverflow, {"what it does at its height"});
  RegisterComponentPusher<Text>();
  // This class does not extend Engine.Graphic, so the graphic members given to Text are absent
  // here and the label brings its own alpha property.
  LuaClass<TextMeshLabel>(env, "Engine.TextMeshLabel", "A text drawn as a mesh")
      .Property(
          "text", [](const TextMeshLabel& t) { return t.text(); },
          [](TextMeshLabel& t, std::string v) { t.set_text(std::move(v)); }, {"what it shows"})
      .Property("alpha", &TextMeshLabel::alpha, &TextMeshLabel::set_alpha, {"opacity, 0..1"})
      .Property("fontSize", &TextMeshLabel::fontSize, {"point size"});
  RegisterComponentPusher<TextMeshLabel>();
  // Because writing value informs the listeners, a listener that writes the value again can cause
  // a further call of itself.
  LuaClass<Slider>(env, "Engine.Slider", "A control with a handle along a range")
      .Property("value", &Slider::value, &Slider::set_value, {"the handle's value; setting it tells the listeners"})
      .Method("AddValueListener", [](Slider& s, LuaCallback<void(float)> f) { Listen(s.onValueChanged, std::move(f)); },
              {"Adds a function called each time the value changes", {{"listener", "", {}, {"value"}}}});
  RegisterComponentPusher<Slider>();
  // AddOptions appends, so replacing the list takes ClearOptions first; otherwise the old options
  // stay ahead of the new ones and shift their indices.
  LuaClass<Dropdown>(env, "Engine.Dropdown", "A control that picks one of its options")
      .Property("value", &Dropdown::value, &Dropdown::set_value,
                {"the chosen option's index; setting it tells the listeners"})
      .Method("AddOptions", &Dropdown::AddOptions, {"Adds options after the present ones", {{"texts"}}})
      .Method("ClearOptions", &Dropdown::ClearOptions, {"Drops every option"})
      .Method("Show", &Dropdown::Show, {"Opens the list"})
      .Method("Hide", &Dropdown::Hide, {"Closes the list"})
      .Method("AddValueListener",
              [](Dropdown& d, LuaCallback<void(int32_t)> f) { Listen(d.onValueChanged, std::move(f)); },
              {"Adds a function called each time the choice changes", {{"listener", "", {}, {"value"}}}});
  RegisterComponentPusher<Dropdown>();
  // main is a function of the class and takes no camera. Which size property matters depends on
  // orthographic: fieldOfView applies to a perspective view, and an orthographicSize of 5 shows 10
  // units from bottom to top.
  LuaClass<Camera>(env, "Engine.Camera", "A camera")
      .Function("main", [] { return SharedOf(Camera::main()); }, {"The main camera", {}, "nil when there is none"})
      .Property("fieldOfView", &Camera::fieldOfView, {"vertical, in degrees"})
      .Property("orthographic", &Camera::orthographic, {"whether it projects without perspective"})
      .Property("orthographicSize", &Camera::orthographicSize, {"half the view's height, orthographic"});
  RegisterComponentPusher<Camera>();
  LuaClass<Canvas>(env, "Engine.Canvas", "The root of a UI tree")
      .Property("sortingOrder", &Canvas::sortingOrder, {"higher draws on top"});
  RegisterComponentPusher<Canvas>();
}

// A handler's action set by a script: the script's function stays readable.
struct ScriptAction {
  // This is a named type and not a lambda so that the action property can later recognise it
  // inside the handler's stored callable and read this function back.
  LuaCallback<void(int32_t, EventDataRef)> f;
  // The ref wraps the address of the engine's event, which is in use for the duration of this
  // call. Scripts are given a copy, so changing or keeping eventData does not touch the original.
  void operator()(int32_t code, Engine::BaseEventData& data) const { f.Call(code, EventDataRef{&data}); }
};

// Serves both the SetCallback method and the setter of the action property, so the two cannot
// drift apart.
template <class H>
void SetScriptAction(H& h, LuaCallback<void(int32_t, EventDataRef)> f) {
  // Nil must empty the handler's slot. Storing a ScriptAction around an empty function would make
  // the slot look occupied, and each event would then try to call nothing.
  if (f) {
    h.SetCallback(ScriptAction{std::move(f)});
  } else {
    h.SetCallback(nullptr);
  }
}

// Binds what all the event handlers have in common and returns the class, so that a caller can go
// on chaining members of its own.
template <class H>
LuaClass<H> BindHandler(QuonLua::LuaEnv& env, const char* path, const char* text) {
  LuaClass<H> bound(env, path, text);
  bound.Method("SetCallback", &SetScriptAction<H>,
               {"Sets the function its events are forwarded to",
                {{"callback", "nil for none; eventData is a copy of the engine's", {}, {"code", "eventData"}}}});
  // Reading action gives back the very function a script set, which allows a script to save it,
  // install another and restore the first later.
  bound.Property("action",
                 [](const H& h) {
                   // target returns null when the slot is empty or holds some other callable, such
                   // as one set from C++. Both cases yield an empty callback, which Lua reads as
                   // nil, so nil does not prove that the handler has no action.
                   const auto* a = h.action.template target<ScriptAction>();
                   return a ? a->f : LuaCallback<void(int32_t, EventDataRef)>();
                 },
                 &SetScriptAction<H>,
                 {.text = "the same callback as SetCallback's; nil when none or when the framework set it",
                  .args = {"code", "eventData"}});
  // The pusher is registered here for every handler type, so the calls in BindUI need no separate
  // registration line.
  RegisterComponentPusher<H>();
  return bound;
}

// Adds the event mask to a handler. A script has to set both a callback and a mask, because the
// mask starts at 0 and a callback alone then receives nothing.
template <class H>
void BindFilteringHandler(QuonLua::LuaEnv& env, const char* path, const char* text) {
  // A sum works as a mask as long as each code is added once: bits 1 and 4 give 5, which selects
  // both, but adding 4 twice gives 8, which is a different bit. SetListenEvent goes through the
  // handler's method, while eventId writes the field directly.
  BindHandler<H>(env, path, text)
      .Method("SetListenEvent", [](H& h, int32_t mask) { h.SetListenEvent(mask); },
              {"Sets which events are forwarded", {{"mask", "the sum of the QuonCore.UI.EventId codes wanted"}}})
      .Property(
          "eventId", [](const H& h) { return h.eventId; }, [](H& h, int32_t v) { h.eventId = v; },
          {"the mask of codes forwarded; 0 (at first) forwards nothing"});
}

// Binds the framework's own UI layer on top of the engine classes: the kinds and event codes
// first, then the handlers that forward those codes, then the animations, the item groups and the
// screen loader.
void BindUI(QuonLua::LuaEnv& env) {
  using namespace QuonCore::UI;
  QuonLua::LuaEnum<UICompType> kinds(env, "QuonCore.UI.UICompType", "The kind of component a UI behaviour item holds");
  // The kinds run from 0 to 31 and then jump to 101, so they are listed instead of counted. A kind
  // added to the C++ enum must be added here as well, or scripts will have no name for it.
  for (int32_t v : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 101}) {
    // The Lua name comes from the same function that C++ uses to name kinds, so the names need no
    // second table here.
    const std::string name = UICompTypeName(static_cast<UICompType>(v));
    kinds.Value(name, static_cast<UICompType>(v), v == 0 ? "no component" : "a component of kind " + name);
  }
  // These endings are joined to the texts below. The first part of each sum is made a std::string
  // because two C strings cannot be added; "pressed: " then becomes "pressed: a PointerHandler
  // code (a bit of its mask)".
  const char* kPointer = "a PointerHandler code (a bit of its mask)";
  const char* kDrag = "a DragHandler code (a bit of its mask)";
  const char* kSelect = "a SelectHandler code (a bit of its mask)";
  // The last four codes name a handler but no mask, since those handlers are bound without one.
  // They still arrive as the callback's first argument, so one function can serve several handlers
  // and tell them apart.
  QuonLua::LuaStaticClass(env, "QuonCore.UI.EventId", "The codes the UI event handlers forward")
      .Constant("POINTER_ENTER", EventId::POINTER_ENTER, {std::string("pointer entered: ") + kPointer})
      .Constant("POINTER_EXIT", EventId::POINTER_EXIT, {std::string("pointer left: ") + kPointer})
      .Constant("POINTER_DOWN", EventId::POINTER_DOWN, {std::string("pressed: ") + kPointer})
      .Constant("POINTER_UP", EventId::POINTER_UP, {std::string("released: ") + kPointer})
      .Constant("POINTER_CLICK", EventId::POINTER_CLICK, {std::string("clicked: ") + kPointer})
      .Constant("DRAG_INIT", EventId::DRAG_INIT, {std::string("a drag may start: ") + kDrag})
      .Constant("DRAG_BEGIN", EventId::DRAG_BEGIN, {std::string("a drag started: ") + kDrag})
      .Constant("DRAG", EventId::DRAG, {std::string("dragging: ") + kDrag})
      .Constant("DRAG_END", EventId::DRAG_END, {std::string("a drag ended: ") + kDrag})
      .Constant("DROP", EventId::DROP, {std::string("dropped on: ") + kDrag})
      .Constant("SELECT_UPDATE", EventId::SELECT_UPDATE, {std::string("each frame while selected: ") + kSelect})
      .Constant("SELECT", EventId::SELECT, {std::string("selected: ") + kSelect})
      .Constant("DESELECT", EventId::DESELECT, {std::string("deselected: ") + kSelect})
      .Constant("SCROLL", EventId::SCROLL, {"scrolled (ScrollHandler)"})
      .Constant("MOVE", EventId::MOVE, {"a move event (MoveHandler)"})
      .Constant("SUBMIT", EventId::SUBMIT, {"submitted (SubmitHandler)"})
      .Constant("CANCEL", EventId::CANCEL, {"cancelled (CancelHandler)"});
  // For these three handlers, SetListenEvent or eventId decides what gets through, and each should
  // be given codes from its own family.
  BindFilteringHandler<PointerHandler>(env, "QuonCore.UI.PointerHandler",
                                       "Forwards its object's pointer events the mask selects");
  BindFilteringHandler<DragHandler>(env, "QuonCore.UI.DragHandler",
                                    "Forwards its object's drag and drop events the mask selects");
  BindFilteringHandler<SelectHandler>(env, "QuonCore.UI.SelectHandler",
                                      "Forwards its object's selection events the mask selects");
  // These four have no mask in Lua, so setting a callback is the one step a script takes to
  // receive their events.
  BindHandler<ScrollHandler>(env, "QuonCore.UI.ScrollHandler", "Forwards its object's scroll events");
  BindHandler<MoveHandler>(env, "QuonCore.UI.MoveHandler", "Forwards its object's move events");
  BindHandler<SubmitHandler>(env, "QuonCore.UI.SubmitHandler", "Forwards its object's submit events");
  BindHandler<CancelHandler>(env, "QuonCore.UI.CancelHandler", "Forwards its object's cancel events");
  LuaClass<ButtonScale>(env, "QuonCore.UI.ButtonScale", "Grows a button while it is pressed")
      .Property("scaleX", &ButtonScale::scaleX, {"the pressed scale across"})
      .Property("scaleY", &ButtonScale::scaleY, {"the pressed scale up"})
      .Property("duration", &ButtonScale::duration, {"seconds to reach the scale"});
  RegisterComponentPusher<ButtonScale>();
  // Play begins again at frame 0, so it is not a resume after Pause. The frames property returns a
  // copy of the list, so editing the Lua table does not change what the animation shows.
  LuaClass<SpriteAnimation>(env, "QuonCore.UI.SpriteAnimation", "Steps a UI image through sprites")
      .Method("Play", &SpriteAnimation::Play, {"Unpauses and shows frame 0"})
      .Method("Pause", &SpriteAnimation::Pause, {"Stops stepping"})
      .Method("UpdateSprite", &SpriteAnimation::UpdateSprite,
              {"Shows one frame; nothing for an index out of range", {{"index", "0-based"}}})
      .Property("frameCount", &SpriteAnimation::frameCount, {"how many frames"})
      .Property("frames", [](const SpriteAnimation& a) { return a.frames; }, {"the sprites, in order"})
      .Property("fps", &SpriteAnimation::fps, {"frames per second"})
      .Property("ignoreTimeScale", &SpriteAnimation::ignoreTimeScale, {"whether it steps in real time"})
      .Property("loop", &SpriteAnimation::loop, {"whether it starts again after the last frame"})
      .Property("group", &SpriteAnimation::group, {"the name of the group whose members show the same frame"});
  RegisterComponentPusher<SpriteAnimation>();
  // The class path has no namespace, so scripts find it under the bare name and not beside the
  // other QuonCore.UI classes.
  LuaClass<AtlasSpriteUV>(env, "AtlasSpriteUV", "Hands its image's atlas rectangle to the image's material")
      .Method("Refresh", &AtlasSpriteUV::Refresh, {"Sets the material's _UVRect and _UVScale from the sprite"});
  RegisterComponentPusher<AtlasSpriteUV>();
  LuaClass<UIBehaviourItem>(env, "QuonCore.UI.UIBehaviourItem", "One entry of a UI behaviour group")
      .Function("New",
                [](int32_t id, UICompType compType, ComponentRef comp, std::shared_ptr<GameObject> sceneObject) {
                  // The item is given plain pointers, so creating it does not hand over the shared
                  // pointer that Lua passed in. A nil scene object becomes a null pointer here,
                  // and nil for comp is accepted in the same way.
                  return std::make_shared<UIBehaviourItem>(id, compType, comp.component, sceneObject.get());
                },
                {.text = "A new item",
                 .params = {{"id"}, {"compType"}, {"comp", "any bound component, or nil"}, {"sceneObject"}},
                 .notNil = true})
      .Property("id", &UIBehaviourItem::id, {"its id in the group"})
      .Property("compType", &UIBehaviourItem::compType, {"the kind of its component"})
      .Property("comp", [](const UIBehaviourItem& i) { return ComponentRef{i.comp()}; },
                {"its component; nil when unset or destroyed"})
      .Property("sceneObject", [](const UIBehaviourItem& i) { return Shared(i.sceneObject()); },
                {"its scene object; nil when unset or destroyed"})
      .Method("UpdateType", &UIBehaviourItem::UpdateType,
              {"UpdateCompType, then SceneObject when there is a scene object but no component"})
      .Method("UpdateCompType", &UIBehaviourItem::UpdateCompType,
              {"Sets compType from the component's exact type; unchanged when none matches"});
  LuaClass<UIBehaviourGroup>(env, "QuonCore.UI.UIBehaviourGroup", "A screen's authored list of UI items by id")
      .Function("Get",
                [](std::shared_ptr<GameObject> o) {
                  // The object is tested before the lookup, so nil gives nil instead of an error.
                  // An object without a group gives the same answer.
                  return Engine::Object::IsNull(o) ? nullptr : o->GetComponent<UIBehaviourGroup>();
                },
                {"The group on an object", {{"obj"}}, "nil without one"})
      .Function("FindType",
                [](int32_t kind) -> std::string {
                  // The kind arrives as a plain number and is cast without a range check, so a
                  // number with no matching type ends in the empty string returned below.
                  const auto type = UIBehaviourGroup::FindType(static_cast<UICompType>(kind));
                  if (!type) return "";
                  int status = 0;
                  // __cxa_demangle allocates its result with malloc, so the owner must release it
                  // with std::free and not with delete. It turns "N6Engine6ButtonE" into
                  // "Engine::Button".
                  std::unique_ptr<char, void (*)(void*)> name(
                      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
                  // A status other than 0 means that the name could not be decoded, and the raw
                  // type name is returned instead, so a known kind still gives some text. The
                  // string is copied before the buffer is freed at the end of the lambda.
                  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
                },
                {"The C++ name of the engine type that stands for a kind (\"Engine::Button\")",
                 {{"kind", "a QuonCore.UI.UICompType value"}},
                 "empty for a kind without one"})
      .Property("items", [](const UIBehaviourGroup& g) { return g.items; }, {"its items, in order"})
      .Method("GetItem",
              [](UIBehaviourGroup& g, int32_t id) -> std::shared_ptr<UIBehaviourItem> {
                // The items are searched in order and empty entries are skipped. With ids 3, 7 and
                // 7, asking for 7 gives the second entry, and the third cannot be reached by id.
                // The search is linear, so a script that needs an item often should keep it.
                for (const auto& item : g.items) {
                  if (item && item->id == id) return item;
                }
                return nullptr;
              },
              {"The item of an id", {{"id"}}, "nil without one"})
      .Method("GetItemObject", &UIBehaviourGroup::GetItemObject,
              {"The scene object of the item of an id: its own, else its component's", {{"id"}}, "nil without one"});
  RegisterComponentPusher<UIBehaviourGroup>();
  // The canvas goes through SharedOf, so a script that asks when no root canvas exists gets nil
  // and should test for it.
  QuonLua::LuaStaticClass(env, "QuonCore.UI.UIMgr", "The UI's root")
      .Function("GetRootCanvas", [] { return SharedOf(UIMgr::GetRootCanvas()); },
                {"The root canvas", {}, "nil when there is none"});
  // Load returns a template that still has to be instantiated, and it can be kept to make several
  // copies. Show does both steps and puts the instance under "Canvas", whereas a copy made by a
  // script from Load's result starts at the scene root.
  QuonLua::LuaStaticClass(env, "QuonCore.UI.UIPrefabLoader", "Loads UI screens")
      .Function(
          "Load", [](std::string path) { return UIPrefabLoader::Load(path); },
          {"The template at a resource path", {{"path"}}, "nil, with an error logged, when missing or not a template"})
      .Function("Show", [](std::string path) { return UIPrefabLoader::Show(path); },
                {"Loads a template and makes an instance of it under \"Canvas\"", {{"path"}}, "nil when either fails"});
}

}  // namespace

// The order follows use: event data and controls refer to GameObject, and the handlers in BindUI
// pass on the event classes. A new class fits best after the ones that its members mention.
void RegisterLuaUI(QuonLua::LuaEnv& env) {
  BindGameObject(env);
  BindEventData(env);
  BindControls(env);
  BindUI(env);
}

}  // namespace QuonCore::Api
