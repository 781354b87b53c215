#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HUDHandler.h"

namespace Engine {
class GameObject;
class ObjectTemplate;
}  // namespace Engine

// The pool of HUD elements of one resource path.
struct HUDCache {
  std::string path;
  std::shared_ptr<Engine::ObjectTemplate> prefab;
  std::vector<std::shared_ptr<HUDHandler>> activeCache;
  std::vector<std::shared_ptr<HUDHandler>> inactiveCache;
};

// HUD elements that follow their targets, pooled per resource path, made from their
// templates under "HUDRoot", the first (backmost) child of the scene object "Canvas".
// One instance, made on first access. Main thread only.
class HUDMgr {
 public:
  static HUDMgr& Instance();
  static bool HasInstance();

  // Makes (or re-aims) the pool of `path` with `prefab` and takes a handler from it;
  // none for an empty path or no template.
  std::shared_ptr<HUDHandler> Create(const std::string& path, const std::shared_ptr<Engine::ObjectTemplate>& prefab);
  // A handler from the pool of `path` (reused or new); none for an empty or unknown path.
  std::shared_ptr<HUDHandler> Get(const std::string& path);
  // Back to its pool, hidden and without a target.
  void Recycle(const std::shared_ptr<HUDHandler>& handler);
  // Out of its pool and destroyed.
  void Del(const std::shared_ptr<HUDHandler>& handler);
  // Destroys the waiting handlers of one pool (none: of every pool); those in use stay.
  void ClearCache(const std::optional<std::string>& path = std::nullopt);
  bool IsCached(const std::string& path) const;
  // Moves every active element; once per frame after the framework core.
  void Update();
  // Destroys every handler and "HUDRoot"; the pools are gone.
  void Release();

  Engine::GameObject* hudRoot() const;
  const std::vector<HUDCache>& caches() const { return caches_; }

 private:
  HUDCache* Find(const std::string& path);
  std::shared_ptr<HUDHandler> Take(HUDCache& cache);
  void EnsureRoot();

  std::vector<HUDCache> caches_;
  std::weak_ptr<Engine::GameObject> hudRoot_;
};
