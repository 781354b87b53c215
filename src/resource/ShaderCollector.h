#pragma once
#include <memory>
#include <vector>

#include "engine/assets/Shader.h"
#include "engine/core/Component.h"

// Warms the shader variants up when its scene object starts, then every shader.
// Templates name it "ShaderCollector" with the fields "Shaders" and "ShaderVariants"
// (arrays of asset references). Main thread only.
class ShaderCollector : public Engine::Component {
 public:
  static constexpr const char* kTypeName = "ShaderCollector";
  // Referenced so that they ship with the content; not read by code.
  std::vector<std::shared_ptr<Engine::Shader>> Shaders;
  std::vector<std::shared_ptr<Engine::ShaderVariantCollection>> ShaderVariants;

  // Lets templates carry the component; idempotent.
  static void RegisterType();

 protected:
  void Start() override;
};
