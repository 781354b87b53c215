/*
 * Binds ray casts, rays and hits to Lua. Raycast reads the Lua stack itself because it accepts two
 * argument forms, runs the cast through PhysicsApi and hands the engine's hit to LuaRaycastResult.
 * That function turns it into a LuaRaycastHit, which scripts keep and query. Vectors cross the
 * border as three separate numbers in both directions.
 */
#include "LuaPhysicsApi.h"

#include <limits>
#include <optional>

#include "PhysicsApi.h"
#include "engine/core/GameObject.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {
namespace {

using Engine::QueryTriggerInteraction;
using Engine::Vector3;

// Reads a required argument at a stack index; Lua counts these from 1.
template <class T>
T Arg(lua_State* L, int index) {
  return QuonLua::LuaType<T>::Check(L, index);
}
// Reads an optional argument: nil gives the fallback, so a script can skip maxDistance with nil
// and still pass a layer mask.
template <class T>
T Arg(lua_State* L, int index, T fallback) {
  return QuonLua::LuaType<std::optional<T>>::Check(L, index).value_or(fallback);
}
// Takes three consecutive stack slots. The braces fix the reading order from left to right, so x
// is checked first.
Vector3 ArgVector(lua_State* L, int index) {
  return {Arg<float>(L, index), Arg<float>(L, index + 1), Arg<float>(L, index + 2)};
}

// Raycast(ray, [maxDistance, layerMask, queryTriggerInteraction]) or
// Raycast(ox, oy, oz, dx, dy, dz, [maxDistance, layerMask, queryTriggerInteraction]);
// the optional arguments default as the engine's do.
std::tuple<bool, std::shared_ptr<LuaRaycastHit>> Raycast(lua_State* L) {
  // The first argument alone decides the form: a bound Ray object there selects the short one, and
  // otherwise six numbers are expected.
  const bool byRay = QuonLua::detail::IsObjectOf(L, 1, &QuonLua::detail::ClassKey<Engine::Ray>::key);
  // Index of the first optional argument: a ray fills slot 1, so the options are at 2, 3 and 4;
  // six numbers fill slots 1 to 6, so they are at 7, 8 and 9.
  const int rest = byRay ? 2 : 7;
  Engine::Ray ray;
  if (byRay) {
    ray = *QuonLua::CheckObject<Engine::Ray>(L, 1);
  } else {
    // The direction is passed on as the script gave it, whereas Engine.Ray.New makes it unit
    // length first.
    ray = {ArgVector(L, 1), ArgVector(L, 4)};
  }
  // Infinity stands for no limit on the distance.
  const float maxDistance = Arg<float>(L, rest, std::numeric_limits<float>::infinity());
  const int32_t layerMask = Arg<int32_t>(L, rest + 1, Engine::Physics::DefaultRaycastLayers);
  const auto triggers = Arg<QueryTriggerInteraction>(L, rest + 2, QueryTriggerInteraction::UseGlobal);
  Engine::RaycastHit hit;
  const bool found = byRay ? PhysicsApi::Raycast(ray, hit, maxDistance, layerMask, triggers)
                           : PhysicsApi::Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
  return LuaRaycastResult(found, hit);
}

// Lets a binding return a vector as three Lua results.
std::tuple<float, float, float> Triple(const Vector3& v) { return {v.x, v.y, v.z}; }

}  // namespace

// Found decides whether hit is read at all, so after a miss its contents do not matter.
std::tuple<bool, std::shared_ptr<LuaRaycastHit>> LuaRaycastResult(bool found, const Engine::RaycastHit& hit) {
  if (!found) return {false, nullptr};
  auto out = std::make_shared<LuaRaycastHit>();
  // The weak reference is set only for a live collider. Otherwise it stays empty and gameObject
  // reads as nil, while point, normal and distance are still filled in.
  if (hit.collider && !hit.collider->destroyed()) out->collider = hit.collider->SharedAs<Engine::Collider>();
  out->point = hit.point;
  out->normal = hit.normal;
  out->distance = hit.distance;
  return {true, out};
}

void RegisterLuaPhysicsApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaEnum<QueryTriggerInteraction>(env, "Engine.QueryTriggerInteraction",
                                            "Whether a ray cast hits trigger colliders")
      .Value("UseGlobal", QueryTriggerInteraction::UseGlobal, "as the engine's global setting says")
      .Value("Ignore", QueryTriggerInteraction::Ignore, "never")
      .Value("Collide", QueryTriggerInteraction::Collide, "always");
  QuonLua::LuaClass<Engine::Ray>(env, "Engine.Ray", "A half-line: an origin and a unit direction")
      .Function("New",
                [](float ox, float oy, float oz, float dx, float dy, float dz) {
                  // Makes the direction unit length so that GetPoint's distance is in world units:
                  // (3, 0, 4) is stored as (0.6, 0, 0.8).
                  return std::make_shared<Engine::Ray>(Engine::Ray{{ox, oy, oz}, Engine::Normalized({dx, dy, dz})});
                },
                {.text = "A ray; the direction is made unit length (zero stays zero)",
                 .params = {{"ox"}, {"oy"}, {"oz"}, {"dx"}, {"dy"}, {"dz"}},
                 .notNil = true})
      .Method("GetOrigin", [](const Engine::Ray& r) { return Triple(r.origin); },
              {.text = "The origin", .returns = "x, y, z"})
      .Method("GetDirection", [](const Engine::Ray& r) { return Triple(r.direction); },
              {.text = "The unit direction", .returns = "x, y, z"})
      .Method("GetPoint", [](const Engine::Ray& r, float distance) { return Triple(r.GetPoint(distance)); },
              {"The point at a distance along the ray", {{"distance"}}, "x, y, z"});
  QuonLua::LuaClass<LuaRaycastHit>(env, "Engine.RaycastHit", "Where a ray cast hit")
      .Property("distance", [](const LuaRaycastHit& h) { return h.distance; }, {"from the ray's origin"})
      .Property("gameObject",
                [](const LuaRaycastHit& h) -> std::shared_ptr<Engine::GameObject> {
                  // The lock keeps the collider's memory alive during this call. Destruction in
                  // the engine is a separate matter, hence the tests that follow.
                  auto c = h.collider.lock();
                  // The order matters: the collider is tested before its gameObject is asked for.
                  if (Engine::Object::IsNull(c) || Engine::Object::IsNull(c->gameObject())) return nullptr;
                  return std::static_pointer_cast<Engine::GameObject>(c->gameObject()->shared_from_this());
                },
                {"the hit collider's object; nil once it is destroyed"})
      .Method("GetPoint", [](const LuaRaycastHit& h) { return Triple(h.point); },
              {.text = "The hit point", .returns = "x, y, z"})
      .Method("GetNormal", [](const LuaRaycastHit& h) { return Triple(h.normal); },
              {.text = "The surface normal at the hit", .returns = "x, y, z"});
  // The optional arguments default as the engine's do; the trigger argument is read but
  // the engine's global setting decides.
  const std::vector<QuonLua::LuaParam> limits{
      {"maxDistance", "nil: no limit", "number?"},
      {"layerMask", "nil: the default ray-cast layers", "integer?"},
      {"queryTriggerInteraction", "ignored: the engine's global setting decides", "Engine.QueryTriggerInteraction?"}};
  // Both lists describe the arguments Raycast reads by position, so they must keep its order: one
  // ray or six numbers, then the same three options.
  std::vector<QuonLua::LuaParam> byRay{{"ray", "", "Engine.Ray"}};
  byRay.insert(byRay.end(), limits.begin(), limits.end());
  std::vector<QuonLua::LuaParam> byPoints;
  for (const char* n : {"ox", "oy", "oz", "dx", "dy", "dz"}) byPoints.push_back({n, "", "number"});
  byPoints.insert(byPoints.end(), limits.begin(), limits.end());
  // One entry point serves both forms; the second is declared as an overload for the description,
  // and the choice between them is made inside Raycast.
  QuonLua::LuaStaticClass(env, "QuonCore.Api.PhysicsApi", "Ray casts against the scene's colliders")
      .Function("Raycast", [](lua_State* L) { return Raycast(L); },
                {.text = "Casts a ray, given as a Ray or as origin and direction",
                 .params = byRay,
                 .returns = "whether something was hit, and the nearest hit (nil when none)",
                 .overloads = {{byPoints, {"boolean", "Engine.RaycastHit?"}}}});
}

}  // namespace QuonCore::Api
