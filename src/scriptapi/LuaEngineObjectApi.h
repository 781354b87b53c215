#pragma once
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

// Bound classes whose objects are engine objects, so that any of them can be tested
// for liveness from Lua. Called where such a class is bound.
void RegisterEngineObjectClass(const void* classKey, Engine::Object* (*get)(void* userdata));
template <class T>
void RegisterEngineObjectClass() {
  RegisterEngineObjectClass(&QuonLua::detail::ClassKey<T>::key, [](void* userdata) -> Engine::Object* {
    return static_cast<std::shared_ptr<T>*>(userdata)->get();
  });
}

// The class keys registered so far (each a metatable key of the Lua registry).
std::vector<const void*> EngineObjectClassKeys();

// The engine object held by the userdata of a registered class at `index`; none for
// nil and any other value.
Engine::Object* EngineObjectAt(lua_State* L, int index);

// Exposes QuonCore.Api.EngineObjectApi (IsNull) and QuonCore.Api.EventApi
// (ExcuteClickEventThrough) to Lua. Main thread.
void RegisterLuaEngineObjectApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
