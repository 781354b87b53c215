#pragma once
#include <memory>

#include "Graphic.h"
#include "engine/assets/SpriteAtlas.h"

namespace Engine {

// A sprite (or a plain colour without one). Main thread only.
class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
};

}  // namespace Engine
