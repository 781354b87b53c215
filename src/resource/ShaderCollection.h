#pragma once
#include <memory>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/assets/Shader.h"

namespace QuonCore::Resource {

// The shipped shaders (data asset type "ShaderCollection"): field
// "shaderVariantCollection" (an asset reference, may be absent) and "shaders" (an
// array of asset references; an entry that does not resolve to a shader is none).
class ShaderCollection : public Engine::DataAsset {
 public:
  static constexpr const char* kTypeName = "ShaderCollection";
  std::shared_ptr<Engine::ShaderVariantCollection> shaderVariantCollection;
  std::vector<std::shared_ptr<Engine::Shader>> shaders;

 protected:
  void Deserialize(const Engine::SerializedValue& fields) override;
};

}  // namespace QuonCore::Resource
