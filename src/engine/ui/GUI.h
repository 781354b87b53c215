#pragma once
#include <string>
#include <vector>

#include "Graphic.h"
#include "engine/core/Vector.h"

namespace Engine {

struct GUIStyle {
  int fontSize = 14;
  Color color{1, 1, 1, 1};
};

// The immediate-mode interface: components' OnGUI hooks place labels while a pass
// runs; a renderer draws them over the canvases. Positions are screen pixels from the
// top left. Main thread only.
class GUI {
 public:
  struct LabelCommand {
    Rect position;
    std::string text;
    GUIStyle style;
  };
  // Recorded during a pass; ignored outside one.
  static void Label(const Rect& position, const std::string& text, const GUIStyle& style);
  // Runs OnGUI of every started, active and enabled component of the current scene
  // and returns the labels they placed, in order (none without a player).
  static std::vector<LabelCommand> Collect();
};

}  // namespace Engine
