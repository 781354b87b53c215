#include "SkeletonComponentTypes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "SkeletonAnimation.h"
#include "engine/assets/ObjectTemplate.h"

namespace Engine {
namespace {

float F(const SerializedValue& v, float fallback) {
  const double d = v.AsFloat(fallback);
  return std::isfinite(d) ? static_cast<float>(d) : fallback;
}

void RegisterAll() {
  ComponentTypes::Register<SkeletonAnimation>("SkeletonAnimation",
                                              [](SkeletonAnimation& s, const SerializedValue& f, const InstanceRefs&) {
                                                for (const auto& a : f["animations"].items()) {
                                                  const std::string name = a["name"].AsString();
                                                  if (!name.empty())
                                                    s.animations[name] = std::max(0.0f, F(a["duration"], 0));
                                                }
                                                s.loop = f["loop"].AsBool(s.loop);
                                                s.timeScale = F(f["timeScale"], s.timeScale);
                                                if (const auto* n = f.Find("AnimationName"))
                                                  s.set_AnimationName(n->AsString());
                                              });
}

}  // namespace

void RegisterSkeletonComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
