#include "PhysicsComponentTypes.h"

#include <cmath>
#include <mutex>

#include "Collider.h"
#include "Collider2D.h"
#include "engine/assets/ObjectTemplate.h"

namespace Engine {
namespace {

float F(const SerializedValue& v, float fallback) {
  const double d = v.AsFloat(fallback);
  return std::isfinite(d) ? static_cast<float>(d) : fallback;
}

void RegisterAll() {
  ComponentTypes::Register<BoxCollider>("BoxCollider",
                                        [](BoxCollider& c, const SerializedValue& f, const InstanceRefs&) {
                                          c.isTrigger = f["isTrigger"].AsBool(c.isTrigger);
                                          c.center = f["center"].AsVector3(c.center);
                                          c.size = f["size"].AsVector3(c.size);
                                        });
  ComponentTypes::Register<SphereCollider>("SphereCollider",
                                           [](SphereCollider& c, const SerializedValue& f, const InstanceRefs&) {
                                             c.isTrigger = f["isTrigger"].AsBool(c.isTrigger);
                                             c.center = f["center"].AsVector3(c.center);
                                             c.radius = F(f["radius"], c.radius);
                                           });
  ComponentTypes::Register<BoxCollider2D>("BoxCollider2D",
                                          [](BoxCollider2D& c, const SerializedValue& f, const InstanceRefs&) {
                                            c.isTrigger = f["isTrigger"].AsBool(c.isTrigger);
                                            c.offset = f["offset"].AsVector2(c.offset);
                                            c.size = f["size"].AsVector2(c.size);
                                          });
  ComponentTypes::Register<CircleCollider2D>("CircleCollider2D",
                                             [](CircleCollider2D& c, const SerializedValue& f, const InstanceRefs&) {
                                               c.isTrigger = f["isTrigger"].AsBool(c.isTrigger);
                                               c.offset = f["offset"].AsVector2(c.offset);
                                               c.radius = F(f["radius"], c.radius);
                                             });
}

}  // namespace

void RegisterPhysicsComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
