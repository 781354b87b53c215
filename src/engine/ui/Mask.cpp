/*
 * Finds the graphic a mask clips with, counting a disabled or inactive graphic the same as none at
 * all.
 */
#include "Mask.h"

#include "Graphic.h"
#include "engine/core/GameObject.h"

namespace Engine {

Graphic* Mask::graphic() const {
  auto g = gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
  return g && g->isActiveAndEnabled() ? g.get() : nullptr;
}

bool Mask::MaskEnabled() const { return isActiveAndEnabled() && graphic() != nullptr; }

}  // namespace Engine
