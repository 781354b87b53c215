#pragma once
#include "engine/core/Component.h"

namespace Engine {

class Graphic;

// Clips the objects below to this object's graphic: nothing below is hit or drawn
// outside its rectangle (nor where its graphic rejects the point). Without a graphic
// on the object it masks nothing. Main thread only.
class Mask : public Component {
 public:
  bool showMaskGraphic = true;

  Graphic* graphic() const;
  // Active, enabled and with a graphic to mask with.
  bool MaskEnabled() const;
};

}  // namespace Engine
