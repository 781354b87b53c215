/*
 * Gathers the live skinned renderers under a model afresh on each refresh and writes the shadow
 * values into the materials that use either of two shaders. No renderer or position is kept, so
 * after the model moves the materials hold the old place until RefreshShadow runs again.
 */
#include "ModelShaderArg.h"

#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"

namespace {

void CollectSkinned(Engine::GameObject& o, std::vector<Engine::SkinnedMeshRenderer*>& out) {
  for (const auto& c : o.components()) {
    if (auto* r = dynamic_cast<Engine::SkinnedMeshRenderer*>(c.get()); r && !r->destroyed()) out.push_back(r);
  }
  Engine::Transform* t = o.transform();
  for (int i = 0; i < t->childCount(); ++i) CollectSkinned(*t->GetChild(i)->gameObject(), out);
}

}  // namespace

void ModelShaderArg::RefreshShadow() {
  const Engine::Vector3 p = transform()->position();
  std::vector<Engine::SkinnedMeshRenderer*> renderers;
  CollectSkinned(*gameObject(), renderers);
  for (Engine::SkinnedMeshRenderer* r : renderers) {
    for (const auto& m : r->materials) {
      // Material slots may be empty.
      if (!m) continue;
      const std::string shader = m->shaderName();
      if (shader != STAGE_SHADER && shader != "Custom/ModelChangeColorNotCull") continue;
      // The height sent is 0.2 below the model's own: y 1.0 becomes 0.8.
      m->SetVector("_PlayerPos", {p.x, p.y - 0.2f, p.z, 0});
      m->SetVector("_LightDirection", {-1.69f, 9.87f, 1.4f, 0});
      m->SetFloat("_ShadowTransparent", iShadowTransparent);
    }
  }
}
