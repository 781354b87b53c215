/*
 * Keeps shaders in one process-wide map, keyed by the name each had when added.
 */
#include "ShaderMgr.h"

#include <unordered_map>

namespace QuonCore::Resource {
namespace {
std::unordered_map<std::string, std::shared_ptr<Engine::Shader>>& Dict() {
  static std::unordered_map<std::string, std::shared_ptr<Engine::Shader>> dict;
  return dict;
}
}  // namespace

bool ShaderMgr::Add(const std::shared_ptr<Engine::Shader>& shader) {
  if (!shader) return false;
  return Dict().emplace(shader->name(), shader).second;
}

std::shared_ptr<Engine::Shader> ShaderMgr::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  auto it = Dict().find(std::string(name));
  if (it != Dict().end()) return it->second;
  // The engine's answer is not stored: Count() stays the same and the next lookup asks again.
  return Engine::Shader::Find(name);
}

void ShaderMgr::Clear() { Dict().clear(); }
size_t ShaderMgr::Count() { return Dict().size(); }

}  // namespace QuonCore::Resource
