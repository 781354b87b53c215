#include "HUDMgr.h"

#include <memory>

namespace {
std::unique_ptr<HUDMgr> instance;
}

HUDMgr& HUDMgr::Instance() {
  if (!instance) instance = std::make_unique<HUDMgr>();
  return *instance;
}

bool HUDMgr::HasInstance() { return instance != nullptr; }

// Element caches join here with the HUD elements; with none there is nothing to move.
void HUDMgr::Update() {}
void HUDMgr::Release() {}
