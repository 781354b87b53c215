/*
 * Fills the shader collection from asset references, keeping a slot even for an entry that
 * resolves to none.
 */
#include "ShaderCollection.h"

namespace QuonCore::Resource {

void ShaderCollection::Deserialize(const Engine::SerializedValue& fields) {
  shaderVariantCollection = fields["shaderVariantCollection"].assetAs<Engine::ShaderVariantCollection>();
  for (const auto& s : fields["shaders"].items()) shaders.push_back(s.assetAs<Engine::Shader>());
}

}  // namespace QuonCore::Resource
