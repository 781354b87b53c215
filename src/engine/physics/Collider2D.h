#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

class Collider2D;

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vector2 point;  // the cast shape's centre when it first touches
  float distance = 0;
  float fraction = 0;  // of the cast distance
};

// A 2D collision shape in the xy plane, at the object's world position plus `offset`,
// scaled by the scales above it and turned by its own z angle. Main thread only.
class Collider2D : public Component {
 public:
  bool isTrigger = false;
  Vector2 offset;
  // The shape's outline for the cast: a convex polygon (a box's four corners) or a
  // circle (centre and radius, no corners).
  struct Shape {
    std::vector<Vector2> corners;
    Vector2 centre;
    float radius = 0;
  };
  virtual Shape WorldShape() const = 0;

 protected:
  Vector2 WorldCentre() const;
  Vector2 WorldScale() const;
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 size{1, 1};
  Shape WorldShape() const override;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;
  Shape WorldShape() const override;
};

// Casts over the live 2D colliders of the current scene; triggers are hit when
// queriesHitTriggers is set (default true). Main thread only.
class Physics2D {
 public:
  static constexpr int32_t DefaultRaycastLayers = -5;
  static bool queriesHitTriggers;

  // A box of `size` turned by `angle` degrees swept from `origin` along `direction`
  // for `distance`: the first collider in the mask's layers it touches, nearest first.
  static std::optional<RaycastHit2D> BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                             float distance = 1e30f, int32_t layerMask = DefaultRaycastLayers);
  static std::vector<RaycastHit2D> BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                              float distance = 1e30f, int32_t layerMask = DefaultRaycastLayers);
};

}  // namespace Engine
