#pragma once
#include "engine/core/Component.h"

// Makes a background fill the canvas height on screens narrower than the reference
// resolution, keeping its aspect ratio; done once, when its object starts.
// Main thread only.
class ResetBgSize : public Engine::Component {
 protected:
  void Start() override;
};
