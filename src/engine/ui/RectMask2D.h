#pragma once
#include "engine/core/Component.h"

namespace Engine {

// Clips the objects below to this object's rectangle, for raycasts and drawing; needs
// no graphic. Main thread only.
class RectMask2D : public Component {};

}  // namespace Engine
