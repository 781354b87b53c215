/*
 * Gives ComponentTypes one callback per animation component that turns serialized fields into the
 * component's state.
 */
#include "AnimationComponentTypes.h"

#include <mutex>

#include "engine/animation/AnimatedProperties.h"
#include "engine/animation/Animator.h"
#include "engine/assets/ObjectTemplate.h"

namespace Engine {

void RegisterAnimationComponentTypes() {
  static std::once_flag once;
  // A caller that arrives during registration blocks here until both types are in.
  std::call_once(once, [] {
    ComponentTypes::Register<Animator>(
        "Animator", [](Animator& a, const SerializedValue& f, const InstanceRefs&) { a.ApplyFields(f); });
    ComponentTypes::Register<AnimatedProperties>(
        "AnimatedProperties", [](AnimatedProperties& p, const SerializedValue& f, const InstanceRefs&) {
          for (const auto& [name, value] : f.members()) {
            // The member's name becomes the property's name; a member that is not a number creates
            // no property.
            if (value.IsNumber()) p.Set(name, static_cast<float>(value.AsFloat()));
          }
        });
  });
}

}  // namespace Engine
