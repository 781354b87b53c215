#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Renderer.h"

// A renderer chosen when the template was authored, for the scripts to sort.
class RenderSort : public Engine::Component {
 public:
  std::weak_ptr<Engine::Renderer> selectedRenderer;
};

// Marks a scene object as a view position of the station scene.
class StationMainViewPos : public Engine::Component {};
