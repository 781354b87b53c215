/*
 * Works out the canvas scale and size afresh on each call, from the current screen and the
 * object's scaler.
 */
#include "Canvas.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/CanvasScaler.h"

namespace Engine {

float Canvas::scaleFactor() const {
  GameObject* object = gameObject();
  auto scaler = object ? object->GetComponent<CanvasScaler>() : nullptr;
  if (!scaler) return 1;
  return scaler->ScaleFactorFor(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

Vector2 Canvas::size() const {
  const float scale = scaleFactor();
  // A 1920 x 1080 screen at scale 1.5 gives 1280 x 720.
  return {static_cast<float>(Screen::width()) / scale, static_cast<float>(Screen::height()) / scale};
}

}  // namespace Engine
