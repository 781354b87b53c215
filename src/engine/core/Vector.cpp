/*
 * Vector helpers built on Dot, plus a rotation that applies one axis at a time.
 */
#include "Vector.h"

#include <cmath>

namespace Engine {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

}  // namespace

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }
Vector3 Normalized(const Vector3& v) {
  const float n = Length(v);
  // A zero vector stays zero instead of dividing by 0; {3, 0, 4} has length 5 and becomes {0.6, 0,
  // 0.8}.
  return n > 0 ? v * (1 / n) : Vector3{};
}

// Each step turns the previous step's result, so the order matters. Euler {0, 90, 0} takes {0, 0,
// 1} to about {1, 0, 0}.
Vector3 RotateEuler(const Vector3& euler, const Vector3& v) {
  const float x = euler.x * kDegToRad, y = euler.y * kDegToRad, z = euler.z * kDegToRad;
  Vector3 r = v;
  // z
  r = {r.x * std::cos(z) - r.y * std::sin(z), r.x * std::sin(z) + r.y * std::cos(z), r.z};
  // x
  r = {r.x, r.y * std::cos(x) - r.z * std::sin(x), r.y * std::sin(x) + r.z * std::cos(x)};
  // y
  r = {r.x * std::cos(y) + r.z * std::sin(y), r.y, -r.x * std::sin(y) + r.z * std::cos(y)};
  return r;
}

}  // namespace Engine
