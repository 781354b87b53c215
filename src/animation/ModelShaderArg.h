#pragma once
#include "engine/core/Component.h"

// Feeds a model's shadow values to the materials of its skinned meshes that use the
// stage shader (STAGE_SHADER) or "Custom/ModelChangeColorNotCull": the model's place,
// the light direction and iShadowTransparent. Done when it starts and on RefreshShadow.
// Main thread only.
class ModelShaderArg : public Engine::Component {
 public:
  static constexpr const char* STAGE_SHADER = "Custom/ModelStage";
  float iShadowTransparent = 0.284f;
  void RefreshShadow();

 protected:
  void Start() override { RefreshShadow(); }
};
