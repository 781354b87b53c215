/*
 * Exposes content loading, the cache of kept objects and the bundle update controls to Lua. Two
 * wrapper types carry engine objects across: LuaAsset picks the Lua class of a loaded object when
 * it is pushed, and LuaAnyObject accepts any engine object as an argument. Direct loads return an
 * error code along with the result. Asynchronous loads answer through one stored callback per
 * kind, set separately, which tells the script by path or name which request it belongs to. Some
 * update calls take a callback of their own instead.
 */
#include "LuaResourceApi.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LuaEngineObjectApi.h"
#include "ResourceApi.h"
#include "animation/Model2DAsset.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "lua/LuaBind.h"
#include "resource/GlobalCache.h"

namespace QuonCore::Api {

// A loaded object of any kind, handed to Lua as the most specific class bound.
struct LuaAsset {
  // May be null, as after a failed load; it is then pushed as nil.
  Resource::AssetObject obj;
};

// An engine object of any bound class, taken as an argument.
struct LuaAnyObject {
  // Empty when the script passed nil or nothing. It holds a shared reference, so the object stays
  // in memory for the length of the call.
  std::shared_ptr<Engine::Object> obj;
};

}  // namespace QuonCore::Api

// Only Check is given, so this type can be taken from Lua but not returned to it. LuaAsset below
// is the other way round, with Push alone.
template <>
struct QuonLua::LuaType<QuonCore::Api::LuaAnyObject> {
  // The type name is looser than the check: a number or a plain table is still refused at run
  // time.
  static constexpr const char* kLuaName = "any";
  // nil is none; any other value must be an engine object.
  static QuonCore::Api::LuaAnyObject Check(lua_State* L, int index) {
    // A missing argument is treated like nil, so both give an empty wrapper and no error.
    if (lua_isnoneornil(L, index)) return {};
    // Looks at the value under whichever engine class it was bound, which is what lets one
    // argument type serve them all.
    Engine::Object* obj = QuonCore::Api::EngineObjectAt(L, index);
    // This throws, so the next line is reached only with a valid pointer.
    // GlobalCache.AddObject(5), for instance, ends here with a type error.
    if (!obj) detail::ThrowTypeError(L, index, "engine object");
    // Joins the object's existing ownership, so a cache that stores this pointer really keeps the
    // object alive.
    return {obj->shared_from_this()};
  }
};

// Needed because a load gives back a pointer to the base type. Pushed as it is, it would reach
// scripts as a plain Engine.Object without the members of its real class.
template <>
struct QuonLua::LuaType<QuonCore::Api::LuaAsset> {
  // Lists the classes that Push can choose from, in the same order, with Engine.Object as the last
  // resort and the question mark for nil. A type added to Push should be added here too.
  static constexpr const char* kLuaName =
      "(Engine.ObjectTemplate|QuonCore.Api.Texture2D|Engine.Sprite|Engine.AnimationClip|Engine.AudioClip|Model2DAsset|"
      "Engine.SpriteAtlas|Engine.Object)?";
  // Tries the known types one after another and takes the first that fits. A more specific class
  // must therefore stand before any base class of it, and a new type belongs before the final
  // else.
  static int Push(lua_State* L, const QuonCore::Api::LuaAsset& value) {
    const auto& obj = value.obj;
    // Tested first, because a null pointer fails every cast and would otherwise fall through to
    // the last branch.
    if (!obj) {
      lua_pushnil(L);
    } else if (auto t = std::dynamic_pointer_cast<Engine::ObjectTemplate>(obj)) {
      // The cast pointer shares ownership with the original, so Lua's reference keeps the loaded
      // object itself alive and not a copy.
      QuonLua::Push(L, t);
    } else if (auto tex = std::dynamic_pointer_cast<Engine::Texture2D>(obj)) {
      QuonLua::Push(L, tex);
    } else if (auto sprite = std::dynamic_pointer_cast<Engine::Sprite>(obj)) {
      QuonLua::Push(L, sprite);
    } else if (auto clip = std::dynamic_pointer_cast<Engine::AnimationClip>(obj)) {
      QuonLua::Push(L, clip);
    } else if (auto audio = std::dynamic_pointer_cast<Engine::AudioClip>(obj)) {
      QuonLua::Push(L, audio);
    } else if (auto model2d = std::dynamic_pointer_cast<Model2DAsset>(obj)) {
      QuonLua::Push(L, model2d);
    } else if (auto atlas = std::dynamic_pointer_cast<Engine::SpriteAtlas>(obj)) {
      QuonLua::Push(L, atlas);
    } else {
      // A type without a branch of its own still arrives in Lua, but offers only what
      // Engine.Object binds, which is its name.
      QuonLua::Push(L, obj);
    }
    // The number of values left on the Lua stack. Each branch pushes exactly one, nil included, so
    // this is right for all of them.
    return 1;
  }
};

