#pragma once
#include <memory>
#include <string>

namespace Engine {
class GameObject;
class ObjectTemplate;
}  // namespace Engine

namespace QuonCore::UI {

// Loads a screen's object template through the resource facade and instantiates it
// under the scene object "Canvas" (at the scene root when there is none). Main thread only.
class UIPrefabLoader {
 public:
  // The template at `path`; none, with the error "找不到资源: {path}", when it is
  // missing or not a template.
  static std::shared_ptr<Engine::ObjectTemplate> Load(const std::string& path);
  // An instance of `prefab` under "Canvas"; none when `prefab` is none or destroyed.
  static std::shared_ptr<Engine::GameObject> InstantiateUnderCanvas(
      const std::shared_ptr<Engine::ObjectTemplate>& prefab);
  // Load and InstantiateUnderCanvas in one; none when either fails.
  static std::shared_ptr<Engine::GameObject> Show(const std::string& path);
};

}  // namespace QuonCore::UI
