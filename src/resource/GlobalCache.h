#pragma once
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace QuonCore::Resource {

// Objects kept referenced for the rest of the run, so the engine does not free them.
// Main thread only.
class GlobalCache {
 public:
  // Ignored for none or an object already present.
  static void AddObject(const std::shared_ptr<Engine::Object>& obj);
  static void DelObject(const std::shared_ptr<Engine::Object>& obj);
  static void Clear();
  static const std::vector<std::shared_ptr<Engine::Object>>& cacheObjs();
};

}  // namespace QuonCore::Resource
