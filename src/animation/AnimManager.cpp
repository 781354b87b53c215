/*
 * Looks clips up in a map of weak references and falls back to an asynchronous load. Init has to
 * run first, because lookups and loads yield none without the map. On a miss the caller's callback
 * travels as the load argument, and the completion handler unpacks it after storing the clip.
 */
#include "AnimManager.h"

#include <typeinfo>
#include <unordered_map>

#include "AnimController.h"
#include "engine/assets/AnimationClip.h"
#include "resource/ResHelper.h"

namespace Game::Animation {
namespace {
std::unique_ptr<std::unordered_map<std::string, std::weak_ptr<Engine::AnimationClip>>> s_ClipDict;
QuonCore::Resource::LoadCallback s_LoadCallback;
}  // namespace

void AnimManager::Init() {
  if (!s_ClipDict) {
    s_ClipDict = std::make_unique<std::unordered_map<std::string, std::weak_ptr<Engine::AnimationClip>>>();
    s_ClipDict->reserve(128);
    s_LoadCallback = &AnimManager::LoadAnimClipCallback;
  }
  AnimController::RegisterTypes();
}

void AnimManager::Release() {
  // The map itself stays, so loading works on after Release without another Init.
  if (s_ClipDict) s_ClipDict->clear();
}

// Counts entries, including those whose clip has expired, since lookups do not erase them.
size_t AnimManager::CachedCount() { return s_ClipDict ? s_ClipDict->size() : 0; }

std::shared_ptr<Engine::AnimationClip> AnimManager::GetAnimClip(const std::string& path) {
  if (path.empty() || !s_ClipDict) return nullptr;
  auto it = s_ClipDict->find(path);
  if (it == s_ClipDict->end()) return nullptr;
  auto clip = it->second.lock();
  return Engine::Object::IsNull(clip) ? nullptr : clip;
}

void AnimManager::LoadAnimClip(const std::string& path, ClipCallback callback) {
  if (path.empty() || !s_ClipDict) {
    if (callback) callback(nullptr);
    return;
  }
  if (auto clip = GetAnimClip(path)) {
    if (callback) callback(clip);
    return;
  }
  ResHelper::ResLoadAsync(path, s_LoadCallback, QuonCore::Resource::LoadArg(std::move(callback)));
}

void AnimManager::LoadAnimClipCallback(const std::string& assetPath, const QuonCore::Resource::AssetObject& assetObj,
                                       QuonCore::Resource::LoadErrorCode, const QuonCore::Resource::LoadArg& arg) {
  std::shared_ptr<Engine::AnimationClip> clip;
  // Exactly a clip: a type derived from it is not one for this cache.
  const Engine::Object* object = assetObj.get();
  if (object && !object->destroyed() && typeid(*object) == typeid(Engine::AnimationClip)) {
    clip = std::static_pointer_cast<Engine::AnimationClip>(assetObj);
  }
  // Stored before the callback runs, so a callback that asks for the same path already finds the
  // clip.
  if (clip && s_ClipDict) (*s_ClipDict)[assetPath] = clip;
  // The pointer form of any_cast gives null instead of throwing when the argument holds another
  // type.
  const auto* callback = std::any_cast<ClipCallback>(&arg);
  if (callback && *callback) (*callback)(clip);
}

}  // namespace Game::Animation
