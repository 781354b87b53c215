#include "SceneComponentTypes.h"

#include <mutex>

#include "Camera.h"
#include "Renderer.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"

namespace Engine {
namespace {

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
    c.fieldOfView = f["fieldOfView"].AsFiniteFloat(c.fieldOfView);
    c.orthographicSize = f["orthographicSize"].AsFiniteFloat(c.orthographicSize);
    c.nearClipPlane = f["nearClipPlane"].AsFiniteFloat(c.nearClipPlane);
    c.farClipPlane = f["farClipPlane"].AsFiniteFloat(c.farClipPlane);
    c.depth = f["depth"].AsFiniteFloat(c.depth);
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
          r.color = {c[0].AsFiniteFloat(1), c[1].AsFiniteFloat(1), c[2].AsFiniteFloat(1),
                     c.size() == 4 ? c[3].AsFiniteFloat(1) : 1};
      });
}

}  // namespace

void RegisterSceneComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
