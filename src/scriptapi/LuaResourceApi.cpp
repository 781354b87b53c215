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
  Resource::AssetObject obj;
};

// An engine object of any bound class, taken as an argument.
struct LuaAnyObject {
  std::shared_ptr<Engine::Object> obj;
};

}  // namespace QuonCore::Api

template <>
struct QuonLua::LuaType<QuonCore::Api::LuaAnyObject> {
  static constexpr const char* kLuaName = "any";
  // nil is none; any other value must be an engine object.
  static QuonCore::Api::LuaAnyObject Check(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return {};
    Engine::Object* obj = QuonCore::Api::EngineObjectAt(L, index);
    if (!obj) detail::ThrowTypeError(L, index, "engine object");
    return {obj->shared_from_this()};
  }
};

template <>
struct QuonLua::LuaType<QuonCore::Api::LuaAsset> {
  static constexpr const char* kLuaName =
      "(Engine.ObjectTemplate|QuonCore.Api.Texture2D|Engine.Sprite|Engine.AnimationClip|Engine.AudioClip|Model2DAsset|"
      "Engine.Object)?";
  static int Push(lua_State* L, const QuonCore::Api::LuaAsset& value) {
    const auto& obj = value.obj;
    if (!obj) {
      lua_pushnil(L);
    } else if (auto t = std::dynamic_pointer_cast<Engine::ObjectTemplate>(obj)) {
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
      QuonLua::Push(L, obj);
    }
    return 1;
  }
};

namespace QuonCore::Api {
namespace {

using Resource::LoadErrorCode;

std::optional<std::vector<LuaAsset>> Assets(const std::optional<std::vector<Resource::AssetObject>>& objs) {
  if (!objs) return std::nullopt;
  std::vector<LuaAsset> out;
  out.reserve(objs->size());
  for (const auto& o : *objs) out.push_back({o});
  return out;
}

}  // namespace

void RegisterLuaResourceApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaEnum<LoadErrorCode>(env, "QuonCore.Resource.LoadErrorCode")
      .Value("None", LoadErrorCode::None)
      .Value("ArgumentError", LoadErrorCode::ArgumentError)
      .Value("BundleNotExist", LoadErrorCode::BundleNotExist)
      .Value("BundleOpenFail", LoadErrorCode::BundleOpenFail)
      .Value("AssetNotExist", LoadErrorCode::AssetNotExist)
      .Value("DependencyNotExist", LoadErrorCode::DependencyNotExist)
      .Value("DependencyOpenFail", LoadErrorCode::DependencyOpenFail)
      .Value("Cancel", LoadErrorCode::Cancel)
      .Value("NotInit", LoadErrorCode::NotInit)
      .Value("LoadConflict", LoadErrorCode::LoadConflict);
  QuonLua::LuaClass<Engine::Object>(env, "Engine.Object").Property("name", [](const Engine::Object& o) {
    return o.name();
  });
  // The atlas answers of LoadAtlasAsync: the sprites are what a script wants of them.
  QuonLua::LuaClass<Engine::SpriteAtlas>(env, "Engine.SpriteAtlas")
      .Property("name", [](const Engine::SpriteAtlas& a) { return a.name(); })
      .Property("spriteCount", [](const Engine::SpriteAtlas& a) { return a.spriteCount(); })
      // The first sprite of that name; nil when there is none.
      .Method("GetSprite", [](Engine::SpriteAtlas& a, const std::string& name) { return a.GetSprite(name); });

  // Objects kept referenced (and so not freed) until removed or the framework's release.
  using Resource::GlobalCache;
  QuonLua::LuaStaticClass(env, "QuonCore.Resource.GlobalCache")
      .Function("AddObject", [](LuaAnyObject o) { GlobalCache::AddObject(o.obj); })
      .Function("DelObject", [](LuaAnyObject o) { GlobalCache::DelObject(o.obj); })
      .Function("Clear", &GlobalCache::Clear)
      .Property("count", [] { return static_cast<int32_t>(GlobalCache::cacheObjs().size()); });

