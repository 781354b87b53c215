#pragma once
#include "engine/core/Component.h"

namespace QuonCore::UI {

// Scales its object so its rectangle covers its parent's: when enabled, the local
// scale becomes (parent width / own width, parent height / own height, 1). Nothing
// without both rectangles or with an empty own side. Main thread only.
class AutoFit : public Engine::Component {
 public:
  void Fit();

 protected:
  void OnEnable() override { Fit(); }
};

}  // namespace QuonCore::UI
