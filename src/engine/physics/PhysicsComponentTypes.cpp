#include "PhysicsComponentTypes.h"

#include <mutex>

#include "Collider.h"
#include "Collider2D.h"
#include "engine/assets/ObjectTemplate.h"

namespace Engine {
namespace {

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
                                             c.radius = f["radius"].AsFiniteFloat(c.radius);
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
                                               c.radius = f["radius"].AsFiniteFloat(c.radius);
                                             });
}

}  // namespace

void RegisterPhysicsComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
