/*
 * Finds, for a component's exact C++ type, the function that pushes it to Lua. Bindings fill the
 * map through RegisterComponentPusher, and PushComponent reads it.
 */
#include "LuaComponentRef.h"

#include <map>

namespace QuonCore::Api {
namespace {
std::map<std::type_index, std::function<void(lua_State*, Engine::Component*)>>& Pushers() {
  static std::map<std::type_index, std::function<void(lua_State*, Engine::Component*)>> pushers;
  return pushers;
}
}  // namespace

void RegisterComponentPusher(std::type_index type, std::function<void(lua_State*, Engine::Component*)> push) {
  Pushers()[type] = std::move(push);
}

void PushComponent(lua_State* L, Engine::Component* component) {
  // Must come before typeid, which throws std::bad_typeid for a dereferenced null pointer.
  if (Engine::Object::IsNull(component)) {
    lua_pushnil(L);
    return;
  }
  // The lookup does not try base classes, so a subclass needs its own entry.
  auto it = Pushers().find(typeid(*component));
  if (it == Pushers().end()) {
    lua_pushnil(L);
    return;
  }
  it->second(L, component);
}

}  // namespace QuonCore::Api
