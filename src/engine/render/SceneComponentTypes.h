#pragma once

namespace Engine {

// Registers the scene components (cameras, renderers, colliders, the skeletal
// animation) with ComponentTypes, as RegisterUIComponentTypes does for the UI.
void RegisterSceneComponentTypes();

}  // namespace Engine
