#pragma once
#include "engine/core/Vector.h"

namespace Engine {

// Rotations as unit quaternions (x, y, z, w) and as the transforms' Euler degrees,
// which apply Z, then X, then Y about the parent's axes.
Vector4 EulerToQuaternion(const Vector3& euler);
// Angles in (-180, 180]; x in [-90, 90].
Vector3 QuaternionToEuler(const Vector4& q);

}  // namespace Engine
