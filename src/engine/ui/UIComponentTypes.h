#pragma once

namespace Engine {

// Registers the UI components with ComponentTypes under their type names so templates
// build them with their fields. Idempotent and thread-safe; every player calls it
// through RegisterEngineComponentTypes.
void RegisterUIComponentTypes();

}  // namespace Engine
