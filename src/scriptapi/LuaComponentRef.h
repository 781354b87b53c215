#pragma once
// A component handed to Lua as its own bound class: a pusher per exact C++ type is
// registered with the class's binding; a component of an unbound type reads as nil.
#include <functional>
#include <memory>
#include <typeindex>

#include "LuaEngineObjectApi.h"
#include "engine/core/Component.h"
#include "engine/ui/EventData.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

struct ComponentRef {
  Engine::Component* component = nullptr;
};

// Registers T's pusher; called where T is bound.
void RegisterComponentPusher(std::type_index type, std::function<void(lua_State*, Engine::Component*)> push);
// Components of exact type `Exact` travel as the bound class `Bound` (itself or a base).
template <class Bound, class Exact = Bound>
void RegisterComponentPusher() {
  RegisterEngineObjectClass<Bound>();
  RegisterComponentPusher(typeid(Exact), [](lua_State* L, Engine::Component* c) {
    QuonLua::PushObject(L, static_cast<Bound*>(static_cast<Exact*>(c))->template SharedAs<Bound>());
  });
}
void PushComponent(lua_State* L, Engine::Component* component);

// The event data of a UI event, handed to Lua as a copy of its own class. A script may
// keep the copy beyond the event and its event system, so the copy names none (its
// users fall back to the current one).
struct EventDataRef {
  Engine::BaseEventData* data = nullptr;
};

}  // namespace QuonCore::Api

namespace QuonLua {

template <>
struct LuaType<QuonCore::Api::ComponentRef> {
  // The component's own bound class, or nil.
  static constexpr const char* kLuaName = "any";
  // nil is none; any other value must be a live component of a bound class.
  static QuonCore::Api::ComponentRef Check(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return {};
    auto* component = dynamic_cast<Engine::Component*>(QuonCore::Api::EngineObjectAt(L, index));
    if (!component || component->destroyed()) detail::ThrowTypeError(L, index, "component");
    return {component};
  }
  static int Push(lua_State* L, QuonCore::Api::ComponentRef ref) {
    QuonCore::Api::PushComponent(L, ref.component);
    return 1;
  }
};

template <>
struct LuaType<QuonCore::Api::EventDataRef> {
  static constexpr const char* kLuaName = "(Engine.PointerEventData|Engine.AxisEventData|Engine.BaseEventData)?";
  static int Push(lua_State* L, QuonCore::Api::EventDataRef ref) {
    if (auto* p = dynamic_cast<Engine::PointerEventData*>(ref.data)) {
      PushCopy(L, *p);
    } else if (auto* a = dynamic_cast<Engine::AxisEventData*>(ref.data)) {
      PushCopy(L, *a);
    } else if (ref.data) {
      PushCopy(L, *ref.data);
    } else {
      lua_pushnil(L);
    }
    return 1;
  }
  template <class T>
  static void PushCopy(lua_State* L, const T& data) {
    auto copy = std::make_shared<T>(data);
    copy->eventSystem = nullptr;
    PushObject(L, std::move(copy));
  }
};

}  // namespace QuonLua
