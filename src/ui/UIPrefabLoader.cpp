/*
 * Turns a resource path into a live screen: the template is loaded, checked, then instantiated
 * under the scene's canvas.
 */
#include "UIPrefabLoader.h"

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "resource/ResourceMgr.h"

namespace QuonCore::UI {

std::shared_ptr<Engine::ObjectTemplate> UIPrefabLoader::Load(const std::string& path) {
  Resource::LoadErrorCode error = Resource::LoadErrorCode::None;
  // The cast gives null for a missing resource and for one of another type, so the single check
  // below covers both.
  auto prefab = std::dynamic_pointer_cast<Engine::ObjectTemplate>(Resource::ResourceMgr::Load(path, error));
  if (Engine::Object::IsNull(prefab)) {
    Engine::Log::Error("找不到资源: " + path);
    return nullptr;
  }
  return prefab;
}

std::shared_ptr<Engine::GameObject> UIPrefabLoader::InstantiateUnderCanvas(
    const std::shared_ptr<Engine::ObjectTemplate>& prefab) {
  // Show passes Load's result on unchecked and relies on this test.
  if (Engine::Object::IsNull(prefab)) return nullptr;
  Engine::GameObject* canvas = Engine::GameObject::Find("Canvas");
  return prefab->Instantiate(canvas ? canvas->transform() : nullptr);
}

std::shared_ptr<Engine::GameObject> UIPrefabLoader::Show(const std::string& path) {
  return InstantiateUnderCanvas(Load(path));
}

}  // namespace QuonCore::UI
