#pragma once
#include "engine/core/Component.h"

// Boot-scene component that installs CustomGameLoading: the executor is set when the
// component wakes, the screen shown when it starts, and the facade updated each frame.
// Main thread only.
class InitCustomGameLoading : public Engine::Component {
 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
};