  // The stored callbacks hold the Lua functions until replaced, cleared (nil) or
  // released at quit (LuaCleaner).
  QuonLua::LuaStaticClass(env, "QuonCore.Api.ResourceApi")
      // Load(path) -> errorCode, obj
      .Function("Load",
                [](const std::string& path) {
                  auto r = ResourceApi::Load(path);
                  return std::make_tuple(r.errorCode, LuaAsset{r.obj});
                })
      // LoadAll(bundleName) -> errorCode, assetNames, assetObjs
      .Function("LoadAll",
                [](const std::string& bundleName) {
                  auto r = ResourceApi::LoadAll(bundleName);
                  return std::make_tuple(r.errorCode, r.assetNames, Assets(r.assetObjs));
                })
      // callback(path, errorCode, obj)
      .Function(
          "SetLoadCallback",
          [](QuonLua::LuaCallback<void(std::string, LoadErrorCode, LuaAsset)> action) {
            if (!action) return ResourceApi::SetLoadCallback(nullptr);
            ResourceApi::SetLoadCallback(
                [action = std::move(action)](const std::string& path, LoadErrorCode error, Resource::AssetObject obj) {
                  action.Call(path, error, LuaAsset{obj});
                });
          })
      .Function("LoadAsync", [](const std::string& path) { ResourceApi::LoadAsync(path); })
      // callback(bundle, errorCode, names, objs)
      .Function("SetLoadAllCallback",
                [](QuonLua::LuaCallback<void(std::string, LoadErrorCode, std::optional<std::vector<std::string>>,
                                             std::optional<std::vector<LuaAsset>>)>
                       action) {
                  if (!action) return ResourceApi::SetLoadAllCallback(nullptr);
                  ResourceApi::SetLoadAllCallback(
                      [action = std::move(action)](const std::string& bundle, LoadErrorCode error,
                                                   const std::optional<std::vector<std::string>>& names,
                                                   const std::optional<std::vector<Resource::AssetObject>>& objs) {
                        action.Call(bundle, error, names, Assets(objs));
                      });
                })
      .Function("LoadAllAsync", [](const std::string& bundleName) { ResourceApi::LoadAllAsync(bundleName); })
      // callback(name, atlas)
      .Function("SetLoadAtlasCallback",
                [](QuonLua::LuaCallback<void(std::string, LuaAsset)> action) {
                  if (!action) return ResourceApi::SetLoadAtlasCallback(nullptr);
                  ResourceApi::SetLoadAtlasCallback(
                      [action = std::move(action)](const std::string& name,
                                                   const std::shared_ptr<Engine::SpriteAtlas>& atlas) {
                        action.Call(name, LuaAsset{atlas});
                      });
                })
      .Function("LoadAtlasAsync",
                [](std::optional<std::string> name) { ResourceApi::LoadAtlasAsync(name.value_or("")); })
      .Function("GetAssetBundlePath", &ResourceApi::GetAssetBundlePath)
      .Function("GetDependAssetBundlePath", &ResourceApi::GetDependAssetBundlePath)
      .Function("UseAssetBundle", &ResourceApi::UseAssetBundle)
      .Function("IsUseAssetBundle", &ResourceApi::IsUseAssetBundle)
      .Function("UnloadUnusedAssets",
                [](std::function<void()> action) { ResourceApi::UnloadUnusedAssets(std::move(action)); })
      .Function("UnloadAssetBundles", &ResourceApi::UnloadAssetBundles)
      .Function("SetConcurrentCount", &ResourceApi::SetConcurrentCount)
      .Function("DownLoadAsset",
                [](const std::string& assetPath, std::function<void(std::string, bool)> callback) {
                  ResourceApi::DownLoadAsset(assetPath, std::move(callback));
                })
      .Function("CheckPatchState",
                [](std::function<void(bool)> action) { ResourceApi::CheckPatchState(std::move(action)); })
      .Function("IsAssetBundleUpdaterValid", &ResourceApi::IsAssetBundleUpdaterValid)
      .Function("IsAssetBundlePrepared", &ResourceApi::IsAssetBundlePrepared)
      .Function("SetAssetBundlePreparedCB",
                [](std::function<void(std::string, bool)> cb) {
                  if (!cb) return ResourceApi::SetAssetBundlePreparedCB(nullptr);
                  ResourceApi::SetAssetBundlePreparedCB(
                      [cb = std::move(cb)](const std::string& path, bool ok) { cb(path, ok); });
                })
      .Function("PrepareAssetBundle", &ResourceApi::PrepareAssetBundle)
      .Function("SetUpdaterMaxConcurrent", &ResourceApi::SetUpdaterMaxConcurrent)
      .Function("BeginAssetUpdaterIdleDownload", &ResourceApi::BeginAssetUpdaterIdleDownload)
      .Function("PauseAssetUpdaterIdleDownload", &ResourceApi::PauseAssetUpdaterIdleDownload)
      .Function("GetDownLoadProgress", &ResourceApi::GetDownLoadProgress)
      .Function("OpenDebug", &ResourceApi::OpenDebug);
}

}  // namespace QuonCore::Api
