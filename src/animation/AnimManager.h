#pragma once
#include <functional>
#include <memory>
#include <string>

#include "resource/LoadErrorCode.h"

namespace Engine {
class AnimationClip;
}

namespace Game::Animation {

// Process-wide cache of loaded animation clips by resource path, held weakly: a clip
// that nothing else holds (or that was destroyed with its bundle) leaves it. Loads go
// through the resource loader (ResHelper). Main thread only.
class AnimManager {
 public:
  using ClipCallback = std::function<void(const std::shared_ptr<Engine::AnimationClip>& clip)>;

  // Makes the cache and the load handler when they do not exist, and registers the
  // animation types templates and bundles name (AnimController, AnimInfoSet,
  // ChangeChouKaState).
  static void Init();
  // Empties the cache.
  static void Release();
  // The cached clip while it lives; none for an empty path, before Init, or when not cached.
  static std::shared_ptr<Engine::AnimationClip> GetAnimClip(const std::string& path);
  // Calls back at once with none (empty path, no cache) or with the cached clip;
  // otherwise loads the asset at `path` and calls back when it arrives (none when it is
  // missing or not an animation clip). Every request that misses the cache loads.
  static void LoadAnimClip(const std::string& path, ClipCallback callback);
  // The resource loader's completion: caches an animation clip under `assetPath` and
  // calls the callback carried in `arg` with it, or with none.
  static void LoadAnimClipCallback(const std::string& assetPath, const QuonCore::Resource::AssetObject& assetObj,
                                   QuonCore::Resource::LoadErrorCode error, const QuonCore::Resource::LoadArg& arg);
  static size_t CachedCount();
};

}  // namespace Game::Animation
