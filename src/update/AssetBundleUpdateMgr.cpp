#include "AssetBundleUpdateMgr.h"

namespace QuonCore::Resource {

// Nothing is held until the content-list update exists.
void AssetBundleUpdateMgr::Release() {}

}  // namespace QuonCore::Resource
