#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace QuonCore::Resource {

// One entry of the bundle table; its index in the table is the bundle's identity at
// run time. The last four fields are run-time state kept in the table.
struct AssetBundleRef {
  std::string bundleName;            // file name below the bundle folders; unique in the table
  std::string bundleConfusedName;    // stored, not read at run time
  bool persistFlag = false;          // never closed by the expiry sweep
  bool loadingFlag = false;          // an asynchronous open is in flight
  int32_t dependCount = 0;           // holds on the bundle
  int32_t bundleIndex = 0;           // stored, not read at run time
  float lastLoadTime = 0;            // real time at which it was last put into its slot; 0 closed
  std::vector<int32_t> dependArray;  // table indices of every bundle needed first (the full closure)
};

// The stored bundle table (data asset type "BundleInfo"): field "bundleRefArray", an
// array of objects with the fields above.
class BundleInfo : public Engine::DataAsset {
 public:
  static constexpr const char* kTypeName = "BundleInfo";
  std::vector<AssetBundleRef> bundleRefArray;

  // The fields a table of these entries is stored as (the bundle builder writes it).
  static Engine::SerializedValue ToFields(const std::vector<AssetBundleRef>& table);

 protected:
  void Deserialize(const Engine::SerializedValue& fields) override;
};

}  // namespace QuonCore::Resource
