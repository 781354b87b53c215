#include "SceneComponentTypes.h"

#include <cmath>
#include <mutex>

#include "Camera.h"
#include "Renderer.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"

namespace Engine {
namespace {

float F(const SerializedValue& v, float fallback) {
  const double d = v.AsFloat(fallback);
  return std::isfinite(d) ? static_cast<float>(d) : fallback;
}

void ApplyRenderer(Renderer& r, const SerializedValue& f) {
  r.sortingLayerName = f["sortingLayerName"].AsString(r.sortingLayerName);
  r.sortingOrder = static_cast<int32_t>(f["sortingOrder"].AsInt(r.sortingOrder));
  // Each renderer gets its own copies, so changing one leaves the asset alone.
  for (const auto& m : f["materials"].items()) {
    if (auto material = m.assetAs<Material>()) r.materials.push_back(material->Clone());
  }
}

template <typename T>
void RegisterRenderer(const char* name) {
  ComponentTypes::Register<T>(name, [](T& r, const SerializedValue& f, const InstanceRefs&) { ApplyRenderer(r, f); });
}

void RegisterAll() {
  ComponentTypes::Register<Camera>("Camera", [](Camera& c, const SerializedValue& f, const InstanceRefs&) {
    c.orthographic = f["orthographic"].AsBool(c.orthographic);
    c.fieldOfView = F(f["fieldOfView"], c.fieldOfView);
    c.orthographicSize = F(f["orthographicSize"], c.orthographicSize);
    c.nearClipPlane = F(f["nearClipPlane"], c.nearClipPlane);
    c.farClipPlane = F(f["farClipPlane"], c.farClipPlane);
    c.depth = F(f["depth"], c.depth);
    c.cullingMask = static_cast<int32_t>(f["cullingMask"].AsInt(c.cullingMask));
  });
  RegisterRenderer<MeshRenderer>("MeshRenderer");
  RegisterRenderer<ParticleSystemRenderer>("ParticleSystemRenderer");
  ComponentTypes::Register<SkinnedMeshRenderer>(
      "SkinnedMeshRenderer", [](SkinnedMeshRenderer& r, const SerializedValue& f, const InstanceRefs& refs) {
        ApplyRenderer(r, f);
        if (auto* bone = refs.ResolveAs<GameObject>(f["rootBone"]))
          r.rootBone = std::static_pointer_cast<GameObject>(bone->shared_from_this());
      });
  ComponentTypes::Register<SpriteRenderer>(
      "SpriteRenderer", [](SpriteRenderer& r, const SerializedValue& f, const InstanceRefs&) {
        ApplyRenderer(r, f);
        if (auto s = f["sprite"].assetAs<Sprite>()) r.sprite = s;
        r.flipX = f["flipX"].AsBool(r.flipX);
        r.flipY = f["flipY"].AsBool(r.flipY);
        if (const auto& c = f["color"].items(); c.size() == 3 || c.size() == 4)
          r.color = {F(c[0], 1), F(c[1], 1), F(c[2], 1), c.size() == 4 ? F(c[3], 1) : 1};
      });
}

}  // namespace

void RegisterSceneComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
