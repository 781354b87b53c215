/*
 * Evaluates keyframed curves: both Evaluate overloads hold the end values outside the keys, find
 * the pair of keys around the time, and leave the blending to Interpolate. They differ only in how
 * they search, one by bisection and one from a position the caller keeps between calls.
 */
#include "AnimationCurve.h"

#include <algorithm>

namespace Engine {

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  auto next = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  // upper_bound gives the first key later than `time`, so the one before it begins the interval:
  // with keys at 0, 1 and 2, time 1 finds key 2 and yields segment 1.
  return Interpolate(static_cast<size_t>(next - keys_.begin()) - 1, time);
}

float AnimationCurve::Evaluate(float time, uint32_t& segment) const {
  if (keys_.empty()) return 0;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // The interval [keys[i], keys[i + 1]) holding `time`: the one upper_bound would find.
  const size_t n = keys_.size();
  // The bound is tested first, so a stale `segment` past the last key fails here and falls through
  // to the search.
  auto holds = [&](size_t i) { return i + 1 < n && keys_[i].time <= time && time < keys_[i + 1].time; };
  size_t i = segment;
  if (!holds(i)) {
    if (holds(i + 1)) {
      ++i;
    } else {
      auto next =
          std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
      i = static_cast<size_t>(next - keys_.begin()) - 1;
    }
    segment = static_cast<uint32_t>(i);
  }
  return Interpolate(i, time);
}

float AnimationCurve::Interpolate(size_t first, float time) const {
  const Keyframe& a = keys_[first];
  const Keyframe& b = keys_[first + 1];
  const float span = b.time - a.time;
  const float s = (time - a.time) / span;
  if (interpolation_ == CurveInterpolation::Linear) return a.value + (b.value - a.value) * s;
  // Cubic Hermite on [a, b] with the slopes scaled to the interval.
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  // Slopes are per second while s runs from 0 to 1, hence the factor span on both tangents.
  return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

void AnimationCurve::SmoothTangents(std::vector<Keyframe>& keys) {
  const size_t n = keys.size();
  if (n < 2) {
    for (auto& k : keys) k.inTangent = k.outTangent = 0;
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const Keyframe& prev = keys[i == 0 ? 0 : i - 1];
    const Keyframe& next = keys[i + 1 == n ? n - 1 : i + 1];
    // Keys (0, 0), (1, 2), (3, 3) get slopes 2, 1 and 0.5. Equal neighbouring times would divide
    // by zero, so times must increase strictly.
    const float slope = (next.value - prev.value) / (next.time - prev.time);
    keys[i].inTangent = keys[i].outTangent = slope;
  }
}

}  // namespace Engine
