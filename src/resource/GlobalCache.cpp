/*
 * Holds shared pointers in one function-local list, so an object stays referenced until DelObject
 * or Clear drops it.
 */
#include "GlobalCache.h"

#include <algorithm>

namespace QuonCore::Resource {
namespace {
std::vector<std::shared_ptr<Engine::Object>>& Objs() {
  // Created on first use, with room for 1024 pointers before the vector must reallocate.
  static std::vector<std::shared_ptr<Engine::Object>> objs = [] {
    std::vector<std::shared_ptr<Engine::Object>> v;
    v.reserve(1024);
    return v;
  }();
  return objs;
}
}  // namespace

void GlobalCache::AddObject(const std::shared_ptr<Engine::Object>& obj) {
  if (!obj) return;
  auto& objs = Objs();
  // Duplicates are found by pointer with a linear scan, so one DelObject undoes any number of
  // AddObject calls.
  if (std::find(objs.begin(), objs.end(), obj) == objs.end()) objs.push_back(obj);
}

void GlobalCache::DelObject(const std::shared_ptr<Engine::Object>& obj) {
  auto& objs = Objs();
  objs.erase(std::remove(objs.begin(), objs.end(), obj), objs.end());
}

void GlobalCache::Clear() { Objs().clear(); }
const std::vector<std::shared_ptr<Engine::Object>>& GlobalCache::cacheObjs() { return Objs(); }

}  // namespace QuonCore::Resource
