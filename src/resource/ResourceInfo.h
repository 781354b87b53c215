#pragma once
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace QuonCore::Resource {

// Where a script-facing asset path lives.
struct PrefabInfo {
  std::string fullPath;    // the path scripts use
  std::string bundleName;  // as the bundle table knows it
  std::string prefabName;  // the asset's name inside that bundle
};

// A text-rendering settings asset and the language it serves.
struct FontInfo {
  std::string path;
  std::string lang;
};

// A sprite atlas of the catalog: its path, its name (also its tag) and language.
struct SpriteAtlasInfo {
  std::string path;
  std::string name;
  std::string lang;
};

// The catalog (data asset type "ResourceInfo"): fields "prefabInfos", "fontInfos" and
// "spriteAtlasInfos", arrays of objects with the fields above. Missing texts read as
// empty.
class ResourceInfo : public Engine::DataAsset {
 public:
  static constexpr const char* kTypeName = "ResourceInfo";
  std::vector<PrefabInfo> prefabInfos;
  std::vector<FontInfo> fontInfos;
  std::vector<SpriteAtlasInfo> spriteAtlasInfos;

  Engine::SerializedValue ToFields() const;

 protected:
  void Deserialize(const Engine::SerializedValue& fields) override;
};

}  // namespace QuonCore::Resource
