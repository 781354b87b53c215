#pragma once

namespace QuonCore::Resource {

// Tells the engine which classes to make for the resource layer's data asset types
// (BundleInfo, ResourceInfo, ShaderCollection, LanguageItemCollection,
// LanguageManifest) and the component ShaderCollector. Idempotent; any thread. The bundle manager calls it at Init.
void RegisterResourceAssetTypes();

}  // namespace QuonCore::Resource
