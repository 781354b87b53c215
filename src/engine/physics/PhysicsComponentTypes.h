#pragma once

namespace Engine {

// Registers the colliders (box, sphere, 2D box, circle) with ComponentTypes so templates build them with their
// fields. Idempotent and thread-safe.
void RegisterPhysicsComponentTypes();

}  // namespace Engine
