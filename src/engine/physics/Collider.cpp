/*
 * Answers ray queries by testing the scene's colliders one after another, with no spatial index.
 * RaycastAll normalises the direction, filters components by state, trigger rule and layer, lets
 * each remaining shape compute its own hit, and sorts the hits by distance; Raycast takes the
 * first of them. The shape tests use the ray parameter as the distance, so they need the unit
 * direction that RaycastAll supplies.
 */
#include "Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/PlayerContext.h"

namespace Engine {

bool Physics::queriesHitTriggers = true;

Vector3 Collider::WorldScale() const {
  Vector3 s{1, 1, 1};
  for (const Transform* t = transform(); t; t = t->parent()) s = s.Scale(t->localScale);
  return s;
}

Vector3 Collider::WorldCenter() const { return transform()->position() + center.Scale(WorldScale()); }

std::optional<RaycastHit> BoxCollider::Raycast(const Ray& ray, float maxDistance) const {
  const Vector3 c = WorldCenter(), s = WorldScale();
  // Absolute values keep the half extents positive when an object is mirrored by a negative scale.
  const float half[3] = {std::fabs(size.x * s.x) / 2, std::fabs(size.y * s.y) / 2, std::fabs(size.z * s.z) / 2};
  const float origin[3] = {ray.origin.x - c.x, ray.origin.y - c.y, ray.origin.z - c.z};
  const float dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  // tMin and tMax bound the part of the ray inside the slabs handled so far. For a unit box at the
  // origin and a ray from z = -5 along +z, the z slab gives 4.5 to 5.5, so the hit is at 4.5 with
  // normal (0, 0, -1).
  float tMin = 0, tMax = maxDistance;
  int axisIn = -1;
  float signIn = 0;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this slab does not cross its faces: it misses if it starts outside, and
    // otherwise the axis sets no limit.
    if (std::fabs(dir[i]) < 1e-12f) {
      if (origin[i] < -half[i] || origin[i] > half[i]) return std::nullopt;
      continue;
    }
    float t0 = (-half[i] - origin[i]) / dir[i], t1 = (half[i] - origin[i]) / dir[i];
    float sign = -1;
    if (t0 > t1) {
      std::swap(t0, t1);
      sign = 1;
    }
    if (t0 > tMin) {
      tMin = t0;
      axisIn = i;
      signIn = sign;
    }
    tMax = std::min(tMax, t1);
    if (tMin > tMax) return std::nullopt;
  }
  RaycastHit hit;
  hit.collider = const_cast<BoxCollider*>(this);
  hit.distance = tMin;
  hit.point = ray.GetPoint(tMin);
  float n[3] = {0, 0, 0};
  if (axisIn >= 0) n[axisIn] = signIn;  // a ray that starts inside reports no face
  hit.normal = {n[0], n[1], n[2]};
  return hit;
}

std::optional<RaycastHit> SphereCollider::Raycast(const Ray& ray, float maxDistance) const {
  const Vector3 s = WorldScale();
  const float r = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  const Vector3 oc = ray.origin - WorldCenter();
  const float b = Dot(oc, ray.direction), c = Dot(oc, oc) - r * r;
  // Solves t * t + 2bt + c = 0, a form that holds for a unit direction only. With radius 0.5 and
  // the origin 5 before the centre, b = -5, c = 24.75 and disc = 0.25, so t = 4.5.
  const float disc = b * b - c;
  if (disc < 0) return std::nullopt;
  const float root = std::sqrt(disc);
  float t = -b - root;
  if (t < 0) t = c <= 0 ? 0 : -b + root;  // from inside: at the origin
  if (t < 0 || t > maxDistance) return std::nullopt;
  RaycastHit hit;
  hit.collider = const_cast<SphereCollider*>(this);
  hit.distance = t;
  hit.point = ray.GetPoint(t);
  hit.normal = Normalized(hit.point - WorldCenter());
  return hit;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& input, float maxDistance, int32_t layerMask,
                                            QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  PlayerContext* player = PlayerContext::Current();
  // Written as a negation so that a NaN distance is refused along with negative ones.
  if (!player || !(maxDistance >= 0)) return hits;
  Ray ray{input.origin, Normalized(input.direction)};
  if (Length(ray.direction) == 0) return hits;
  const bool withTriggers = triggers == QueryTriggerInteraction::Collide ||
                            (triggers == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
  player->scene().ForEachComponent([&](Component& c) {
    auto* collider = dynamic_cast<Collider*>(&c);
    if (!collider || !collider->isActiveAndEnabled()) return;
    if (collider->isTrigger && !withTriggers) return;
    const int32_t layer = collider->gameObject()->layer;
    // The range test must come first: shifting a 32-bit value by a negative count or by 32 or more
    // is undefined.
    if (layer < 0 || layer > 31 || (static_cast<uint32_t>(layerMask) & (1u << layer)) == 0) return;
    if (auto hit = collider->Raycast(ray, maxDistance)) hits.push_back(*hit);
  });
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int32_t layerMask,
                                           QueryTriggerInteraction triggers) {
  auto hits = RaycastAll(ray, maxDistance, layerMask, triggers);
  if (hits.empty()) return std::nullopt;
  return hits.front();
}

}  // namespace Engine
