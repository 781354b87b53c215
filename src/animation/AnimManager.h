#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Object.h"

namespace Game::Animation {

// Process-wide cache of loaded animation clips by resource path, held weakly.
class AnimManager {
 public:
  static void Init();
  static void Release();
  static size_t CachedCount();
};

}  // namespace Game::Animation
