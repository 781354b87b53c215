#include "EngineComponentTypes.h"

#include "engine/animation/AnimationComponentTypes.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/physics/PhysicsComponentTypes.h"
#include "engine/render/SceneComponentTypes.h"
#include "engine/skeleton/SkeletonComponentTypes.h"
#include "engine/ui/UIComponentTypes.h"

namespace Engine {
namespace {

// Lookups made before any player exists (a tool reading templates) know them too. The
// player's call of RegisterEngineComponentTypes keeps this file in every program.
[[maybe_unused]] const bool g_installed = (ComponentTypes::SetBuiltinTypes(&RegisterEngineComponentTypes), true);

}  // namespace

void RegisterEngineComponentTypes() {
  RegisterUIComponentTypes();
  RegisterAnimationComponentTypes();
  RegisterSceneComponentTypes();
  RegisterPhysicsComponentTypes();
  RegisterSkeletonComponentTypes();
}

}  // namespace Engine
