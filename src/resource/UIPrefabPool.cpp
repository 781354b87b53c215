/*
 * Hands out UI instances by name, reusing parked ones before instantiating new ones. Two maps
 * share the name as key: CreatePool enters a template and an idle list, RecycleObject appends to
 * that list and GetObject takes from its end. Init has to succeed first, since until then these
 * three do nothing. Release forgets the pools too, so they must be created again after the next
 * Init.
 */
#include "UIPrefabPool.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace QuonCore::UI {

namespace {

struct State {
  std::weak_ptr<Engine::GameObject> poolRoot;
  // Points into the root object, so it is valid only while that object lives.
  Engine::Transform* poolRootTrans = nullptr;
  std::unordered_map<std::string, std::shared_ptr<Engine::ObjectTemplate>> prefabDict;
  std::unordered_map<std::string, std::vector<std::weak_ptr<Engine::GameObject>>> poolDict;
  bool inited = false;
};

State& S() {
  static State s;
  return s;
}

}  // namespace

void UIPrefabPool::Init() {
  State& s = S();
  if (s.inited) return;
  auto root = Engine::GameObject::Create("UIPrefabPool");
  if (!root) return;
  root->transform()->localPosition = {9999999, 9999999, 9999999};
  // Instances are hidden by being parented under this inactive root; RecycleObject leaves their
  // own active flag alone.
  root->SetActive(false);
  s.poolRoot = root;
  s.poolRootTrans = root->transform();
  s.prefabDict.reserve(16);
  s.poolDict.reserve(16);
  s.inited = true;
}

void UIPrefabPool::Release() {
  State& s = S();
  s.prefabDict.clear();
  s.poolDict.clear();
  if (auto root = s.poolRoot.lock(); root && !root->destroyed()) Engine::GameObject::Destroy(root.get());
  s.poolRoot.reset();
  s.poolRootTrans = nullptr;
  s.inited = false;
}

bool UIPrefabPool::inited() { return S().inited; }
Engine::Transform* UIPrefabPool::poolRootTrans() { return S().inited ? S().poolRootTrans : nullptr; }

void UIPrefabPool::CreatePool(const std::shared_ptr<Engine::ObjectTemplate>& prefab, const std::string& prefabName,
                              int32_t poolSize) {
  State& s = S();
  if (!s.inited || !prefab || prefabName.empty()) return;
  s.prefabDict.emplace(prefabName, prefab);
  if (!s.poolDict.count(prefabName)) {
    // Clamped before the cast, so a negative size cannot become a huge capacity: -1 and 3 both
    // reserve 8, 20 reserves 20.
    s.poolDict[prefabName].reserve(static_cast<size_t>(std::max(poolSize, 8)));
  }
}

std::shared_ptr<Engine::GameObject> UIPrefabPool::GetObject(const std::string& prefabName) {
  State& s = S();
  if (!s.inited || prefabName.empty()) return nullptr;
  auto pool = s.poolDict.find(prefabName);
  if (pool == s.poolDict.end()) return nullptr;
  auto& idle = pool->second;
  while (!idle.empty()) {
    auto go = idle.back().lock();
    // Popped before the check, so dead entries leave the list: with A alive and B destroyed, [A,
    // B] drops B and returns A.
    idle.pop_back();
    if (!Engine::Object::IsNull(go)) return go;
  }
  auto prefab = s.prefabDict.find(prefabName);
  if (prefab == s.prefabDict.end() || Engine::Object::IsNull(prefab->second)) return nullptr;
  return prefab->second->Instantiate();
}

void UIPrefabPool::RecycleObject(const std::string& prefabName, const std::shared_ptr<Engine::GameObject>& go) {
  State& s = S();
  if (!s.inited || prefabName.empty() || Engine::Object::IsNull(go)) return;
  auto pool = s.poolDict.find(prefabName);
  if (pool == s.poolDict.end()) return;
  try {
    // Reparenting comes before listing, so an instance that cannot be moved is never handed out as
    // idle.
    go->transform()->SetParent(s.poolRootTrans);
  } catch (const std::invalid_argument&) {
    return;  // the hidden root itself, or an object above it
  }
  pool->second.push_back(go);
}

size_t UIPrefabPool::IdleCount(const std::string& prefabName) {
  // Uses find because operator[] would create an idle list for an unknown name.
  auto it = S().poolDict.find(prefabName);
  return it == S().poolDict.end() ? 0 : it->second.size();
}

}  // namespace QuonCore::UI
