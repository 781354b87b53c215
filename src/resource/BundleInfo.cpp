/*
 * Converts the bundle table between its stored field tree and AssetBundleRef entries. ToFields
 * writes the same keys that Deserialize reads, so a field added or renamed must change in both.
 * Entry order is preserved both ways, because dependArray refers to other entries by table index.
 */
#include "BundleInfo.h"

#include <algorithm>

namespace QuonCore::Resource {

namespace {
// Clamped before narrowing so that a large value cannot wrap into a plausible index: 4294967296
// becomes 2147483647, not 0.
int32_t Int32(const Engine::SerializedValue& v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v.AsInt(0), INT32_MIN, INT32_MAX));
}
}  // namespace

void BundleInfo::Deserialize(const Engine::SerializedValue& fields) {
  // Cleared first, so that reading again replaces the table instead of appending to it.
  bundleRefArray.clear();
  for (const auto& e : fields["bundleRefArray"].items()) {
    AssetBundleRef r;
    r.bundleName = e["bundleName"].AsString();
    r.bundleConfusedName = e["bundleConfusedName"].AsString();
    r.persistFlag = e["persistFlag"].AsBool();
    r.loadingFlag = e["loadingFlag"].AsBool();
    r.dependCount = Int32(e["dependCount"]);
    r.bundleIndex = Int32(e["bundleIndex"]);
    r.lastLoadTime = static_cast<float>(e["lastLoadTime"].AsFloat(0));
    for (const auto& d : e["dependArray"].items()) r.dependArray.push_back(Int32(d));
    bundleRefArray.push_back(std::move(r));
  }
}

Engine::SerializedValue BundleInfo::ToFields(const std::vector<AssetBundleRef>& table) {
  using V = Engine::SerializedValue;
  V::Array entries;
  for (const auto& r : table) {
    V::Array deps;
    for (int32_t d : r.dependArray) deps.push_back(V::Int(d));
    entries.push_back(V::MakeObject({{"bundleName", V::String(r.bundleName)},
                                     {"bundleConfusedName", V::String(r.bundleConfusedName)},
                                     {"persistFlag", V::Bool(r.persistFlag)},
                                     {"loadingFlag", V::Bool(r.loadingFlag)},
                                     {"dependCount", V::Int(r.dependCount)},
                                     {"bundleIndex", V::Int(r.bundleIndex)},
                                     {"lastLoadTime", V::Float(r.lastLoadTime)},
                                     {"dependArray", V::MakeArray(std::move(deps))}}));
  }
  return V::MakeObject({{"bundleRefArray", V::MakeArray(std::move(entries))}});
}

}  // namespace QuonCore::Resource
