/*
 * Describes the camera and the drawable components to ComponentTypes, so that serialized data can
 * set their members. An entry gives a type's name, its meaning and a table of fields, and a field
 * pairs its serialized name with a default, a description and either a member pointer or a setter.
 * The four renderer types start from one shared table, which the skinned mesh and the sprite
 * extend through Join. RegisterSceneComponentTypes is the way in and runs the whole registration
 * once per process.
 */
#include "SceneComponentTypes.h"

#include <mutex>

#include "Camera.h"
#include "Renderer.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"

namespace Engine {
namespace {

using namespace ComponentFields;

// Built anew for the concrete type T because a field table is typed by its component, even though
// the members named here belong to the Renderer base.
template <typename T>
Fields<T> RendererFields() {
  return {String<T>("sortingLayerName", &Renderer::sortingLayerName, "\"Default\"", "sorting layer"),
          Int<T>("sortingOrder", &Renderer::sortingOrder, "0", "order within the layer"),
          // Each renderer gets its own copies, so changing one leaves the asset alone.
          Custom<T>("materials", FieldKind::Array, "[]", "asset references to materials, copied for this renderer",
                    [](T& r, const SerializedValue& v, const InstanceRefs&) {
                      // An entry that gives no Material is skipped rather than stored as null, so
                      // later ones move up: with the second of three unresolved, the third lands
                      // at index 1.
                      for (const auto& m : v.items()) {
                        if (auto material = m.assetAs<Material>()) r.materials.push_back(material->Clone());
                      }
                    })};
}

template <typename T>
void RegisterRenderer(const char* name, const char* meaning) {
  ComponentTypes::Register<T>(name, meaning, RendererFields<T>());
}

void RegisterAll() {
  ComponentTypes::Register<Camera>(
      "Camera", "draws the scene's renderers",
      Fields<Camera>{
          Bool<Camera>("orthographic", &Camera::orthographic, "false", "orthographic rather than perspective"),
          FiniteFloat<Camera>("fieldOfView", &Camera::fieldOfView, "60", "vertical field of view, degrees"),
          FiniteFloat<Camera>("orthographicSize", &Camera::orthographicSize, "5",
                              "half the view's height in world units"),
          FiniteFloat<Camera>("nearClipPlane", &Camera::nearClipPlane, "0.3", "nearest distance drawn"),
          FiniteFloat<Camera>("farClipPlane", &Camera::farClipPlane, "1000", "farthest distance drawn"),
          FiniteFloat<Camera>("depth", &Camera::depth, "0", "drawing order among cameras"),
          Int<Camera>("cullingMask", &Camera::cullingMask, "-1", "bit mask of the layers drawn")});
  RegisterRenderer<MeshRenderer>("MeshRenderer", "draws a mesh");
  RegisterRenderer<ParticleSystemRenderer>("ParticleSystemRenderer", "draws a particle system");
  ComponentTypes::Register<SkinnedMeshRenderer>(
      "SkinnedMeshRenderer", "draws a skinned mesh",
      Join(RendererFields<SkinnedMeshRenderer>(),
           {Custom<SkinnedMeshRenderer>("rootBone", FieldKind::ObjectRef, "", "the skeleton's root object",
                                        [](SkinnedMeshRenderer& r, const SerializedValue& v, const InstanceRefs& refs) {
                                          // Taking the pointer from the object itself shares its
                                          // existing ownership. The member is weak, so this link
                                          // does not keep the bone alive; a value that resolves to
                                          // no object leaves it empty.
                                          if (auto* bone = refs.ResolveAs<GameObject>(v))
                                            r.rootBone = std::static_pointer_cast<GameObject>(bone->shared_from_this());
                                        })}));
  ComponentTypes::Register<SpriteRenderer>(
      "SpriteRenderer", "draws a sprite in the scene",
      Join(RendererFields<SpriteRenderer>(),
           {Custom<SpriteRenderer>(
                "sprite", FieldKind::AssetRef, "",
                "the sprite: a sprite asset, or {\"$asset\": ATLAS, \"$sprite\": NAME} for one of an atlas",
                [](SpriteRenderer& r, const SerializedValue& v, const InstanceRefs&) {
                  // Left unset when no sprite is found; the software renderer then skips this
                  // component.
                  if (auto sprite = SpriteAtlas::SpriteOfField(v)) r.sprite = sprite;
                }),
            Bool<SpriteRenderer>("flipX", &SpriteRenderer::flipX, "false", "mirrored horizontally"),
            Bool<SpriteRenderer>("flipY", &SpriteRenderer::flipY, "false", "mirrored vertically"),
            Custom<SpriteRenderer>("color", FieldKind::Color, "[1, 1, 1, 1]", "tint",
                                   [](SpriteRenderer& r, const SerializedValue& v, const InstanceRefs&) {
                                     // Three channels mean an opaque tint, so [1, 0.5, 0] gets
                                     // alpha 1. A list of another length leaves the colour as it
                                     // was.
                                     if (const auto& c = v.items(); c.size() == 3 || c.size() == 4)
                                       r.color = {c[0].AsFiniteFloat(1), c[1].AsFiniteFloat(1), c[2].AsFiniteFloat(1),
                                                  c.size() == 4 ? c[3].AsFiniteFloat(1) : 1};
                                   })}));
}

}  // namespace

void RegisterSceneComponentTypes() {
  static std::once_flag once;
  // Callers arriving together wait until the first has finished, so on return the types are
  // registered whichever thread did it.
  std::call_once(once, RegisterAll);
}

}  // namespace Engine
