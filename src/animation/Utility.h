#pragma once
#include <cstdint>

#include "engine/core/Vector.h"

namespace Assets::Source::Utility {

class Utility {
 public:
  // Whether a box of `size` turned by `angle` degrees, cast from `position` along
  // `direction` for `distance`, touches a 2D collider in the layers of `mask`.
  static bool BoxCast2D(Engine::Vector2 position, Engine::Vector2 size, float angle, Engine::Vector2 direction,
                        float distance, int32_t mask);
  // The reduced build: an entry "mini" in the package content folder.
  static bool IsMiniVersion();
};

}  // namespace Assets::Source::Utility
