#pragma once

namespace QuonCore::Resource {

// The content-list updater of reduced builds.
class AssetBundleUpdateMgr {
 public:
  static void Release();
};

}  // namespace QuonCore::Resource
