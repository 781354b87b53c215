#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace QuonCore::MultiLanguage {

struct LanguageManifestItem {
  std::string prefabPath;
  std::vector<int32_t> dependentTypes;
};

// Which text types each screen template needs (data asset type "LanguageManifest"):
// field "dataList", an array of {"prefabPath", "dependentTypes": [integers]}.
class LanguageManifest : public Engine::DataAsset {
 public:
  static constexpr const char* kTypeName = "LanguageManifest";
  std::vector<LanguageManifestItem> dataList;

 protected:
  void Deserialize(const Engine::SerializedValue& fields) override;
};

}  // namespace QuonCore::MultiLanguage
