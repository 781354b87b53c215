/*
 * Holds one strong pointer per Track call in a function-local static list, so a tracked asset
 * lives until something takes it off. UnloadUnused reads a use count of 1 as "only the list is
 * left" and sweeps again after a pass that released something, since one asset may hold another.
 */
#include "Asset.h"

#include <algorithm>
#include <vector>

#include "AsyncOperation.h"

namespace Engine {
namespace {
std::vector<std::shared_ptr<Asset>>& Tracked() {
  static std::vector<std::shared_ptr<Asset>> tracked;
  return tracked;
}
}  // namespace

void Asset::Destroy(Asset* asset) {
  if (Object::IsNull(asset)) return;
  asset->MarkDestroyed();
  asset->ReleaseData();
  // Comes last because the list may hold the final reference, after which the pointer dangles.
  AssetRegistry::Forget(asset);
}

void AssetRegistry::Track(const std::shared_ptr<Asset>& asset) {
  if (!Object::IsNull(asset)) Tracked().push_back(asset);
}

void AssetRegistry::Forget(const Asset* asset) {
  auto& t = Tracked();
  t.erase(std::remove_if(t.begin(), t.end(), [asset](const std::shared_ptr<Asset>& a) { return a.get() == asset; }),
          t.end());
}

size_t AssetRegistry::UnloadUnused() {
  auto& t = Tracked();
  size_t released = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = t.size(); i-- > 0;) {
      if (t[i].use_count() == 1) {
        // Moved out first: its destructor may drop other tracked assets' last holders.
        std::shared_ptr<Asset> last = std::move(t[i]);
        t.erase(t.begin() + static_cast<std::ptrdiff_t>(i));
        last.reset();
        ++released;
        changed = true;
      }
    }
  }
  return released;
}

std::shared_ptr<AsyncOperation> AssetRegistry::UnloadUnusedAsync() {
  UnloadUnused();
  return std::make_shared<FrameDelayOperation>();
}

size_t AssetRegistry::Count() { return Tracked().size(); }

// The list is already empty when the swapped-out assets' destructors run.
void AssetRegistry::Clear() { std::vector<std::shared_ptr<Asset>>().swap(Tracked()); }

}  // namespace Engine
