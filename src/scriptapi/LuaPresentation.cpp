/*
 * Gives Lua scripts pooled HUD elements, tweens, renderer settings and the numbered objects
 * authored on templates. One entry point runs four binding steps, each declaring classes or static
 * tables on the same LuaEnv; component classes are also registered with RegisterComponentPusher.
 * Scene objects are handed out through small helpers that turn a raw or weak pointer into a live
 * shared one or null, so a destroyed object reaches a script as nil. Transforms cross over as
 * their GameObject. Nothing is stored here: the lambdas forward to the bound objects, HUDMgr and
 * TweenUtility.
 */
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "LuaComponentRef.h"
#include "LuaGraphic.h"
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

// Turns a borrowed pointer into an owning one for Lua. shared_from_this joins the ownership the
// object already has, where a new shared_ptr built from the raw pointer would delete it a second
// time. It yields the base type, hence the cast back to GameObject. Null and destroyed objects
// both give null, which scripts see as nil.
std::shared_ptr<GameObject> Shared(GameObject* o) {
  return Engine::Object::IsNull(o) ? nullptr : std::static_pointer_cast<GameObject>(o->shared_from_this());
}

// Resolves a weak reference in two steps, because an object can end in two ways: its memory may be
// gone, or it may be destroyed in the engine while something still holds a reference to it.
template <class T>
std::shared_ptr<T> LiveOf(const std::weak_ptr<T>& w) {
  // The lock comes first, so the object cannot be freed between the check and the return.
  auto o = w.lock();
  // An expired reference gives an empty pointer here, which IsNull rejects just as it does a
  // destroyed object.
  return Engine::Object::IsNull(o) ? nullptr : o;
}

// The result is a borrowed pointer, valid only while the caller's shared_ptr keeps the object. The
// tween lambdas meet this, as their argument lives until the call ends. A nil or destroyed object
// becomes a null transform, which is passed on as such.
Engine::Transform* TransformOf(const std::shared_ptr<GameObject>& o) {
  return Engine::Object::IsNull(o) ? nullptr : o->transform();
}

// Binds one element's handler first, then the manager that pools such handlers. The setters take
// shared pointers from Lua but pass on raw ones, so the binding itself gives the handler no
// ownership of its target, camera or canvas; nil arrives as a null pointer.
void BindHud(QuonLua::LuaEnv& env) {
  LuaClass<HUDHandler>(env, "HUDHandler",
                       "A HUD element: a UI object kept over a 3D target's screen point, shown while it is in view")
      .Property("path", &HUDHandler::path, {"the pool it belongs to"})
      .Property("gameObject", [](const HUDHandler& h) { return Shared(h.gameObject()); },
                {"its UI object; nil once destroyed"})
      .Method("SetTarget", [](HUDHandler& h, std::shared_ptr<GameObject> o) { h.SetTarget(o.get()); },
              {"Follows an object", {{"target", "nil clears the target"}}})
      .Method("SetGameCamera", [](HUDHandler& h, std::shared_ptr<Engine::Camera> c) { h.SetGameCamera(c.get()); },
              {"Sets the camera that sees the target", {{"camera"}}})
      .Method("SetCanvas", [](HUDHandler& h, std::shared_ptr<Engine::Canvas> c) { h.SetCanvas(c.get()); },
              {"Sets the canvas it is placed on, and takes its rectangle", {{"canvas"}}})
      .Method("SetActive", &HUDHandler::SetActive, {"Shows or hides it", {{"active"}}});
  // Shared by the functions that require a path, so that their descriptions agree. ClearCache
  // describes its own path, since there nil has a meaning.
  const QuonLua::LuaParam path{"path", "the pool's name (the element's resource path)"};
  // A pool starts with Create, and until then Get answers nil for that path. An element goes back
  // with Recycle or leaves for good with Del. ClearCache takes an optional, so that nil (every
  // pool) stays distinct from an empty string.
  QuonLua::LuaStaticClass(env, "HUDMgr", "Pools of HUD elements, one per path")
      .Function("Create",
                [](std::string path, std::shared_ptr<Engine::ObjectTemplate> prefab) {
                  // The manager is one shared instance, so pools made by one script are seen by
                  // every other script that uses the same path.
                  return HUDMgr::Instance().Create(path, prefab);
                },
                {"Makes (or re-aims) the pool of a path with a template and takes an element from it",
                 {path, {"prefab"}},
                 "nil for an empty path or no template"})
      .Function("Get", [](std::string path) { return HUDMgr::Instance().Get(path); },
                {"An element from a pool, reused or new", {path}, "nil for an empty or unknown path"})
      .Function("Recycle", [](std::shared_ptr<HUDHandler> h) { HUDMgr::Instance().Recycle(h); },
                {"Puts an element back in its pool, hidden and without a target", {{"handler"}}})
      .Function("Del", [](std::shared_ptr<HUDHandler> h) { HUDMgr::Instance().Del(h); },
                {"Takes an element out of its pool and destroys it", {{"handler"}}})
      .Function("ClearCache", [](std::optional<std::string> path) { HUDMgr::Instance().ClearCache(path); },
                {"Destroys the waiting elements of a pool (those in use stay)", {{"path", "nil: of every pool"}}})
      .Function("IsCached", [](std::string path) { return HUDMgr::Instance().IsCached(path); },
                {"Whether a pool exists for a path", {path}});
}

