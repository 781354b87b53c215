#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"

namespace Engine {
class Canvas;
class Renderer;
}  // namespace Engine

namespace Game::UI {

// Makes a particle or mesh effect placed inside the UI draw just above the canvas that
// holds it: when it starts it finds that canvas (the nearest one above that overrides
// sorting, else the topmost) and gives its own renderer and every renderer below it
// the canvas's sorting layer and the canvas's order plus 1. Main thread only.
class EffectRenderQueue : public Engine::Component {
 public:
  std::weak_ptr<Engine::Canvas> canvas;
  std::vector<std::weak_ptr<Engine::Renderer>> renderers;

  // The canvas search, cut off (with an error) after `limitSeconds` of real time.
  static Engine::Canvas* FindCanvas(Engine::GameObject& from, double limitSeconds = 5);

 protected:
  void Start() override;
};

}  // namespace Game::UI
