#pragma once
#include <string>

#include "Graphic.h"

namespace Engine {

// A text label. Main thread only.
class Text : public Graphic {
 public:
  std::string text;
  int fontSize = 24;
};

}  // namespace Engine
