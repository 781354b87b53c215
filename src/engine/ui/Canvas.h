#pragma once
#include "engine/Component.h"
#include "engine/Vector.h"

namespace Engine {

// The root of a UI hierarchy. Its size is the screen's in canvas units: the screen
// divided by the scale factor of the CanvasScaler on the same object (1 without one).
// Main thread only.
class Canvas : public Component {
 public:
  float scaleFactor() const;
  Vector2 size() const;
};

}  // namespace Engine
