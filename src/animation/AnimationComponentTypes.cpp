/*
 * Registers component types by name, together with functions that copy authored fields from
 * serialized data into a component. References to scene objects go through InstanceRefs, which
 * turns the serialized value into a live object, while sprites are read directly as assets. The
 * public entry point runs the whole registration once, index components first.
 */
#include "AnimationComponentTypes.h"

#include <mutex>

#include "BonePoint.h"
#include "EffectCollector.h"
#include "EffectRenderQueue.h"
#include "ImageAnimation.h"
#include "MaterialCollector.h"
#include "Model2DAsset.h"
#include "ModelShaderArg.h"
#include "RenderSort.h"
#include "SceneObjectIndexer.h"
#include "SpineController.h"
#include "SpriteAnimation.h"
#include "engine/assets/ObjectTemplate.h"

namespace QuonCore::UI {
namespace {

using Engine::ComponentTypes;
using Engine::InstanceRefs;
using Engine::SerializedValue;

// Each item takes one slot, even when assetAs gives null for it, so positions in the result match
// the authored list.
template <typename T>
std::vector<std::shared_ptr<T>> Assets(const SerializedValue& v) {
  std::vector<std::shared_ptr<T>> out;
  for (const auto& item : v.items()) out.push_back(item.assetAs<T>());
  return out;
}

// Null gives an empty weak pointer, so callers can pass the result of a failed lookup straight in.
template <typename T>
std::weak_ptr<T> Weak(T* p) {
  return p ? p->template SharedAs<T>() : std::weak_ptr<T>();
}

// The object must already be owned by a shared pointer, or shared_from_this throws. The downcast
// needs no check because the argument is already a GameObject.
std::weak_ptr<Engine::GameObject> WeakObject(Engine::GameObject* o) {
  return o ? std::static_pointer_cast<Engine::GameObject>(o->shared_from_this()) : std::weak_ptr<Engine::GameObject>();
}

// A transform reference: a scene object (its transform) or a "Transform" component.
std::weak_ptr<Engine::Transform> TransformRef(const SerializedValue& v, const InstanceRefs& refs) {
  // The runtime type picks the form. A dynamic_cast of null gives null, so a reference that
  // resolves to nothing falls through both tests to the empty result.
  Engine::Object* o = refs.Resolve(v);
  if (auto* t = dynamic_cast<Engine::Transform*>(o)) return Weak(t);
  if (auto* g = dynamic_cast<Engine::GameObject*>(o)) return Weak(g->transform());
  return {};
}

// Shared by two component types that only need these four member names, not a common base. Each
// read passes the member's current value as the fallback, so the class's own default remains when
// the field supplies nothing.
template <typename A>
void ApplyAtlasAnimation(A& a, const SerializedValue& f) {
  a.mFPS = static_cast<float>(f["mFPS"].AsFloat(a.mFPS));
  a.mPrefix = f["mPrefix"].AsString(a.mPrefix);
  a.mIDX = static_cast<int32_t>(f["mIDX"].AsInt(a.mIDX));
  a.mAtlasTag = f["mAtlasTag"].AsString(a.mAtlasTag);
}

void RegisterIndexes() {
  ComponentTypes::Register<BonePoint>(
      "BonePoint", [](BonePoint& b, const SerializedValue& f, const InstanceRefs& refs) {
        b.head = TransformRef(f["head"], refs);
        b.body = TransformRef(f["body"], refs);
        b.back = TransformRef(f["back"], refs);
        b.leftHand = TransformRef(f["leftHand"], refs);
        b.rightHand = TransformRef(f["rightHand"], refs);
        b.bottom = TransformRef(f["bottom"], refs);
        // Entries are appended in authored order, also when the transform cannot be resolved. With
        // two entries of the same index, BonePoint::GetOtherTrans uses the first.
        for (const auto& e : f["other"].items())
          b.other.push_back({static_cast<int32_t>(e["index"].AsInt()), TransformRef(e["transform"], refs)});
      });
  ComponentTypes::Register<EffectCollector>(
      "EffectCollector", [](EffectCollector& c, const SerializedValue& f, const InstanceRefs& refs) {
        // An entry whose object does not resolve keeps its id and gets an empty reference, so the
        // list length equals the authored one.
        for (const auto& e : f["indexes"].items())
          c.indexes.push_back(
              {static_cast<int32_t>(e["id"].AsInt()), WeakObject(refs.ResolveAs<Engine::GameObject>(e["go"]))});
      });
  ComponentTypes::Register<SceneObjectIndexer>(
      "SceneObjectIndexer", [](SceneObjectIndexer& c, const SerializedValue& f, const InstanceRefs& refs) {
        // A missing or non-array field returns before emplace and leaves the member untouched,
        // whereas an empty array produces an existing list with no elements. Readers can therefore
        // tell the two apart.
        const SerializedValue* list = f.Find("indexes");
        if (!list || list->kind() != SerializedValue::Kind::Array) return;
        c.indexes.emplace();
        for (const auto& e : list->items()) {
          // Null entries keep their place: an authored list of A, null, B gives three elements
          // with B at position 2. Skipping the null would shift B to 1.
          if (e.IsNull()) {
            c.indexes->push_back(nullptr);
            continue;
          }
          c.indexes->push_back(std::make_shared<SceneObjectIndex>(
              static_cast<int32_t>(e["id"].AsInt()), refs.ResolveAs<Engine::GameObject>(e["sceneObject"])));
        }
      });
  ComponentTypes::Register<MaterialCollector>(
      "MaterialCollector", [](MaterialCollector& c, const SerializedValue& f, const InstanceRefs& refs) {
        for (const auto& e : f["indexes"].items()) {
          // Built as a local and moved in at the end, so the collector receives an entry only
          // after its nested number list has been filled.
          MateriaIndex m;
          m.id = static_cast<int32_t>(e["id"].AsInt());
          m.type = static_cast<int32_t>(e["type"].AsInt());
          m.go = WeakObject(refs.ResolveAs<Engine::GameObject>(e["go"]));
          for (const auto& n : e["list"].items()) m.list.push_back(static_cast<int32_t>(n.AsInt()));
          c.indexes.push_back(std::move(m));
        }
      });
  ComponentTypes::Register<RenderSort>(
      "RenderSort", [](RenderSort& r, const SerializedValue& f, const InstanceRefs& refs) {
        r.selectedRenderer = Weak(refs.ResolveAs<Engine::Renderer>(f["selectedRenderer"]));
      });
  // A null function means that no authored fields are copied; the type is only made known by name.
  ComponentTypes::Register<StationMainViewPos>("StationMainViewPos", nullptr);
  Model2DAsset::RegisterType();
}

void RegisterAll() {
  RegisterIndexes();
  // Reads the four shared atlas fields first, then interval, which SpriteRenderAnimation's
  // registration does not read.
  ComponentTypes::Register<ImageAnimation>("ImageAnimation",
                                           [](ImageAnimation& a, const SerializedValue& f, const InstanceRefs&) {
                                             ApplyAtlasAnimation(a, f);
                                             a.interval = static_cast<int32_t>(f["interval"].AsInt(a.interval));
                                           });
  ComponentTypes::Register<SpriteRenderAnimation>(
      "SpriteRenderAnimation",
      [](SpriteRenderAnimation& a, const SerializedValue& f, const InstanceRefs&) { ApplyAtlasAnimation(a, f); });
  ComponentTypes::Register<AtlasSpriteUV>("AtlasSpriteUV", nullptr);
  ComponentTypes::Register<Game::UI::EffectRenderQueue>("EffectRenderQueue", nullptr);
  ComponentTypes::Register<ModelShaderArg>(
      "ModelShaderArg", [](ModelShaderArg& m, const SerializedValue& f, const InstanceRefs&) {
        m.iShadowTransparent = static_cast<float>(f["iShadowTransparent"].AsFloat(m.iShadowTransparent));
      });
  ComponentTypes::Register<Game::Spine::SpineController>("SpineController", nullptr);
  ComponentTypes::Register<SpriteAnimation>("SpriteAnimation",
                                            [](SpriteAnimation& a, const SerializedValue& f, const InstanceRefs&) {
                                              // The frames are replaced as a whole with no
                                              // fallback to earlier ones, unlike the four fields
                                              // below, which keep their current value as default.
                                              a.frames = Assets<Engine::Sprite>(f["frames"]);
                                              a.fps = static_cast<int32_t>(f["fps"].AsInt(a.fps));
                                              a.ignoreTimeScale = f["ignoreTimeScale"].AsBool(a.ignoreTimeScale);
                                              a.loop = f["loop"].AsBool(a.loop);
                                              a.group = f["group"].AsString(a.group);
                                            });
}

}  // namespace

// Concurrent callers wait until the first has finished, so on return the types are registered. If
// RegisterAll throws, the flag stays unset and the next call runs it again from the start.
void RegisterAnimationComponentTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace QuonCore::UI
