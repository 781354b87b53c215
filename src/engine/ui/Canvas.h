#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

// The root of a UI hierarchy. Its size is the screen's in canvas units: the screen
// divided by the scale factor of the CanvasScaler on the same object (1 without one).
// Main thread only.
class Canvas : public Component {
 public:
  // Overlay canvases draw over everything else; camera and world-space canvases draw in
  // the main camera's view, sorted with its sprites by sortingOrder.
  enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;

  // Drawing order among canvases: a root canvas, or a nested one that overrides
  // sorting, draws by (sorting layer, sortingOrder); other nested canvases draw with
  // their parent canvas.
  std::string sortingLayerName = "Default";
  int32_t sortingOrder = 0;
  bool overrideSorting = false;

  float scaleFactor() const;
  Vector2 size() const;
};

}  // namespace Engine
