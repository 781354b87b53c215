#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/Shader.h"

namespace QuonCore::Resource {

// The shaders the content shipped, by name; the registry keeps them referenced. Names
// not registered fall back to the engine's global lookup. Main thread only.
class ShaderMgr {
 public:
  // False (and nothing changes) for none or a name already registered: the first wins.
  static bool Add(const std::shared_ptr<Engine::Shader>& shader);
  // None for an empty name.
  static std::shared_ptr<Engine::Shader> Find(std::string_view name);
  static void Clear();
  static size_t Count();
};

}  // namespace QuonCore::Resource
