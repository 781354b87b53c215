/*
 * Teaches ComponentTypes to build a SkeletonAnimation from serialized fields, with the
 * registration itself run once per process.
 */
#include "SkeletonComponentTypes.h"

#include <algorithm>
#include <mutex>

#include "SkeletonAnimation.h"
#include "engine/assets/ObjectTemplate.h"

namespace Engine {
namespace {

void RegisterAll() {
  ComponentTypes::Register<SkeletonAnimation>("SkeletonAnimation",
                                              [](SkeletonAnimation& s, const SerializedValue& f, const InstanceRefs&) {
                                                for (const auto& a : f["animations"].items()) {
                                                  const std::string name = a["name"].AsString();
                                                  // Entries without a name are skipped, a negative
                                                  // duration becomes 0, and a repeated name keeps its
                                                  // last duration.
                                                  if (!name.empty())
                                                    s.animations[name] = std::max(0.0f, a["duration"].AsFiniteFloat(0));
                                                }
                                                s.loop = f["loop"].AsBool(s.loop);
                                                s.timeScale = f["timeScale"].AsFiniteFloat(s.timeScale);
                                                // Must follow the loop above, because setting the
                                                // name starts playback only if the animations map
                                                // already holds it.
                                                if (const auto* n = f.Find("AnimationName"))
                                                  s.set_AnimationName(n->AsString());
                                              });
}

}  // namespace

void RegisterSkeletonComponentTypes() {
  static std::once_flag once;
  // Concurrent callers wait here until the first has finished registering.
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