namespace QuonCore::Api {
namespace {

using Resource::LoadErrorCode;

// Wraps each object so that the elements of a list are pushed by their real type, just like a
// single asset. Used by both the direct and the asynchronous form of loading a whole bundle.
std::optional<std::vector<LuaAsset>> Assets(const std::optional<std::vector<Resource::AssetObject>>& objs) {
  // No list stays no list. An empty vector here would make a load without a result look like a
  // bundle with no assets in it.
  if (!objs) return std::nullopt;
  std::vector<LuaAsset> out;
  out.reserve(objs->size());
  // A null object keeps its place as an empty LuaAsset. Leaving it out would shift the later ones,
  // and the assets would no longer match the names index for index.
  for (const auto& o : *objs) out.push_back({o});
  return out;
}

}  // namespace

// Declares the error codes and the two object classes first, then the cache and the resource
// functions that deal in them.
void RegisterLuaResourceApi(QuonLua::LuaEnv& env) {
  // Scripts should compare against these values. The error passed by ResHelper.ResLoadAsync is the
  // code's name as a string and not one of these values.
  QuonLua::LuaEnum<LoadErrorCode>(env, "QuonCore.Resource.LoadErrorCode", "Result of every resource load")
      .Value("None", LoadErrorCode::None, "loaded")
      .Value("ArgumentError", LoadErrorCode::ArgumentError, "an empty name, or a bundle name not in the table")
      .Value("BundleNotExist", LoadErrorCode::BundleNotExist, "no such bundle (or bundles are switched off)")
      .Value("BundleOpenFail", LoadErrorCode::BundleOpenFail, "the bundle's file could not be opened")
      .Value("AssetNotExist", LoadErrorCode::AssetNotExist, "the bundle holds no such asset")
      .Value("DependencyNotExist", LoadErrorCode::DependencyNotExist, "a bundle it depends on is missing")
      .Value("DependencyOpenFail", LoadErrorCode::DependencyOpenFail, "a bundle it depends on could not be opened")
      .Value("Cancel", LoadErrorCode::Cancel, "the load was cancelled")
      .Value("NotInit", LoadErrorCode::NotInit, "the bundle table is not loaded yet")
      .Value("LoadConflict", LoadErrorCode::LoadConflict, "the bundle is being opened asynchronously right now");
  // The class that LuaAsset falls back to for types it does not know.
  QuonLua::LuaClass<Engine::Object>(env, "Engine.Object", "An engine object of a kind no other class stands for")
      .Property("name", [](const Engine::Object& o) { return o.name(); }, {"the object's name"});
  // The atlas answers of LoadAtlasAsync: the sprites are what a script wants of them.
  QuonLua::LuaClass<Engine::SpriteAtlas>(env, "Engine.SpriteAtlas", "A set of sprites packed into one texture")
      .Property("name", [](const Engine::SpriteAtlas& a) { return a.name(); }, {"the atlas's name"})
      .Property("spriteCount", [](const Engine::SpriteAtlas& a) { return a.spriteCount(); }, {"how many sprites"})
      .Method("GetSprite", [](Engine::SpriteAtlas& a, const std::string& name) { return a.GetSprite(name); },
              {"The first sprite of that name", {{"name"}}, "nil when there is none"});

  using Resource::GlobalCache;
  // Objects are held by strong references, so whatever a script adds stays in memory until
  // DelObject or Clear. Adding the same object twice counts once, and a single DelObject then lets
  // it go.
  QuonLua::LuaStaticClass(env, "QuonCore.Resource.GlobalCache",
                          "Engine objects kept referenced (so not freed) until removed or the framework's release")
      .Function("AddObject", [](LuaAnyObject o) { GlobalCache::AddObject(o.obj); },
                {"Keeps an object (once, however often added); nothing for nil", {{"obj", "any engine object"}}})
      .Function("DelObject", [](LuaAnyObject o) { GlobalCache::DelObject(o.obj); },
                {"Stops keeping an object", {{"obj", "any engine object"}}})
      .Function("Clear", &GlobalCache::Clear, {"Stops keeping every object"})
      .Property("count", [] { return static_cast<int32_t>(GlobalCache::cacheObjs().size()); },
                {"how many objects are kept"});

  // The stored callbacks hold the Lua functions until replaced, cleared (nil) or
  // released at quit (LuaCleaner).
  const QuonLua::LuaParam path{"path", "the asset's path in the catalog"};
  // Describes the argument of the four setters that store a callback: for single loads, whole
  // bundles, atlases and prepared bundles.
  const char* kStored = "replaces the stored callback; nil clears it";
  // There is one slot per kind of answer, shared by all scripts in the environment. Setting a
  // callback replaces the earlier one, so a script that needs several listeners has to pass the
  // answers on itself.
  QuonLua::LuaStaticClass(env, "QuonCore.Api.ResourceApi",
                          "Content loading and the content-update controls; each kind of asynchronous result goes to "
                          "one stored callback")
      .Function(
          "Load",
          [](const std::string& path) {
            // The result struct is split into two Lua results, error code first: local err, obj =
            // ResourceApi.Load(path). Both are returned on failure too, with nil as the object.
            auto r = ResourceApi::Load(path);
            return std::make_tuple(r.errorCode, LuaAsset{r.obj});
          },
          {"Loads an asset now, as its most specific bound class", {path}, "the error code, and the asset or nil"})
      .Function(
          "LoadAll",
          [](const std::string& bundleName) {
            // The names and the assets are two parallel lists, so names[2] belongs to assets[2].
            // Either may be nil when the load has no list to give.
            auto r = ResourceApi::LoadAll(bundleName);
            return std::make_tuple(r.errorCode, r.assetNames, Assets(r.assetObjs));
          },
          {"Loads every asset of a bundle now",
           {{"bundleName"}},
           "the error code (BundleNotExist while bundles are off), the asset names and the assets, index for index"})
      .Function(
          "SetLoadCallback",
          [](QuonLua::LuaCallback<void(std::string, LoadErrorCode, LuaAsset)> action) {
            // nil must clear the slot. Without this test a wrapper around an empty callback would
            // be stored, and the next answer would try to call it.
            if (!action) return ResourceApi::SetLoadCallback(nullptr);
            // The Lua function is moved into the stored lambda, which then holds it until the slot
            // is replaced or cleared.
            ResourceApi::SetLoadCallback(
                [action = std::move(action)](const std::string& path, LoadErrorCode error, Resource::AssetObject obj) {
                  // The path is handed back so that requests can overlap: after LoadAsync("a") and
                  // LoadAsync("b") the same function is called for both, and path tells which one
                  // is answered.
                  action.Call(path, error, LuaAsset{obj});
                });
          },
          {"Sets the callback of LoadAsync's answers", {{"action", kStored, {}, {"path", "errorCode", "obj"}}}})
      .Function(
          "LoadAsync", [](const std::string& path) { ResourceApi::LoadAsync(path); },
          {"Loads an asset in the background (its bundle fetched first on a reduced build); the answer goes to the "
           "load callback with this same path",
           {path}})
      .Function("SetLoadAllCallback",
                [](QuonLua::LuaCallback<void(std::string, LoadErrorCode, std::optional<std::vector<std::string>>,
                                             std::optional<std::vector<LuaAsset>>)>
                       action) {
                  // Clears the slot for nil, as in SetLoadCallback.
                  if (!action) return ResourceApi::SetLoadAllCallback(nullptr);
                  ResourceApi::SetLoadAllCallback(
                      [action = std::move(action)](const std::string& bundle, LoadErrorCode error,
                                                   const std::optional<std::vector<std::string>>& names,
                                                   const std::optional<std::vector<Resource::AssetObject>>& objs) {
                        // The names are passed on unchanged, while the objects go through Assets
                        // so that each gets its own class. Both can be nil, so the script should
                        // look at the error code before looping.
                        action.Call(bundle, error, names, Assets(objs));
                      });
                },
                {"Sets the callback of LoadAllAsync's answers",
                 {{"action", kStored, {}, {"bundle", "errorCode", "names", "objs"}}}})
      .Function("LoadAllAsync", [](const std::string& bundleName) { ResourceApi::LoadAllAsync(bundleName); },
                {"Loads every asset of a bundle in the background; the answer goes to the load-all callback",
                 {{"bundleName"}}})
      .Function("SetLoadAtlasCallback",
                [](QuonLua::LuaCallback<void(std::string, LuaAsset)> action) {
                  // This callback has no error code: a nil atlas is the only sign of failure it
                  // can give.
                  if (!action) return ResourceApi::SetLoadAtlasCallback(nullptr);
                  ResourceApi::SetLoadAtlasCallback(
                      [action = std::move(action)](const std::string& name,
                                                   const std::shared_ptr<Engine::SpriteAtlas>& atlas) {
                        // The atlas is widened to the general asset type, and Push then finds its
                        // class again, so scripts receive an Engine.SpriteAtlas or nil.
                        action.Call(name, LuaAsset{atlas});
                      });
                },
                {"Sets the callback of LoadAtlasAsync's answers", {{"action", kStored, {}, {"name", "atlas"}}}})
      .Function(
          "LoadAtlasAsync", [](std::optional<std::string> name) { ResourceApi::LoadAtlasAsync(name.value_or("")); },
          {"Loads an atlas in the background for the atlas callback; nothing for an empty name or without the callback",
           {{"name", "the atlas's name"}}})
      .Function(
          "GetAssetBundlePath", &ResourceApi::GetAssetBundlePath,
          {"The bundle that holds an asset", {{"assetPath"}}, "its name; nil when the path is not in the catalog"})
      .Function("GetDependAssetBundlePath", &ResourceApi::GetDependAssetBundlePath,
                {"The bundles a bundle depends on", {{"bundleName"}}})
      .Function("UseAssetBundle", &ResourceApi::UseAssetBundle,
                {"Does nothing: whether bundles are used is the build's choice", {{"value", "ignored"}}})
      .Function("IsUseAssetBundle", &ResourceApi::IsUseAssetBundle, {"Whether content loads from bundles"})
      .Function(
          "UnloadUnusedAssets",
          [](std::function<void()> action) { ResourceApi::UnloadUnusedAssets(std::move(action)); },
          {"Closes unused bundles, then frees unused assets over the next frames", {{"action", "called when done"}}})
      .Function("UnloadAssetBundles", &ResourceApi::UnloadAssetBundles,
                {"Closes every open bundle that nothing holds and that is not persistent"})
      .Function("SetConcurrentCount", &ResourceApi::SetConcurrentCount,
                {"How many bundles open in the background at once", {{"value", "at least 1"}}})
      .Function("DownLoadAsset",
                [](const std::string& assetPath, std::function<void(std::string, bool)> callback) {
                  // Here the callback belongs to this one call and takes no stored slot, so
                  // requests with different callbacks can run side by side.
                  ResourceApi::DownLoadAsset(assetPath, std::move(callback));
                },
                {"Fetches an asset's bundle without loading it (success at once outside a reduced build)",
                 {{"assetPath"}, {"callback", "", {}, {"bundleName", "success"}}}})
      .Function("CheckPatchState",
                [](std::function<void(bool)> action) { ResourceApi::CheckPatchState(std::move(action)); },
                {"Asks the update server whether a newer content version exists",
                 {{"action",
                   "told whether there is one (false in development mode or when it cannot be fetched)",
                   {},
                   {"hasPatch"}}}})
      .Function("IsAssetBundleUpdaterValid", &ResourceApi::IsAssetBundleUpdaterValid,
                {"Whether the bundle updater (a reduced build's fetch on demand) has read its local and remote lists"})
      .Function("IsAssetBundlePrepared", &ResourceApi::IsAssetBundlePrepared,
                {"Whether a bundle and its dependencies need no fetching (true when bundles are not used)",
                 {{"bundelPath", "the bundle's name"}}})
      .Function("SetAssetBundlePreparedCB",
                [](std::function<void(std::string, bool)> cb) {
                  // An empty function is passed on as null to clear the slot, as with the load
                  // callbacks. The answer carries only plain values, so no asset conversion is
                  // needed.
                  if (!cb) return ResourceApi::SetAssetBundlePreparedCB(nullptr);
                  ResourceApi::SetAssetBundlePreparedCB(
                      [cb = std::move(cb)](const std::string& path, bool ok) { cb(path, ok); });
                },
                {"Sets the callback of PrepareAssetBundle's answers", {{"cb", kStored, {}, {"bundlePath", "ok"}}}})
      .Function("PrepareAssetBundle", &ResourceApi::PrepareAssetBundle,
                {"Fetches a bundle and its dependencies; the prepared callback is told (nothing while the updater is "
                 "not valid)",
                 {{"bundlePath", "the bundle's name"}, {"priority", "smaller is fetched sooner"}}})
      .Function("SetUpdaterMaxConcurrent", &ResourceApi::SetUpdaterMaxConcurrent,
                {"How many fetches the bundle updater runs at once",
                 {{"cntActive", "requested bundles"},
                  {"cntBG", "background fetches"},
                  {"cnthttp", "connections, before the first fetch"}}})
      .Function("BeginAssetUpdaterIdleDownload", &ResourceApi::BeginAssetUpdaterIdleDownload,
                {"Starts fetching the missing bundles in the background"})
      .Function("PauseAssetUpdaterIdleDownload", &ResourceApi::PauseAssetUpdaterIdleDownload,
                {"Pauses the background fetching"})
      .Function("GetDownLoadProgress", &ResourceApi::GetDownLoadProgress,
                {.text = "How much of the missing content is fetched", .returns = "0 to 1"})
      .Function("OpenDebug", &ResourceApi::OpenDebug,
                {"Switches the loaders' debug log lines", {{"debug", "true logs them"}}});
}

}  // namespace QuonCore::Api
