#include "ResourceMgr.h"

#include "AssetBundleMgr.h"

namespace QuonCore::Resource {
namespace {
bool s_Inited = false;
LaunchCallback s_Callback;
}  // namespace

// The chain (data paths, bundle table, catalog, shaders, fonts) is not built yet, so
// nothing is reported and the launch waits here.
void ResourceMgr::Init(const LaunchCallback& callback) {
  s_Callback = callback;
  s_Inited = true;
}

void ResourceMgr::Update() { AssetBundleMgr::Update(); }

void ResourceMgr::Release() {
  AssetBundleMgr::Release();
  s_Callback = nullptr;
  s_Inited = false;
}

bool ResourceMgr::isInited() { return s_Inited; }

}  // namespace QuonCore::Resource
