#pragma once
#include "engine/core/Component.h"

// Sets every direct child's width to newWidth each frame (its height stays). Main
// thread only.
class CanvasShowSize : public Engine::Component {
 public:
  float newWidth = 0;

 protected:
  void Update() override;
};
