#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key (Hermite)
  float outTangent = 0;  // slope leaving the key (Hermite)
};

enum class CurveInterpolation : int32_t { Linear = 0, Hermite = 1 };

// A scalar function of time through keyframes with strictly increasing times. Outside
// the keys it holds the first or last value.
class AnimationCurve {
 public:
  AnimationCurve() = default;
  AnimationCurve(std::vector<Keyframe> keys, CurveInterpolation interpolation)
      : keys_(std::move(keys)), interpolation_(interpolation) {}

  float Evaluate(float time) const;
  // The same value, starting the key search at `segment` (the index of the key that
  // begins the interval last used) and updating it: a reader playing forward finds its
  // interval in the same or the next one without a search.
  float Evaluate(float time, uint32_t& segment) const;
  const std::vector<Keyframe>& keys() const { return keys_; }
  CurveInterpolation interpolation() const { return interpolation_; }

  // Tangents from the neighbouring keys (finite differences; one-sided at the ends), for
  // Hermite keys authored without slopes.
  static void SmoothTangents(std::vector<Keyframe>& keys);

 private:
  float Interpolate(size_t first, float time) const;

  std::vector<Keyframe> keys_;
  CurveInterpolation interpolation_ = CurveInterpolation::Linear;
};

// What a curve drives on the object at its path below the animated root.
enum class CurveTarget : int32_t { Position = 0, Rotation = 1, Scale = 2, Float = 3 };

// One animated scalar of a clip: a component (x, y, z: 0..2) of a transform vector, or
// a named float property (component 0).
struct CurveBinding {
  std::string path;  // "a/b" of child names below the animated root; "" is the root
  CurveTarget target = CurveTarget::Position;
  std::string property;  // the float property's name (Float only)
  int32_t component = 0;
  AnimationCurve curve;
};

}  // namespace Engine
