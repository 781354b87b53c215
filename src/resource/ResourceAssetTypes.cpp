/*
 * Pairs the resource layer's data asset classes with their type names, so that a loaded asset
 * arrives as the concrete class that the dynamic casts in the launch chain ask for.
 */
#include "ResourceAssetTypes.h"

#include "BundleInfo.h"
#include "LanguageItemCollection.h"
#include "LanguageManifest.h"
#include "ResourceInfo.h"
#include "ShaderCollection.h"
#include "ShaderCollector.h"

namespace QuonCore::Resource {

void RegisterResourceAssetTypes() {
  using Engine::DataAsset;
  DataAsset::RegisterType<BundleInfo>(BundleInfo::kTypeName);
  DataAsset::RegisterType<ResourceInfo>(ResourceInfo::kTypeName);
  DataAsset::RegisterType<ShaderCollection>(ShaderCollection::kTypeName);
  DataAsset::RegisterType<MultiLanguage::LanguageItemCollection>(MultiLanguage::LanguageItemCollection::kTypeName);
  DataAsset::RegisterType<MultiLanguage::LanguageManifest>(MultiLanguage::LanguageManifest::kTypeName);
  ShaderCollector::RegisterType();
}

}  // namespace QuonCore::Resource