// Binds an add and a remove function for each of three tween kinds: scale, position and label
// alpha. Vectors are passed as separate numbers, start value first and target second, and are put
// together in the lambdas.
void BindTweens(QuonLua::LuaEnv& env) {
  using Game::TweenUtility;
  // The two timing parameters are described once for all three add functions. They come last in
  // each argument list, with the running time before the delay.
  const QuonLua::LuaParam time{"time", "seconds the tween runs"};
  const QuonLua::LuaParam startTime{"startTime", "seconds it waits first"};
  // A remove call drops one tween, the first of its kind on that object. After two AddScaleTween
  // calls on the same object, a single RemoveScaleTween therefore leaves the other one in place.
  QuonLua::LuaStaticClass(env, "Game.TweenUtility",
                          "Linear tweens on game time; each sets its start value at once and ends with its target")
      .Function(
          "AddScaleTween",
          [](std::shared_ptr<GameObject> o, float sx, float sy, float sz, float tx, float ty, float tz, float time,
             float startTime) {
            // For example, start 1, 1, 1, target 2, 2, 2, time 0.5 and startTime 1 sets the scale
            // to 1 at once, holds it for one second and reaches 2 after 1.5 seconds in total.
            TweenUtility::AddScaleTween(TransformOf(o), {sx, sy, sz}, {tx, ty, tz}, time, startTime);
          },
          {"Tweens an object's local scale",
           {{"obj"}, {"sx", "start scale"}, {"sy"}, {"sz"}, {"tx", "target scale"}, {"ty"}, {"tz"}, time, startTime}})
      .Function("AddMoveTween",
                [](std::shared_ptr<GameObject> o, float sx, float sy, float sz, float tx, float ty, float tz,
                   float time, float startTime) {
                  // Unlike the scale, which is local, the position is in world space, so a script
                  // must not pass an offset from the parent here.
                  TweenUtility::AddMoveTween(TransformOf(o), {sx, sy, sz}, {tx, ty, tz}, time, startTime);
                },
                {"Tweens an object's world position",
                 {{"obj"},
                  {"sx", "start position"},
                  {"sy"},
                  {"sz"},
                  {"tx", "target position"},
                  {"ty"},
                  {"tz"},
                  time,
                  startTime}})
      .Function(
          "AddTMPAlphaTween",
          [](std::shared_ptr<Engine::TextMeshLabel> text, int32_t startAlpha, int32_t targetAlpha, float time,
             float startTime) { TweenUtility::AddTMPAlphaTween(text.get(), startAlpha, targetAlpha, time, startTime); },
          {"Tweens a mesh label's alpha",
           {{"text"}, {"startAlpha", "as alpha takes it"}, {"targetAlpha", "as alpha takes it"}, time, startTime}})
      .Function("RemoveScaleTween",
                [](std::shared_ptr<GameObject> o) { TweenUtility::RemoveScaleTween(TransformOf(o)); },
                {"Drops the first scale tween of an object", {{"obj"}}})
      .Function("RemoveMoveTween", [](std::shared_ptr<GameObject> o) { TweenUtility::RemoveMoveTween(TransformOf(o)); },
                {"Drops the first move tween of an object", {{"obj"}}})
      .Function("RemoveTMPAlphaTween",
                [](std::shared_ptr<Engine::TextMeshLabel> text) { TweenUtility::RemoveTMPAlphaTween(text.get()); },
                {"Drops the first alpha tween of a label", {{"text"}}});
}

