#pragma once
#include <cstdint>

#include "engine/core/Component.h"

namespace Engine {

// Sizes its own rectangle to its content's min or preferred size along each axis
// (a layout group's totals, a label's text...), each frame and on SetLayout.
// Main thread only.
class ContentSizeFitter : public Component {
 public:
  enum class FitMode : int32_t { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void SetLayout();

 protected:
  void LateUpdate() override { SetLayout(); }
};

// Keeps its rectangle at an aspect ratio (width / height): one side follows the other,
// or it fits inside or covers its parent. Main thread only.
class AspectRatioFitter : public Component {
 public:
  enum class AspectMode : int32_t { None = 0, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
  AspectMode aspectMode = AspectMode::None;
  float aspectRatio = 1;

  void SetLayout();

 protected:
  void LateUpdate() override { SetLayout(); }
};

}  // namespace Engine
