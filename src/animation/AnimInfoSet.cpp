/*
 * Turns the serialized fields of an animation list into AnimInfo entries and answers whether a
 * name is among them.
 */
#include "AnimInfoSet.h"

#include <algorithm>
#include <cmath>

namespace Game::Animation {

namespace {
// NaN, infinities and magnitudes of 1e30 or more become 0, so the narrowing to float cannot
// overflow. The sign is not checked: -2.5 stays -2.5.
float Seconds(const Engine::SerializedValue& v) {
  double d = v.AsFloat(0);
  return std::isfinite(d) && std::fabs(d) < 1e30 ? static_cast<float>(d) : 0.0f;
}
}  // namespace

bool AnimInfoSet::IsAnimExist(const std::string& name) const {
  if (name.empty() || animations.empty()) return false;
  return std::any_of(animations.begin(), animations.end(), [&](const AnimInfo& a) { return a.name == name; });
}

void AnimInfoSet::Deserialize(const Engine::SerializedValue& fields) {
  for (const auto& a : fields["animations"].items()) {
    AnimInfo info;
    info.name = a["name"].AsString();
    info.path = a["path"].AsString();
    info.loop = a["loop"].AsBool(false);
    info.stopAtEnd = a["stopAtEnd"].AsBool(false);
    info.preload = a["preload"].AsBool(false);
    info.length = Seconds(a["length"]);
    info.castPoint = Seconds(a["castPoint"]);
    info.forceLength = Seconds(a["forceLength"]);
    // Clamped while still 64 bits wide, so 3000000000 becomes 2147483647 instead of wrapping to a
    // negative priority.
    info.priority = static_cast<int32_t>(std::clamp<int64_t>(a["priority"].AsInt(0), INT32_MIN, INT32_MAX));
    animations.push_back(std::move(info));
  }
  defaultAnimation = fields["defaultAnimation"].AsString();
}

}  // namespace Game::Animation