// Bound on each renderer class, as a bound class finds only its own members.
template <class R>
LuaClass<R>& RendererMembers(LuaClass<R>& bound) {
  // Returns the same binding it was given, so that the caller can go on chaining the members of
  // its own class, as the sprite renderer does below.
  return bound.Property("sortingLayerName", &R::sortingLayerName, {"the sorting layer it draws in"})
      .Property("sortingOrder", &R::sortingOrder, {"higher draws on top within the layer"});
}

// Binds the components that act on a model's look: shadow values, skeletal animation and
// renderers. Each class is declared before its pusher is registered.
void BindModelHelpers(QuonLua::LuaEnv& env) {
  LuaClass<ModelShaderArg>(env, "ModelShaderArg", "Feeds a model's shadow values to its stage-shader materials")
      .Property("iShadowTransparent", &ModelShaderArg::iShadowTransparent, {"the shadow's transparency"})
      .Method("RefreshShadow", &ModelShaderArg::RefreshShadow,
              {"Hands the model's place, the light direction and the transparency to the materials again"});
  // The pusher is what lets a component found on an object reach Lua as this class, so a new
  // component class needs this call as well as its LuaClass.
  RegisterComponentPusher<ModelShaderArg>();
  using Game::Spine::SpineController;
  LuaClass<SpineController>(env, "Game.Spine.SpineController", "Plays named animations of its skeletal animation")
      .Method("PlayAnimation", &SpineController::PlayAnimation,
              {"Starts an animation", {{"name"}, {"loop", "whether it repeats"}}})
      .Method("PlayComplete",
              [](SpineController& s, QuonLua::LuaCallback<void()> f) {
                // nil arrives as a callback that tests false. It is turned into an empty
                // std::function, so the controller is given no function at all and not a wrapper
                // around nothing.
                s.PlayComplete(f ? QuonLua::MakeCallback<void()>(std::move(f)) : std::function<void()>());
              },
              {"Sets the function called when an animation completes", {{"callback", "nil for none"}}});
  // PlayComplete sets one function on the controller and is not tied to a single PlayAnimation
  // call.
  RegisterComponentPusher<SpineController>();
  // A named variable is needed because RendererMembers takes its binding by non-const reference,
  // which a temporary cannot bind to.
  LuaClass<Engine::Renderer> renderer(env, "Engine.Renderer", "A mesh, particle, skinned or sprite renderer");
  RendererMembers(renderer);
  // Mesh, particle and skinned renderers have no Lua class of their own. Each concrete type is
  // registered under Engine.Renderer, so a script sees only the sorting members on them.
  RegisterComponentPusher<Engine::Renderer, Engine::MeshRenderer>();
  RegisterComponentPusher<Engine::Renderer, Engine::ParticleSystemRenderer>();
  RegisterComponentPusher<Engine::Renderer, Engine::SkinnedMeshRenderer>();
  using Engine::SpriteRenderer;
  // The sprite renderer gets its own class because it has members the other kinds lack: the
  // sprite, its tint and the two flips.
  LuaClass<SpriteRenderer> sprite(env, "Engine.SpriteRenderer", "Draws a sprite in the scene");
  // Extends states the relation to the base class, but it does not replace the RendererMembers
  // call that follows: without that call the sorting members would not be found on a sprite
  // renderer.
  sprite.Extends<Engine::Renderer>();
  // The color is converted to a list of numbers on each read, so changing an element of the list a
  // script got leaves the renderer as it was; the whole list has to be assigned back. Three
  // numbers are enough, as in {1, 0, 0} for opaque red.
  RendererMembers(sprite)
      .Property("sprite", &SpriteRenderer::sprite, {"the sprite drawn; nil draws nothing"})
      .Property(
          "color", [](const SpriteRenderer& r) { return ColorToLua(r.color); },
          [](SpriteRenderer& r, std::vector<float> c) { r.color = ColorFromLua(std::move(c), 2); },
          {"the tint, {r, g, b, a} in 0..1; alpha 1 when left out"})
      .Property("flipX", &SpriteRenderer::flipX, {"whether it is mirrored horizontally"})
      .Property("flipY", &SpriteRenderer::flipY, {"whether it is mirrored vertically"});
  RegisterComponentPusher<SpriteRenderer>();
}

