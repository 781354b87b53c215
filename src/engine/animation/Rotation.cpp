/*
 * Converts Euler degrees to a unit quaternion, and back by way of the rotation matrix entries,
 * both in the order Z, X, Y.
 */
#include "Rotation.h"

#include <cmath>

namespace Engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
}  // namespace

Vector4 EulerToQuaternion(const Vector3& e) {
  const float hx = e.x * kDegToRad * 0.5f, hy = e.y * kDegToRad * 0.5f, hz = e.z * kDegToRad * 0.5f;
  const float sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy);
  const float sz = std::sin(hz), cz = std::cos(hz);
  // qy · qx · qz
  return {cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
          cy * cx * cz + sy * sx * sz};
}

Vector3 QuaternionToEuler(const Vector4& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float m02 = 2 * (x * z + w * y), m12 = 2 * (y * z - w * x), m22 = 1 - 2 * (x * x + y * y);
  const float m10 = 2 * (x * y + w * z), m11 = 1 - 2 * (x * x + z * z);
  const float m00 = 1 - 2 * (y * y + z * z), m20 = 2 * (x * z - w * y);
  // Rounding can push the sine just past 1, where asin gives NaN.
  const float sx = std::fmax(-1.0f, std::fmin(1.0f, -m12));
  Vector3 e;
  e.x = std::asin(sx) * kRadToDeg;
  if (std::fabs(sx) < 0.9999f) {
    e.y = std::atan2(m02, m22) * kRadToDeg;
    e.z = std::atan2(m10, m11) * kRadToDeg;
  } else {  // looking straight up or down: the turn is all in y
    // Only y - z (or y + z at -90) can be recovered here: (90, 30, 10) comes back as (90, 20, 0),
    // which is the same rotation.
    e.y = std::atan2(-m20, m00) * kRadToDeg;
    e.z = 0;
  }
  return e;
}

}  // namespace Engine
