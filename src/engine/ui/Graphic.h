#pragma once
#include "engine/Component.h"

namespace Engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// Base of the drawn UI components. The headless engine draws nothing; colour and the
// raycast flag are kept for scripts and hit tests. Main thread only.
class Graphic : public Component {
 public:
  Color color;
  bool raycastTarget = true;
};

}  // namespace Engine
