#include "AnimationClip.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {
float Finite(double v, float fallback) {
  return std::isfinite(v) && std::fabs(v) < 1e30 ? static_cast<float>(v) : fallback;
}
}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::FromFields(std::string name, const SerializedValue& fields) {
  auto clip = std::make_shared<AnimationClip>(std::move(name));
  clip->length = std::max(0.0f, Finite(fields["length"].AsFloat(0), 0));
  clip->frameRate = Finite(fields["frameRate"].AsFloat(30), 30);
  const std::string& wrap = fields["wrapMode"].AsString();
  if (wrap == "Once") clip->wrapMode = WrapMode::Once;
  if (wrap == "Loop") clip->wrapMode = WrapMode::Loop;
  if (wrap == "PingPong") clip->wrapMode = WrapMode::PingPong;
  if (wrap == "ClampForever") clip->wrapMode = WrapMode::ClampForever;
  clip->isLooping = fields["loop"].AsBool(clip->wrapMode == WrapMode::Loop);
  for (const auto& e : fields["events"].items()) {
    AnimationEvent ev;
    ev.time = Finite(e["time"].AsFloat(0), 0);
    ev.functionName = e["functionName"].AsString();
    ev.stringParameter = e["stringParameter"].AsString();
    ev.floatParameter = Finite(e["floatParameter"].AsFloat(0), 0);
    ev.intParameter = static_cast<int32_t>(std::clamp<int64_t>(e["intParameter"].AsInt(0), INT32_MIN, INT32_MAX));
    clip->events.push_back(std::move(ev));
  }
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  clip->curves = fields["curves"];
  return clip;
}

}  // namespace Engine
