#pragma once
#include "engine/core/Vector.h"
#include "engine/ui/Image.h"

namespace Game::UI {

// An image with a hole: points whose distance from RaycastMidPos (local coordinates)
// is, on both axes, less than HoleRadius of the image's width and height pass through
// to what lies below. Main thread only.
class RaycastImage : public Engine::Image {
 public:
  Engine::Vector3 RaycastMidPos;
  float HoleRadius = 0.05f;

  bool IsRaycastLocationValid(Engine::Vector2 screenPoint) const override;
};

}  // namespace Game::UI
