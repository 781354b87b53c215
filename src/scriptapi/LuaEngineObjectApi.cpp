/*
 * Keeps a table from bound class to a getter that turns a Lua userdata of that class into its
 * engine object, and builds the liveness test on it. Classes are entered where they are bound;
 * EngineObjectAt and IsNull then walk the table until a key matches the value. A class that was
 * never entered is treated as no engine object, so IsNull answers false for it even after its
 * object is destroyed. The click helper for overlays is bound here too.
 */
#include "LuaEngineObjectApi.h"

#include <map>

#include "EventApi.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventData.h"

namespace QuonCore::Api {
namespace {

// Made on the first call, so a binding may register its class at any time without depending on the
// order in which statics are set up.
std::map<const void*, Engine::Object* (*)(void*)>& Classes() {
  static std::map<const void*, Engine::Object* (*)(void*)> classes;
  return classes;
}

// IsNull(obj): true for nil and for a destroyed (or released) engine object; any other
// value is not an engine object and so not null.
bool IsNull(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return true;
  for (const auto& [key, get] : Classes()) {
    // The getter runs only after the key matched, as it casts the raw userdata to a shared pointer
    // of that very class. A released pointer yields null, which counts as null too.
    if (QuonLua::detail::IsObjectOf(L, 1, key)) return Engine::Object::IsNull(get(lua_touserdata(L, 1)));
  }
  return false;
}

}  // namespace

Engine::Object* EngineObjectAt(lua_State* L, int index) {
  // Other value types hold no object and skip the search.
  if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
  for (const auto& [key, get] : Classes()) {
    if (QuonLua::detail::IsObjectOf(L, index, key)) return get(lua_touserdata(L, index));
  }
  return nullptr;
}

void RegisterEngineObjectClass(const void* classKey, Engine::Object* (*get)(void* userdata)) {
  // Registering a class again overwrites its entry with the new getter, so repeated calls leave no
  // duplicates.
  Classes()[classKey] = get;
}

std::vector<const void*> EngineObjectClassKeys() {
  std::vector<const void*> keys;
  for (const auto& entry : Classes()) keys.push_back(entry.first);
  return keys;
}

void RegisterLuaEngineObjectApi(QuonLua::LuaEnv& env) {
  // These classes are entered by hand; component classes enter themselves through
  // RegisterComponentPusher.
  RegisterEngineObjectClass<Engine::Object>();
  RegisterEngineObjectClass<Engine::GameObject>();
  RegisterEngineObjectClass<Engine::ObjectTemplate>();
  RegisterEngineObjectClass<Engine::Texture2D>();
  RegisterEngineObjectClass<Engine::Sprite>();
  RegisterEngineObjectClass<Engine::AnimationClip>();
  RegisterEngineObjectClass<Engine::SpriteAtlas>();
  QuonLua::LuaStaticClass(env, "QuonCore.Api.EngineObjectApi", "The liveness test of engine objects")
      .Function("IsNull", [](lua_State* L) { return IsNull(L); },
                {"Whether a value is nil or a destroyed (or released) engine object; any other value is not null",
                 {{"obj", "any value", "any"}}});
  QuonLua::LuaStaticClass(env, "QuonCore.Api.EventApi", "Input event helpers")
      .Function("ExcuteClickEventThrough",
                [](std::shared_ptr<Engine::PointerEventData> eventData) {
                  if (eventData) EventApi::ExcuteClickEventThrough(*eventData);
                },
                {"Passes a click on an overlay to the first UI receiver below it", {{"eventData", "nothing for nil"}}});
}

}  // namespace QuonCore::Api
