#pragma once

namespace Engine {

// Registers the UI components with ComponentTypes under their type names so templates
// build them with their fields. Idempotent and thread-safe; ComponentTypes calls it
// before its first lookup, so no program has to remember it.
void RegisterUIComponentTypes();

}  // namespace Engine
