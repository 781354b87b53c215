#include "AnimationComponentTypes.h"

#include <mutex>

#include "SpriteAnimation.h"
#include "engine/assets/ObjectTemplate.h"

namespace QuonCore::UI {
namespace {

using Engine::ComponentTypes;
using Engine::InstanceRefs;
using Engine::SerializedValue;

template <typename T>
std::vector<std::shared_ptr<T>> Assets(const SerializedValue& v) {
  std::vector<std::shared_ptr<T>> out;
  for (const auto& item : v.items()) out.push_back(item.assetAs<T>());
  return out;
}

void RegisterAll() {
  ComponentTypes::Register<SpriteAnimation>("SpriteAnimation",
                                            [](SpriteAnimation& a, const SerializedValue& f, const InstanceRefs&) {
                                              a.frames = Assets<Engine::Sprite>(f["frames"]);
                                              a.fps = static_cast<int32_t>(f["fps"].AsInt(a.fps));
                                              a.ignoreTimeScale = f["ignoreTimeScale"].AsBool(a.ignoreTimeScale);
                                              a.loop = f["loop"].AsBool(a.loop);
                                              a.group = f["group"].AsString(a.group);
                                            });
}

}  // namespace

void RegisterAnimationComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace QuonCore::UI
