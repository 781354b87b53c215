#pragma once

namespace QuonCore::UI {

// Makes the presentation components (sprite and image animations, HUD helpers,
// effects, the authored index components) known to object templates under their type
// names, with their fields. Idempotent; UIMgr::Init does it.
void RegisterAnimationComponentTypes();

}  // namespace QuonCore::UI
