#pragma once

namespace Engine {

// Registers the cameras and renderers with ComponentTypes so templates build them with
// their fields. Idempotent and thread-safe.
void RegisterSceneComponentTypes();

}  // namespace Engine
