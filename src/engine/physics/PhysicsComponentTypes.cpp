/*
 * Describes four collider classes to ComponentTypes: a type name, a help text and a list of
 * fields, each tying a field name to a class member and a default written as text.
 * RegisterPhysicsComponentTypes is the way in and runs RegisterAll under a once flag.
 */
#include "PhysicsComponentTypes.h"

#include <mutex>

#include "Collider.h"
#include "Collider2D.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ObjectTemplate.h"

namespace Engine {
namespace {

using namespace ComponentFields;

// T is the collider being registered and C the base that declares isTrigger, so the 3D and 2D
// families share one definition of the field.
template <typename T, typename C>
Field<T> Trigger() {
  return Bool<T>("isTrigger", &C::isTrigger, "false",
                 "reports overlaps instead of blocking; ray casts follow the "
                 "engine's setting for triggers");
}

// The default texts repeat the initial values in the collider headers, such as 0.5 for both radii,
// so the two must be changed together.
void RegisterAll() {
  ComponentTypes::Register<BoxCollider>(
      "BoxCollider", "a box that ray and box casts hit",
      Fields<BoxCollider>{Trigger<BoxCollider, Collider>(),
                          Vec3<BoxCollider>("center", &BoxCollider::center, "[0, 0, 0]", "centre in local space"),
                          Vec3<BoxCollider>("size", &BoxCollider::size, "[1, 1, 1]", "size in local space")});
  ComponentTypes::Register<SphereCollider>(
      "SphereCollider", "a sphere that ray casts hit",
      Fields<SphereCollider>{
          Trigger<SphereCollider, Collider>(),
          Vec3<SphereCollider>("center", &SphereCollider::center, "[0, 0, 0]", "centre in local space"),
          FiniteFloat<SphereCollider>("radius", &SphereCollider::radius, "0.5", "radius in local space")});
  ComponentTypes::Register<BoxCollider2D>(
      "BoxCollider2D", "a rectangle that 2D casts hit",
      Fields<BoxCollider2D>{Trigger<BoxCollider2D, Collider2D>(),
                            Vec2<BoxCollider2D>("offset", &BoxCollider2D::offset, "[0, 0]", "centre offset"),
                            Vec2<BoxCollider2D>("size", &BoxCollider2D::size, "[1, 1]", "size")});
  ComponentTypes::Register<CircleCollider2D>(
      "CircleCollider2D", "a circle that 2D casts hit",
      Fields<CircleCollider2D>{Trigger<CircleCollider2D, Collider2D>(),
                               Vec2<CircleCollider2D>("offset", &CircleCollider2D::offset, "[0, 0]", "centre offset"),
                               FiniteFloat<CircleCollider2D>("radius", &CircleCollider2D::radius, "0.5", "radius")});
}

}  // namespace

void RegisterPhysicsComponentTypes() {
  static std::once_flag once;
  // Callers that arrive while the first is still registering wait for it, so none returns with the
  // types half known. If RegisterAll throws, the next call tries again.
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
