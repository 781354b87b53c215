/*
 * Answers atlas requests from two sides, going to ResourceMgr only when no live atlas is
 * remembered. LoadAtlas sends its tag and callback in a pooled LoadArgs to OnLoaded, while
 * LoadAtlasInner sends the engine's deliver function to OnLoadedInner. Both check the tag, then
 * the language, then the weak table, and both completions fill that table through Remember. Init
 * must run first, since it fills the tag table and subscribes to the engine; a load that ends
 * while the manager is uninitialised yields no atlas.
 */
#include "AtlasMgr.h"

#include <algorithm>
#include <unordered_map>

#include "ResourceMgr.h"
#include "core/ObjectPool.h"
#include "engine/core/Log.h"

namespace QuonCore::Resource {

namespace {

using Engine::SpriteAtlas;
using AtlasPtr = std::shared_ptr<SpriteAtlas>;

struct LoadArgs : IResetInterface {
  std::string tag;
  AtlasMgr::AtlasCallback callback;
  void Reset() override {
    tag.clear();
    callback = nullptr;
  }
};

struct State {
  std::unordered_map<std::string, SpriteAtlasInfo> infoDict;
  // Keyed by the atlas object's own name and looked up by the catalog name, so an atlas is found
  // again only when the two are equal.
  std::unordered_map<std::string, std::weak_ptr<SpriteAtlas>> atlasDict;
  std::string curLang;
  LoadCallback callback;
  LoadCallback callbackInner;
  ObjectPool<LoadArgs> pool{32};
  int subscription = -1;
  bool inited = false;
};

State& S() {
  static State s;
  return s;
}

// An empty language on either side matches everything: with "en" current, entries marked "en" or
// unmarked pass and "fr" is refused.
bool Usable(const SpriteAtlasInfo& info) {
  return S().curLang.empty() || info.lang.empty() || info.lang == S().curLang;
}

AtlasPtr Remembered(const std::string& name) {
  auto it = S().atlasDict.find(name);
  if (it == S().atlasDict.end()) return nullptr;
  // The lock fails once the last owner has let go; a pointer that IsNull reports as null counts as
  // absent too, so the caller loads again.
  AtlasPtr atlas = it->second.lock();
  return Engine::Object::IsNull(atlas) ? nullptr : atlas;
}

// The loaded object as an atlas, remembered under its object name; none otherwise.
AtlasPtr Remember(const AssetObject& obj) {
  auto atlas = std::dynamic_pointer_cast<SpriteAtlas>(obj);
  if (!atlas || !S().inited) return nullptr;
  S().atlasDict[atlas->name()] = atlas;
  return atlas;
}

void OnLoaded(const std::string&, const AssetObject& obj, LoadErrorCode, const LoadArg& arg) {
  const auto* args = std::any_cast<std::shared_ptr<LoadArgs>>(&arg);
  if (!args || !*args) return;
  std::shared_ptr<LoadArgs> a = *args;
  AtlasPtr atlas = Remember(obj);
  // Tag and callback are taken out before the object returns to the pool, because a callback that
  // calls LoadAtlas may be handed the same object.
  AtlasMgr::AtlasCallback callback = std::move(a->callback);
  const std::string tag = a->tag;
  S().pool.Recycle(a);
  if (callback) callback(tag, atlas);
}

void OnLoadedInner(const std::string& path, const AssetObject& obj, LoadErrorCode error, const LoadArg& arg) {
  const auto* deliver = std::any_cast<Engine::SpriteAtlasManager::Deliver>(&arg);
  if (AtlasPtr atlas = Remember(obj)) {
    if (deliver && *deliver) (*deliver)(atlas);
    return;
  }
  Engine::Log::Error("Request Atlas " + path + " Fail: Load Error " + LoadErrorCodeName(error));
}

}  // namespace

void AtlasMgr::Init(const std::vector<SpriteAtlasInfo>& infoArray) {
  State& s = S();
  if (s.inited) return;
  Engine::Log::Info("AtlasMgr.Init");
  // Each entry can take two keys, name and path, hence twice the room: 20 entries reserve 40
  // places, 3 entries reserve 16.
  const size_t room = std::max<size_t>(8, infoArray.size());
  s.infoDict.clear();
  s.infoDict.reserve(room * 2);
  s.atlasDict.clear();
  s.atlasDict.reserve(room);
  for (const auto& info : infoArray) {
    // emplace keeps the first entry for a key, so a later duplicate name or path is ignored.
    if (!info.name.empty()) s.infoDict.emplace(info.name, info);
    if (!info.path.empty()) s.infoDict.emplace(info.path, info);
  }
  s.subscription = Engine::SpriteAtlasManager::Subscribe(
      [](const std::string& tag, const Engine::SpriteAtlasManager::Deliver& deliver) { LoadAtlasInner(tag, deliver); });
  s.callback = &OnLoaded;
  s.callbackInner = &OnLoadedInner;
  s.inited = true;
}

void AtlasMgr::Release() {
  State& s = S();
  if (!s.inited) return;
  s.infoDict.clear();
  s.atlasDict.clear();
  if (s.subscription >= 0) Engine::SpriteAtlasManager::Unsubscribe(s.subscription);
  s.subscription = -1;
  s.inited = false;
}

// Applies to later requests only; remembered atlases stay, but Usable is checked before they are
// handed out.
void AtlasMgr::SetLanguage(const std::string& lang) { S().curLang = lang; }
const std::string& AtlasMgr::curLang() { return S().curLang; }
bool AtlasMgr::isInited() { return S().inited; }

void AtlasMgr::LoadAtlas(const std::string& tag, AtlasCallback callback) {
  State& s = S();
  // Uninitialised gives the end iterator, so the test below stops before reading the entry.
  auto it = s.inited ? s.infoDict.find(tag) : s.infoDict.end();
  if (it == s.infoDict.end() || !Usable(it->second)) {
    if (callback) callback(tag, nullptr);
    return;
  }
  const SpriteAtlasInfo info = it->second;
  if (AtlasPtr atlas = Remembered(info.name)) {
    if (callback) callback(tag, atlas);
    return;
  }
  std::shared_ptr<LoadArgs> args = s.pool.Get();
  if (!args) args = std::make_shared<LoadArgs>();
  args->tag = tag;
  args->callback = std::move(callback);
  ResourceMgr::LoadAsync(info.path, s.callback, args);
}

std::optional<std::string> AtlasMgr::PathOf(const std::string& tag) {
  const State& s = S();
  if (!s.inited) return std::nullopt;
  auto it = s.infoDict.find(tag);
  if (it == s.infoDict.end()) return std::nullopt;
  return it->second.path;
}

void AtlasMgr::LoadAtlasInner(const std::string& tag, const Engine::SpriteAtlasManager::Deliver& deliver) {
  State& s = S();
  auto fail = [&deliver](const std::string& text) {
    Engine::Log::Error(text);
    if (deliver) deliver(nullptr);
  };
  if (!s.inited) return fail("Request Atlas " + tag + " Fail: Not Inited");
  auto it = s.infoDict.find(tag);
  if (it == s.infoDict.end()) return fail("Request Atlas " + tag + " Fail: Info Not Exist");
  if (!Usable(it->second)) return fail("Request Atlas " + tag + " Fail: Lang Not Match");
  const SpriteAtlasInfo info = it->second;
  if (AtlasPtr atlas = Remembered(info.name)) {
    if (deliver) deliver(atlas);
    return;
  }
  // The argument has to stay exactly a Deliver, the type OnLoadedInner casts it back to.
  ResourceMgr::LoadAsync(info.path, s.callbackInner, deliver);
}

}  // namespace QuonCore::Resource
