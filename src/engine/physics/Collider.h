#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

class Collider;

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
};

// A 3D collision shape on a scene object, in world space at the object's position
// scaled by the product of the scales above it. Boxes stay aligned with the world
// axes (rotation is not applied). Triggers are found by queries that ask for them.
// Main thread only.
class Collider : public Component {
 public:
  bool isTrigger = false;
  Vector3 center;
  // The hit of a ray with this shape within maxDistance; none when it misses.
  virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const = 0;

 protected:
  Vector3 WorldCenter() const;
  Vector3 WorldScale() const;
};

class BoxCollider : public Collider {
 public:
  Vector3 size{1, 1, 1};
  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;
};

enum class QueryTriggerInteraction : int32_t { UseGlobal = 0, Ignore = 1, Collide = 2 };

// Ray queries over the live colliders of the current scene. A layer mask selects the
// objects' layers (bit n for layer n). Main thread only.
class Physics {
 public:
  static constexpr int32_t DefaultRaycastLayers = -5;  // all but layer 2, "Ignore Raycast"
  // Whether queries that use the global setting hit triggers (default true).
  static bool queriesHitTriggers;

  static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = 1e30f,
                                           int32_t layerMask = DefaultRaycastLayers,
                                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every hit, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = 1e30f,
                                            int32_t layerMask = DefaultRaycastLayers,
                                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

}  // namespace Engine
