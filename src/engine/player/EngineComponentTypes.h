#pragma once

namespace Engine {

// Makes every component type of the engine's facilities (UI, animation, scene
// rendering, physics, skeletons) known to ComponentTypes, so templates build them with
// their fields. Installed as ComponentTypes' built-in types, so the first lookup calls
// it, and every player calls it when made. Idempotent and thread-safe.
void RegisterEngineComponentTypes();

}  // namespace Engine
