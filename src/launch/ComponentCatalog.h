#pragma once
#include <string>

namespace QuonCore {

// Registers every component type a template can name, the engine's and the framework's,
// as a tool needs them before any game runs (the client registers them as it starts).
void RegisterAllComponentTypes();

// The component reference (docs/components.md): every registered type with its declared
// fields (type, default, meaning), written from the registry itself.
std::string ComponentReference();

}  // namespace QuonCore
