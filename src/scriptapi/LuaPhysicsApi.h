#pragma once
#include <memory>
#include <tuple>

#include "engine/core/Vector.h"
#include "engine/physics/Collider.h"

namespace QuonLua {
class LuaEnv;
}

namespace QuonCore::Api {

// A ray-cast hit as Lua holds it (Engine.RaycastHit): the collider is reached weakly,
// so a hit kept by a script never outlives what it hit.
struct LuaRaycastHit {
  std::weak_ptr<Engine::Collider> collider;
  Engine::Vector3 point, normal;
  float distance = 0;
};
// The script form of a cast's result: (hit, hitInfo), hitInfo nil when nothing was hit.
std::tuple<bool, std::shared_ptr<LuaRaycastHit>> LuaRaycastResult(bool found, const Engine::RaycastHit& hit);

// Exposes QuonCore.Api.PhysicsApi with Engine.Ray, Engine.RaycastHit and the
// Engine.QueryTriggerInteraction enumeration to Lua. Main thread.
void RegisterLuaPhysicsApi(QuonLua::LuaEnv& env);

}  // namespace QuonCore::Api
