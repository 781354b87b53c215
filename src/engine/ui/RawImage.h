#pragma once
#include <memory>

#include "Graphic.h"
#include "engine/assets/Asset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Vector.h"

namespace Engine {

// Shows a whole texture: a 2D texture or a render texture. Main thread only.
class RawImage : public Graphic {
 public:
  std::shared_ptr<Asset> texture;
  Rect uvRect{0, 0, 1, 1};

  // The texture when it is a 2D texture, else none.
  std::shared_ptr<Texture2D> texture2D() const { return std::dynamic_pointer_cast<Texture2D>(texture); }
  template <typename T>
  std::shared_ptr<T> textureAs() const {
    return std::dynamic_pointer_cast<T>(texture);
  }
};

}  // namespace Engine
