#pragma once

namespace Engine {

// Registers Animator and AnimatedProperties with ComponentTypes so templates build them
// with their fields. Idempotent and thread-safe.
void RegisterAnimationComponentTypes();

}  // namespace Engine