// Transforms travel as their scene objects.
std::shared_ptr<GameObject> ObjectOf(const std::weak_ptr<Engine::Transform>& t) {
  // Holding the locked transform in a local keeps it valid while its object is read. The object
  // then gets a check of its own in Shared, so either one being destroyed gives nil.
  auto live = LiveOf(t);
  return live ? Shared(live->gameObject()) : nullptr;
}

// The reverse of LiveOf, used when a script builds a record. The record holds only a weak
// reference, so a script's list does not keep a destroyed or dropped object in memory. The empty
// weak_ptr is spelled out to give both branches of the conditional one type.
std::weak_ptr<GameObject> WeakOf(const std::shared_ptr<GameObject>& o) {
  return Engine::Object::IsNull(o) ? std::weak_ptr<GameObject>() : o;
}

// The authored records: read by the scripts, made by them with New for their own lists.
void BindIndexRecords(QuonLua::LuaEnv& env) {
  // The shared ending of several descriptions. It is joined to a std::string because two character
  // pointers cannot be added.
  const char* kLive = "nil once destroyed";
  // This record has no New function: scripts get it from a template's points and do not make their
  // own.
  LuaClass<IndexData>(env, "IndexData", "A numbered point of a template")
      .Property("index", [](const IndexData& d) { return d.index; }, {"its number"})
      .Property("transform", [](const IndexData& d) { return ObjectOf(d.transform); },
                {std::string("the point's object; ") + kLive});
  // The fields are bound through getters alone, so a script that wants other values makes a new
  // record.
  LuaClass<EffectIndex>(env, "EffectIndex", "A numbered effect object")
      .Function("New",
                [](int32_t id, std::shared_ptr<GameObject> go) {
                  // New(7, nil) gives a record whose id is 7 and whose go reads as nil: WeakOf
                  // makes an empty reference and LiveOf finds nothing behind it.
                  return std::make_shared<EffectIndex>(EffectIndex{id, WeakOf(go)});
                },
                {.text = "A record for the script's own lists", .params = {{"id"}, {"go"}}, .notNil = true})
      .Property("id", [](const EffectIndex& e) { return e.id; }, {"its number"})
      .Property("go", [](const EffectIndex& e) { return LiveOf(e.go); },
                {std::string("the effect's object; ") + kLive});
  LuaClass<SceneObjectIndex>(env, "SceneObjectIndex", "A numbered scene object")
      .Function("New",
                [](int32_t id, std::shared_ptr<GameObject> sceneObject) {
                  // This type is built through its constructor, which takes a raw pointer, so nil
                  // is passed as null. The field is still a weak reference and is read through
                  // LiveOf like the others.
                  return std::make_shared<SceneObjectIndex>(id, sceneObject.get());
                },
                {.text = "A record for the script's own lists", .params = {{"id"}, {"sceneObject"}}, .notNil = true})
      .Property("id", [](const SceneObjectIndex& e) { return e.id; }, {"its number"})
      .Property("sceneObject", [](const SceneObjectIndex& e) { return LiveOf(e.sceneObject); },
                {std::string("the object; ") + kLive});
  LuaClass<MateriaIndex>(env, "MateriaIndex", "A numbered material holder")
      .Function("New",
                [](int32_t id, int32_t type, std::shared_ptr<GameObject> go, std::optional<std::vector<int32_t>> list) {
                  // The record owns its own list of numbers, so later changes to the script's
                  // table do not reach it. With nil for the list, value_or supplies an empty one,
                  // and reading list then gives an empty table.
                  return std::make_shared<MateriaIndex>(
                      MateriaIndex{id, type, WeakOf(go), list.value_or(std::vector<int32_t>{})});
                },
                {.text = "A record for the script's own lists",
                 .params = {{"id"}, {"type"}, {"go"}, {"list", "nil: empty"}},
                 .notNil = true})
      .Property("id", [](const MateriaIndex& e) { return e.id; }, {"its number"})
      .Property("type", [](const MateriaIndex& e) { return e.type; }, {"its authored kind"})
      .Property("go", [](const MateriaIndex& e) { return LiveOf(e.go); },
                {std::string("the holder's object; ") + kLive})
      .Property("list", [](const MateriaIndex& e) { return e.list; }, {"its authored numbers"});
  // The only record here made through a constructor instead of a New function; it starts empty and
  // the script works with spawnPath afterwards.
  LuaClass<StationSeri>(env, "StationSeri", "A plain record of the station scene")
      .Constructor<>({"An empty record"})
      .Property("spawnPath", &StationSeri::spawnPath, {"the spawn path"});
  // These two are assets and not components, so they are registered as engine object classes and
  // get no component pusher.
  RegisterEngineObjectClass<Engine::Material>();
  RegisterEngineObjectClass<Model2DAsset>();
  LuaClass<Engine::Material>(env, "Engine.Material", "A material asset")
      .Property("name", [](const Engine::Material& m) { return m.name(); }, {"the material's name"})
      .Property("shaderName", [](const Engine::Material& m) { return m.shaderName(); }, {"its shader's name"});
  // A loaded asset of this type is handed out by the resource API under this class, so the binding
  // has to exist for such a load to be useful to a script.
  LuaClass<Model2DAsset>(env, "Model2DAsset", "A sprite and the material it is drawn with")
      .Property("name", [](const Model2DAsset& a) { return a.name(); }, {"the asset's name"})
      .Property("sprite", [](const Model2DAsset& a) { return a.sprite; }, {"the sprite"})
      .Property("material", [](const Model2DAsset& a) { return a.material; }, {"the material"});
}

