#pragma once

namespace Engine {

// Registers the skeletal animation component with ComponentTypes so templates build them with their
// fields. Idempotent and thread-safe.
void RegisterSkeletonComponentTypes();

}  // namespace Engine
