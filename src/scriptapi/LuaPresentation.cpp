#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "LuaComponentRef.h"
#include "LuaUI.h"
#include "animation/BonePoint.h"
#include "animation/EffectCollector.h"
#include "animation/HUDMgr.h"
#include "animation/MaterialCollector.h"
#include "animation/Model2DAsset.h"
#include "animation/ModelShaderArg.h"
#include "animation/RenderSort.h"
#include "animation/SceneObjectIndexer.h"
#include "animation/SpineController.h"
#include "animation/TweenUtility.h"
#include "animation/Utility.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/TextMeshLabel.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {
namespace {

using Engine::GameObject;
using QuonLua::LuaClass;

std::shared_ptr<GameObject> Shared(GameObject* o) {
  return Engine::Object::IsNull(o) ? nullptr : std::static_pointer_cast<GameObject>(o->shared_from_this());
}

template <class T>
std::shared_ptr<T> LiveOf(const std::weak_ptr<T>& w) {
  auto o = w.lock();
  return Engine::Object::IsNull(o) ? nullptr : o;
}

Engine::Transform* TransformOf(const std::shared_ptr<GameObject>& o) {
  return Engine::Object::IsNull(o) ? nullptr : o->transform();
}

void BindHud(QuonLua::LuaEnv& env) {
  LuaClass<HUDHandler>(env, "HUDHandler")
      .Property("path", &HUDHandler::path)
      .Property("gameObject", [](const HUDHandler& h) { return Shared(h.gameObject()); })
      .Method("SetTarget", [](HUDHandler& h, std::shared_ptr<GameObject> o) { h.SetTarget(o.get()); })
      .Method("SetGameCamera", [](HUDHandler& h, std::shared_ptr<Engine::Camera> c) { h.SetGameCamera(c.get()); })
      .Method("SetCanvas", [](HUDHandler& h, std::shared_ptr<Engine::Canvas> c) { h.SetCanvas(c.get()); })
      .Method("SetActive", &HUDHandler::SetActive);
  QuonLua::LuaStaticClass(env, "HUDMgr")
      .Function("Create",
                [](std::string path, std::shared_ptr<Engine::ObjectTemplate> prefab) {
                  return HUDMgr::Instance().Create(path, prefab);
                })
      .Function("Get", [](std::string path) { return HUDMgr::Instance().Get(path); })
      .Function("Recycle", [](std::shared_ptr<HUDHandler> h) { HUDMgr::Instance().Recycle(h); })
      .Function("Del", [](std::shared_ptr<HUDHandler> h) { HUDMgr::Instance().Del(h); })
      .Function("ClearCache", [](std::optional<std::string> path) { HUDMgr::Instance().ClearCache(path); })
      .Function("IsCached", [](std::string path) { return HUDMgr::Instance().IsCached(path); });
}

void BindTweens(QuonLua::LuaEnv& env) {
  using Game::TweenUtility;
  QuonLua::LuaStaticClass(env, "Game.TweenUtility")
      .Function("AddScaleTween",
                [](std::shared_ptr<GameObject> o, float sx, float sy, float sz, float tx, float ty, float tz,
                   float time, float startTime) {
                  TweenUtility::AddScaleTween(TransformOf(o), {sx, sy, sz}, {tx, ty, tz}, time, startTime);
                })
      .Function("AddMoveTween",
                [](std::shared_ptr<GameObject> o, float sx, float sy, float sz, float tx, float ty, float tz,
                   float time, float startTime) {
                  TweenUtility::AddMoveTween(TransformOf(o), {sx, sy, sz}, {tx, ty, tz}, time, startTime);
                })
      .Function(
          "AddTMPAlphaTween",
          [](std::shared_ptr<Engine::TextMeshLabel> text, int32_t startAlpha, int32_t targetAlpha, float time,
             float startTime) { TweenUtility::AddTMPAlphaTween(text.get(), startAlpha, targetAlpha, time, startTime); })
      .Function("RemoveScaleTween",
                [](std::shared_ptr<GameObject> o) { TweenUtility::RemoveScaleTween(TransformOf(o)); })
      .Function("RemoveMoveTween", [](std::shared_ptr<GameObject> o) { TweenUtility::RemoveMoveTween(TransformOf(o)); })
      .Function("RemoveTMPAlphaTween",
                [](std::shared_ptr<Engine::TextMeshLabel> text) { TweenUtility::RemoveTMPAlphaTween(text.get()); });
}

void BindModelHelpers(QuonLua::LuaEnv& env) {
  LuaClass<ModelShaderArg>(env, "ModelShaderArg")
      .Property("iShadowTransparent", &ModelShaderArg::iShadowTransparent)
      .Method("RefreshShadow", &ModelShaderArg::RefreshShadow);
  RegisterComponentPusher<ModelShaderArg>();
  using Game::Spine::SpineController;
  LuaClass<SpineController>(env, "Game.Spine.SpineController")
      .Method("PlayAnimation", &SpineController::PlayAnimation)
      .Method("PlayComplete", [](SpineController& s, QuonLua::LuaCallback<void()> f) {
        s.PlayComplete(f ? QuonLua::MakeCallback<void()>(std::move(f)) : std::function<void()>());
      });
  RegisterComponentPusher<SpineController>();
  LuaClass<Engine::Renderer>(env, "Engine.Renderer")
      .Property("sortingLayerName", &Engine::Renderer::sortingLayerName)
      .Property("sortingOrder", &Engine::Renderer::sortingOrder);
  RegisterComponentPusher<Engine::Renderer, Engine::MeshRenderer>();
  RegisterComponentPusher<Engine::Renderer, Engine::ParticleSystemRenderer>();
  RegisterComponentPusher<Engine::Renderer, Engine::SkinnedMeshRenderer>();
  RegisterComponentPusher<Engine::Renderer, Engine::SpriteRenderer>();
}

// Transforms travel as their scene objects.
std::shared_ptr<GameObject> ObjectOf(const std::weak_ptr<Engine::Transform>& t) {
  auto live = LiveOf(t);
  return live ? Shared(live->gameObject()) : nullptr;
}

std::weak_ptr<GameObject> WeakOf(const std::shared_ptr<GameObject>& o) {
  return Engine::Object::IsNull(o) ? std::weak_ptr<GameObject>() : o;
}

// The authored records: read by the scripts, made by them with New for their own lists.
void BindIndexRecords(QuonLua::LuaEnv& env) {
  LuaClass<IndexData>(env, "IndexData")
      .Property("index", [](const IndexData& d) { return d.index; })
      .Property("transform", [](const IndexData& d) { return ObjectOf(d.transform); });
  LuaClass<EffectIndex>(env, "EffectIndex")
      .Function("New",
                [](int32_t id, std::shared_ptr<GameObject> go) {
                  return std::make_shared<EffectIndex>(EffectIndex{id, WeakOf(go)});
                })
      .Property("id", [](const EffectIndex& e) { return e.id; })
      .Property("go", [](const EffectIndex& e) { return LiveOf(e.go); });
  LuaClass<SceneObjectIndex>(env, "SceneObjectIndex")
      .Function("New",
                [](int32_t id, std::shared_ptr<GameObject> sceneObject) {
                  return std::make_shared<SceneObjectIndex>(id, sceneObject.get());
                })
      .Property("id", [](const SceneObjectIndex& e) { return e.id; })
      .Property("sceneObject", [](const SceneObjectIndex& e) { return LiveOf(e.sceneObject); });
  LuaClass<MateriaIndex>(env, "MateriaIndex")
      .Function("New",
                [](int32_t id, int32_t type, std::shared_ptr<GameObject> go, std::optional<std::vector<int32_t>> list) {
                  return std::make_shared<MateriaIndex>(
                      MateriaIndex{id, type, WeakOf(go), list.value_or(std::vector<int32_t>{})});
                })
      .Property("id", [](const MateriaIndex& e) { return e.id; })
      .Property("type", [](const MateriaIndex& e) { return e.type; })
      .Property("go", [](const MateriaIndex& e) { return LiveOf(e.go); })
      .Property("list", [](const MateriaIndex& e) { return e.list; });
  LuaClass<StationSeri>(env, "StationSeri").Constructor<>().Property("spawnPath", &StationSeri::spawnPath);
  RegisterEngineObjectClass<Engine::Material>();
  RegisterEngineObjectClass<Model2DAsset>();
  LuaClass<Engine::Material>(env, "Engine.Material")
      .Property("name", [](const Engine::Material& m) { return m.name(); })
      .Property("shaderName", [](const Engine::Material& m) { return m.shaderName(); });
  LuaClass<Model2DAsset>(env, "Model2DAsset")
      .Property("name", [](const Model2DAsset& a) { return a.name(); })
      .Property("sprite", [](const Model2DAsset& a) { return a.sprite; })
      .Property("material", [](const Model2DAsset& a) { return a.material; });
}

void BindIndexes(QuonLua::LuaEnv& env) {
  BindIndexRecords(env);
  LuaClass<BonePoint>(env, "BonePoint")
      .Property("head", [](const BonePoint& b) { return ObjectOf(b.head); })
      .Property("body", [](const BonePoint& b) { return ObjectOf(b.body); })
      .Property("back", [](const BonePoint& b) { return ObjectOf(b.back); })
      .Property("leftHand", [](const BonePoint& b) { return ObjectOf(b.leftHand); })
      .Property("rightHand", [](const BonePoint& b) { return ObjectOf(b.rightHand); })
      .Property("bottom", [](const BonePoint& b) { return ObjectOf(b.bottom); })
      .Property("other", [](const BonePoint& b) { return b.other; })
      .Method("GetOtherTrans", [](BonePoint& b, int32_t index) {
        Engine::Transform* t = b.GetOtherTrans(index);
        return Shared(t ? t->gameObject() : nullptr);
      });
  RegisterComponentPusher<BonePoint>();
  // nil without an authored array; an empty entry is a hole in the sequence.
  LuaClass<SceneObjectIndexer>(env, "SceneObjectIndexer")
      .Property("indexes", [](const SceneObjectIndexer& s) { return s.indexes; })
      .Method("GetSceneObject", [](SceneObjectIndexer& s, int32_t id) { return Shared(s.GetSceneObject(id)); });
  RegisterComponentPusher<SceneObjectIndexer>();
  // The scripts read the authored entries as a sequence, or by position (0-based) with their count.
  LuaClass<EffectCollector>(env, "EffectCollector")
      .Property("indexes", [](const EffectCollector& c) { return c.indexes; })
      .Property("count", [](const EffectCollector& c) { return static_cast<int32_t>(c.indexes.size()); })
      .Method("GetEntry", [](EffectCollector& c, int32_t i) {
        if (i < 0 || i >= static_cast<int32_t>(c.indexes.size()))
          return std::tuple<int32_t, std::shared_ptr<GameObject>>(0, nullptr);
        const auto& e = c.indexes[static_cast<size_t>(i)];
        return std::tuple<int32_t, std::shared_ptr<GameObject>>(e.id, LiveOf(e.go));
      });
  RegisterComponentPusher<EffectCollector>();
  LuaClass<MaterialCollector>(env, "MaterialCollector")
      .Property("indexes", [](const MaterialCollector& c) { return c.indexes; })
      .Property("count", [](const MaterialCollector& c) { return static_cast<int32_t>(c.indexes.size()); })
      .Method("GetEntry", [](MaterialCollector& c, int32_t i) {
        using Entry = std::tuple<int32_t, int32_t, std::shared_ptr<GameObject>, std::vector<int32_t>>;
        if (i < 0 || i >= static_cast<int32_t>(c.indexes.size())) return Entry(0, 0, nullptr, {});
        const auto& e = c.indexes[static_cast<size_t>(i)];
        return Entry(e.id, e.type, LiveOf(e.go), e.list);
      });
  RegisterComponentPusher<MaterialCollector>();
  LuaClass<RenderSort>(env, "RenderSort").Property("selectedRenderer", [](const RenderSort& r) {
    return LiveOf(r.selectedRenderer);
  });
  RegisterComponentPusher<RenderSort>();
  LuaClass<StationMainViewPos>(env, "StationMainViewPos");
  RegisterComponentPusher<StationMainViewPos>();
  using Assets::Source::Utility::Utility;
  QuonLua::LuaStaticClass(env, "Assets.Source.Utility.Utility")
      .Function(
          "BoxCast2D",
          [](float px, float py, float sx, float sy, float angle, float dx, float dy, float distance, int32_t mask) {
            return Utility::BoxCast2D({px, py}, {sx, sy}, angle, {dx, dy}, distance, mask);
          })
      .Function("IsMiniVersion", &Utility::IsMiniVersion);
}

}  // namespace

void RegisterLuaPresentation(QuonLua::LuaEnv& env) {
  BindHud(env);
  BindTweens(env);
  BindModelHelpers(env);
  BindIndexes(env);
}

}  // namespace QuonCore::Api