void BindIndexes(QuonLua::LuaEnv& env) {
  // The records come first because the collector and indexer classes below return them from their
  // indexes properties.
  BindIndexRecords(env);
  // One description serves the six named points, which are read alike through ObjectOf.
  const char* kPoint = "an attachment point's object; nil when none or destroyed";
  // Each read resolves the point anew, so a point that was there earlier turns to nil once it is
  // destroyed.
  LuaClass<BonePoint>(env, "BonePoint", "The attachment points of a character")
      .Property("head", [](const BonePoint& b) { return ObjectOf(b.head); }, {kPoint})
      .Property("body", [](const BonePoint& b) { return ObjectOf(b.body); }, {kPoint})
      .Property("back", [](const BonePoint& b) { return ObjectOf(b.back); }, {kPoint})
      .Property("leftHand", [](const BonePoint& b) { return ObjectOf(b.leftHand); }, {kPoint})
      .Property("rightHand", [](const BonePoint& b) { return ObjectOf(b.rightHand); }, {kPoint})
      .Property("bottom", [](const BonePoint& b) { return ObjectOf(b.bottom); }, {kPoint})
      .Property("other", [](const BonePoint& b) { return b.other; }, {"the numbered further points"})
      .Method("GetOtherTrans",
              [](BonePoint& b, int32_t index) {
                // The lookup gives a raw transform, or null when no point has the number, so it is
                // tested before its object is asked for. Shared then deals with a destroyed
                // object.
                Engine::Transform* t = b.GetOtherTrans(index);
                return Shared(t ? t->gameObject() : nullptr);
              },
              {"The object of the first further point with that number", {{"index"}}, "nil without one"});
  RegisterComponentPusher<BonePoint>();
  // nil without an authored array; an empty entry is a hole in the sequence.
  LuaClass<SceneObjectIndexer>(env, "SceneObjectIndexer", "Numbered scene objects of a template")
      .Property("indexes", [](const SceneObjectIndexer& s) { return s.indexes; },
                {"the entries; nil without an authored array, an empty entry is a hole"})
      .Method("GetSceneObject", [](SceneObjectIndexer& s, int32_t id) { return Shared(s.GetSceneObject(id)); },
              {"The object of the first non-empty entry with that id", {{"id"}}, "nil otherwise"});
  // The id lookup above and the GetEntry methods below differ: GetSceneObject searches by an
  // entry's id, while GetEntry takes a position in the list.
  RegisterComponentPusher<SceneObjectIndexer>();
  // The scripts read the authored entries as a sequence, or by position (0-based) with their count.
  LuaClass<EffectCollector>(env, "EffectCollector", "Numbered effect objects of a template")
      .Property("indexes", [](const EffectCollector& c) { return c.indexes; }, {"the entries, in order"})
      .Property("count", [](const EffectCollector& c) { return static_cast<int32_t>(c.indexes.size()); },
                {"how many entries"})
      .Method("GetEntry",
              [](EffectCollector& c, int32_t i) {
                // Both ends are tested because the position comes from a script as a signed
                // number. With three entries, 0 to 2 are valid, and -1 or 3 gives 0, nil without
                // an error. Note that Lua's own sequences count from 1, so a loop over positions
                // runs from 0 to count - 1.
                if (i < 0 || i >= static_cast<int32_t>(c.indexes.size()))
                  return std::tuple<int32_t, std::shared_ptr<GameObject>>(0, nullptr);
                // The cast cannot wrap round, as negative positions were turned away above.
                const auto& e = c.indexes[static_cast<size_t>(i)];
                // The id is returned even when the object is gone, so 5, nil means that entry 5's
                // object was destroyed. An entry with id 0 and no object looks the same as an
                // invalid position; count tells them apart. The tuple type is written out so that
                // both returns of the lambda agree.
                return std::tuple<int32_t, std::shared_ptr<GameObject>>(e.id, LiveOf(e.go));
              },
              {"An entry by position", {{"i", "0-based"}}, "its id and object; 0, nil out of range"});
  RegisterComponentPusher<EffectCollector>();
  // Works like EffectCollector, with two more values per entry: the authored type and the list of
  // numbers.
  LuaClass<MaterialCollector>(env, "MaterialCollector", "Numbered material holders of a template")
      .Property("indexes", [](const MaterialCollector& c) { return c.indexes; }, {"the entries, in order"})
      .Property("count", [](const MaterialCollector& c) { return static_cast<int32_t>(c.indexes.size()); },
                {"how many entries"})
      .Method(
          "GetEntry",
          [](MaterialCollector& c, int32_t i) {
            using Entry = std::tuple<int32_t, int32_t, std::shared_ptr<GameObject>, std::vector<int32_t>>;
            // Out of range the list is an empty table and not nil, so a script can loop over the
            // fourth result without testing it.
            if (i < 0 || i >= static_cast<int32_t>(c.indexes.size())) return Entry(0, 0, nullptr, {});
            const auto& e = c.indexes[static_cast<size_t>(i)];
            // The order of these values is the order of the results in Lua, so a script that
            // unpacks them depends on it. The list is copied into the tuple, which keeps the
            // authored entry unchanged.
            return Entry(e.id, e.type, LiveOf(e.go), e.list);
          },
          {"An entry by position", {{"i", "0-based"}}, "its id, type, object and list; 0, 0, nil, {} out of range"});
  RegisterComponentPusher<MaterialCollector>();
  // The renderer is held weakly by the component and checked on each read. Its class,
  // Engine.Renderer, is bound earlier, in BindModelHelpers.
  LuaClass<RenderSort>(env, "RenderSort", "A renderer chosen when the template was authored, for the scripts to sort")
      .Property("selectedRenderer", [](const RenderSort& r) { return LiveOf(r.selectedRenderer); },
                {"the renderer; nil when none or destroyed"});
  RegisterComponentPusher<RenderSort>();
  // It has no members in Lua: a script can find the component on an object, and its presence is
  // the whole message.
  LuaClass<StationMainViewPos>(env, "StationMainViewPos",
                               "Marks a scene object as a view position of the station scene");
  RegisterComponentPusher<StationMainViewPos>();
  using Assets::Source::Utility::Utility;
  QuonLua::LuaStaticClass(env, "Assets.Source.Utility.Utility", "Game helpers")
      .Function(
          "BoxCast2D",
          [](float px, float py, float sx, float sy, float angle, float dx, float dy, float distance, int32_t mask) {
            // The loose numbers are paired up in the order given. For example 0, 0, 1, 2, 90, 1,
            // 0, 5 is a box 1 wide and 2 high at the origin, turned by 90 degrees and cast 5 units
            // along +x.
            return Utility::BoxCast2D({px, py}, {sx, sy}, angle, {dx, dy}, distance, mask);
          },
          {"Whether a turned box cast along a direction touches a 2D collider",
           {{"px", "start position"},
            {"py"},
            {"sx", "box size"},
            {"sy"},
            {"angle", "the box's turn, degrees"},
            {"dx", "direction"},
            {"dy"},
            {"distance"},
            {"mask", "the layers to hit"}}})
      .Function("IsMiniVersion", &Utility::IsMiniVersion,
                {"Whether this is the reduced build (an entry \"mini\" in the package content folder)"});
}

}  // namespace

// Runs the four steps on one environment. BindModelHelpers comes before BindIndexes, so
// Engine.Renderer is already declared when RenderSort, which returns one, is bound.
void RegisterLuaPresentation(QuonLua::LuaEnv& env) {
  BindHud(env);
  BindTweens(env);
  BindModelHelpers(env);
  BindIndexes(env);
}

}  // namespace QuonCore::Api
