#pragma once
#include <memory>

#include "Graphic.h"
#include "engine/assets/SpriteAtlas.h"

namespace Engine {

// A sprite (or a plain colour without one). Main thread only.
class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
  // Pixels with alpha below it are not hits; above 1 the image takes no hits.
  float alphaHitTestMinimumThreshold = 0;

  bool IsRaycastLocationValid(Vector2) const override { return alphaHitTestMinimumThreshold <= 1; }
};

}  // namespace Engine
