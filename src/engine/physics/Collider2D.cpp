/*
 * Sweeps a turned box through the scene's 2D colliders and reports how far it travels before
 * touching them. BoxCastAll builds the box's corners once, then asks each live collider in the
 * mask for its WorldShape and picks a method by it: outlines with corners go to SweepPolygons,
 * while circles are searched with DistanceToPolygon. Distances run along the normalised direction,
 * and hits are sorted by them; BoxCast takes the first.
 */
#include "Collider2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/PlayerContext.h"

namespace Engine {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

Vector2 Sub(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
Vector2 Mul(Vector2 a, float k) { return {a.x * k, a.y * k}; }
float Dot2(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

// Returns the corners counter-clockwise, an order DistanceToPolygon relies on to tell inside from
// outside. The absolute half sizes keep that order when a negative scale would mirror the box.
std::vector<Vector2> BoxCorners(Vector2 centre, Vector2 size, float degrees) {
  const float c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
  const float hx = std::fabs(size.x) / 2, hy = std::fabs(size.y) / 2;
  std::vector<Vector2> out;
  for (const Vector2 k : {Vector2{-hx, -hy}, Vector2{hx, -hy}, Vector2{hx, hy}, Vector2{-hx, hy}})
    out.push_back({centre.x + k.x * c - k.y * s, centre.y + k.x * s + k.y * c});
  return out;
}

// The interval of t in which the moving polygon `a` (moving along `d`) and `b` overlap
// on every separating axis of the two; false when it is empty.
bool SweepPolygons(const std::vector<Vector2>& a, Vector2 d, const std::vector<Vector2>& b, float& tEnter,
                   float& tExit) {
  // The interval starts unbounded and each axis narrows it. With a unit box at the origin moving
  // along +x and a unit box at x = 5, the x axis gives (4.5 - 0.5) / 1 = 4 to (5.5 + 0.5) / 1 = 6,
  // so they touch after 4.
  tEnter = -std::numeric_limits<float>::infinity();
  tExit = std::numeric_limits<float>::infinity();
  for (const auto* poly : {&a, &b}) {
    for (size_t i = 0; i < poly->size(); ++i) {
      const Vector2 edge = Sub((*poly)[(i + 1) % poly->size()], (*poly)[i]);
      // The normal is not brought to unit length: its length scales the projections and v alike
      // and cancels in the division.
      const Vector2 n{-edge.y, edge.x};
      if (n.x == 0 && n.y == 0) continue;
      float amin = 1e30f, amax = -1e30f, bmin = 1e30f, bmax = -1e30f;
      for (const Vector2& p : a) amin = std::min(amin, Dot2(p, n)), amax = std::max(amax, Dot2(p, n));
      for (const Vector2& p : b) bmin = std::min(bmin, Dot2(p, n)), bmax = std::max(bmax, Dot2(p, n));
      const float v = Dot2(d, n);
      if (std::fabs(v) < 1e-12f) {
        if (amax < bmin || amin > bmax) return false;
        continue;
      }
      // amax + v t >= bmin and amin + v t <= bmax.
      float t0 = (bmin - amax) / v, t1 = (bmax - amin) / v;
      if (t0 > t1) std::swap(t0, t1);
      tEnter = std::max(tEnter, t0);
      tExit = std::min(tExit, t1);
      if (tEnter > tExit) return false;
    }
  }
  return true;
}

// Gives the distance from p to the nearest edge, or 0 when p is to the right of no edge, which
// means inside for a counter-clockwise outline.
float DistanceToPolygon(Vector2 p, const std::vector<Vector2>& poly) {
  bool inside = true;
  float best = 1e30f;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Vector2 a = poly[i], b = poly[(i + 1) % poly.size()];
    const Vector2 ab = Sub(b, a), ap = Sub(p, a);
    const float cross = ab.x * ap.y - ab.y * ap.x;
    if (cross < 0) inside = false;
    const float len2 = Dot2(ab, ab);
    const float t = len2 > 0 ? std::clamp(Dot2(ap, ab) / len2, 0.0f, 1.0f) : 0;
    const Vector2 q = Sub(p, Add(a, Mul(ab, t)));
    best = std::min(best, std::sqrt(Dot2(q, q)));
  }
  return inside ? 0 : best;
}

}  // namespace

bool Physics2D::queriesHitTriggers = true;

Vector2 Collider2D::WorldScale() const {
  Vector2 s{1, 1};
  for (const Transform* t = transform(); t; t = t->parent()) s = {s.x * t->localScale.x, s.y * t->localScale.y};
  return s;
}

Vector2 Collider2D::WorldCentre() const {
  const Vector3 p = transform()->position();
  const Vector2 s = WorldScale();
  return {p.x + offset.x * s.x, p.y + offset.y * s.y};
}

Collider2D::Shape BoxCollider2D::WorldShape() const {
  const Vector2 s = WorldScale();
  Shape shape;
  shape.centre = WorldCentre();
  shape.corners = BoxCorners(shape.centre, {size.x * s.x, size.y * s.y}, transform()->localEulerAngles.z);
  return shape;
}

Collider2D::Shape CircleCollider2D::WorldShape() const {
  const Vector2 s = WorldScale();
  Shape shape;
  shape.centre = WorldCentre();
  // The larger scale keeps the shape a circle: a radius of 0.5 scaled by (2, -3) becomes 1.5. The
  // corners stay empty, which is how BoxCastAll knows a circle.
  shape.radius = radius * std::max(std::fabs(s.x), std::fabs(s.y));
  return shape;
}

std::vector<RaycastHit2D> Physics2D::BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                                float distance, int32_t layerMask) {
  std::vector<RaycastHit2D> hits;
  PlayerContext* player = PlayerContext::Current();
  const float length = std::sqrt(Dot2(direction, direction));
  if (!player || !(distance >= 0) || !std::isfinite(angle)) return hits;
  // A zero direction leaves d at zero, and the cast becomes an overlap test at the origin: only
  // colliders already touching the box are hit, at distance 0.
  const Vector2 d = length > 0 ? Mul(direction, 1 / length) : Vector2{};
  const auto box = BoxCorners(origin, size, angle);
  player->scene().ForEachComponent([&](Component& c) {
    auto* collider = dynamic_cast<Collider2D*>(&c);
    if (!collider || !collider->isActiveAndEnabled() || (collider->isTrigger && !queriesHitTriggers)) return;
    const int32_t layer = collider->gameObject()->layer;
    if (layer < 0 || layer > 31 || (static_cast<uint32_t>(layerMask) & (1u << layer)) == 0) return;
    const Collider2D::Shape shape = collider->WorldShape();
    float t = -1;
    if (!shape.corners.empty()) {
      float enter = 0, exit = 0;
      // A negative exit means the collider lies behind the box. A negative enter with exit at 0 or
      // more means they overlap at the start, which is reported as distance 0.
      if (SweepPolygons(box, d, shape.corners, enter, exit) && exit >= 0 && enter <= distance)
        t = std::max(0.0f, enter);
    } else {
      // The circle's centre seen from the moving box goes back along d; its distance
      // to the box is convex in t, so its minimum and first touch are found by search.
      auto gap = [&](float s) { return DistanceToPolygon(Sub(shape.centre, Mul(d, s)), box); };
      const float span = std::isfinite(distance) ? distance : 1e6f;
      float lo = 0, hi = span;
      for (int i = 0; i < 100 && hi - lo > 1e-6f; ++i) {
        const float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (gap(m1) <= gap(m2)) {
          hi = m2;
        } else {
          lo = m1;
        }
      }
      const float closest = (lo + hi) / 2;
      if (gap(0) <= shape.radius) {
        t = 0;
      } else if (gap(closest) <= shape.radius) {
        float a = 0, b = closest;
        // Bisection between a, where the box does not touch the circle yet, and b, where it does.
        // Each turn keeps both conditions, so b closes in on the first touch from the touching
        // side.
        for (int i = 0; i < 60; ++i) {
          const float m = (a + b) / 2;
          if (gap(m) <= shape.radius) {
            b = m;
          } else {
            a = m;
          }
        }
        t = b;
      }
    }
    if (t < 0) return;
    RaycastHit2D hit;
    hit.collider = collider;
    hit.distance = t;
    hit.fraction = distance > 0 && std::isfinite(distance) ? t / distance : 0;
    hit.point = Add(origin, Mul(d, t));
    hits.push_back(hit);
  });
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.distance < b.distance; });
  return hits;
}

std::optional<RaycastHit2D> Physics2D::BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                               float distance, int32_t layerMask) {
  auto hits = BoxCastAll(origin, size, angle, direction, distance, layerMask);
  if (hits.empty()) return std::nullopt;
  return hits.front();
}

}  // namespace Engine
