/*
 * Hands out HUD elements from one pool per resource path. Create and Get both end in Take, which
 * reuses a waiting handler or instantiates the pool's template, and lists the result as active.
 * Recycle moves a handler back to the waiting list, Del takes it out for good, and Update moves
 * the active ones. A handler finds its pool again through its path, so that path must not change
 * while it is in use.
 */
#include "HUDMgr.h"

#include <algorithm>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace {
std::unique_ptr<HUDMgr> instance;

void Forget(std::vector<std::shared_ptr<HUDHandler>>& list, const HUDHandler* h) {
  std::erase_if(list, [h](const std::shared_ptr<HUDHandler>& x) { return x.get() == h; });
}
}  // namespace

HUDMgr& HUDMgr::Instance() {
  if (!instance) {
    instance = std::make_unique<HUDMgr>();
    instance->EnsureRoot();
  }
  return *instance;
}

bool HUDMgr::HasInstance() { return instance != nullptr; }

Engine::GameObject* HUDMgr::hudRoot() const {
  auto root = hudRoot_.lock();
  return Engine::Object::IsNull(root) ? nullptr : root.get();
}

// The root is made again when the scene that held it has gone (a new player).
void HUDMgr::EnsureRoot() {
  if (hudRoot()) return;
  // Without a "Canvas" no root is made and Take instantiates without a parent; the next new
  // element tries again.
  Engine::GameObject* canvas = Engine::GameObject::Find("Canvas");
  if (!canvas) return;
  auto root = Engine::GameObject::Create("HUDRoot");
  root->AddComponent<Engine::RectTransform>();
  root->layer = canvas->layer;
  root->transform()->SetParent(canvas->transform());
  root->transform()->SetAsFirstSibling();
  root->transform()->localPosition = {};
  root->transform()->localScale = {1, 1, 1};
  root->transform()->localEulerAngles = {};
  hudRoot_ = root;
}

// The pointer leads into caches_, so it holds only until a pool is added.
HUDCache* HUDMgr::Find(const std::string& path) {
  for (auto& c : caches_) {
    if (c.path == path) return &c;
  }
  return nullptr;
}

std::shared_ptr<HUDHandler> HUDMgr::Take(HUDCache& cache) {
  std::shared_ptr<HUDHandler> handler;
  // Oldest first; handlers whose element is gone are dropped until a usable one turns up or the
  // list is empty.
  while (!cache.inactiveCache.empty() && !handler) {
    handler = cache.inactiveCache.front();
    cache.inactiveCache.erase(cache.inactiveCache.begin());
    if (!handler->gameObject()) handler = nullptr;  // destroyed with its scene
  }
  if (!handler) {
    EnsureRoot();
    if (Engine::Object::IsNull(cache.prefab)) return nullptr;
    Engine::GameObject* root = hudRoot();
    auto element = cache.prefab->Instantiate(root ? root->transform() : nullptr);
    if (!element) return nullptr;
    element->transform()->localPosition = {};
    element->transform()->localEulerAngles = {};
    element->transform()->localScale = {1, 1, 1};
    handler = std::make_shared<HUDHandler>(cache.path, element);
  }
  // Hidden until UpdatePosition finds the target on screen. Recycle clears only the target, so a
  // reused handler still has its former camera and canvas.
  handler->SetActive(false);
  cache.activeCache.push_back(handler);
  return handler;
}

std::shared_ptr<HUDHandler> HUDMgr::Create(const std::string& path,
                                           const std::shared_ptr<Engine::ObjectTemplate>& prefab) {
  if (path.empty() || !prefab) return nullptr;
  HUDCache* cache = Find(path);
  if (!cache) {
    caches_.push_back({path, prefab, {}, {}});
    cache = &caches_.back();
  }
  cache->prefab = prefab;
  return Take(*cache);
}

std::shared_ptr<HUDHandler> HUDMgr::Get(const std::string& path) {
  if (path.empty()) return nullptr;
  HUDCache* cache = Find(path);
  return cache ? Take(*cache) : nullptr;
}

void HUDMgr::Recycle(const std::shared_ptr<HUDHandler>& handler) {
  if (!handler) return;
  HUDCache* cache = Find(handler->path);
  if (!cache) return;
  handler->SetActive(false);
  handler->SetTarget(nullptr);
  Forget(cache->activeCache, handler.get());
  // Guards against a second Recycle of the same handler: listed twice, it would be handed to two
  // users.
  if (std::find(cache->inactiveCache.begin(), cache->inactiveCache.end(), handler) == cache->inactiveCache.end())
    cache->inactiveCache.push_back(handler);
}

void HUDMgr::Del(const std::shared_ptr<HUDHandler>& handler) {
  if (!handler) return;
  if (HUDCache* cache = Find(handler->path)) {
    Forget(cache->activeCache, handler.get());
    Forget(cache->inactiveCache, handler.get());
  }
  handler->Release();
}

void HUDMgr::ClearCache(const std::optional<std::string>& path) {
  for (auto& cache : caches_) {
    if (path && cache.path != *path) continue;
    // The pool and its template remain, so Get can still make new elements for the path.
    for (auto& h : cache.inactiveCache) h->Release();
    cache.inactiveCache.clear();
  }
}

bool HUDMgr::IsCached(const std::string& path) const {
  for (const auto& c : caches_) {
    if (c.path == path) return !c.inactiveCache.empty();
  }
  return false;
}

void HUDMgr::Update() {
  for (auto& cache : caches_) {
    // The copy keeps this inner loop valid, and the handlers alive, if moving an element leads to
    // Recycle or Del.
    const auto active = cache.activeCache;
    for (const auto& h : active) h->UpdatePosition();
  }
}

void HUDMgr::Release() {
  for (auto& cache : caches_) {
    for (auto& h : cache.activeCache) h->Release();
    for (auto& h : cache.inactiveCache) h->Release();
  }
  // The HUDMgr object itself stays; after this, Get finds no pool until Create adds one.
  caches_.clear();
  if (Engine::GameObject* root = hudRoot()) Engine::GameObject::Destroy(root);
  hudRoot_.reset();
}
