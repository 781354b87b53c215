#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"
#include "engine/ui/Graphic.h"

namespace Engine {

class Material;
class Sprite;

// Draws something of a scene object with its materials, ordered by sorting layer and
// order within it (higher draws later, on top). Main thread only.
class Renderer : public Component {
 public:
  std::string sortingLayerName = "Default";
  int32_t sortingOrder = 0;
  // The renderer's own materials (changing one changes only this renderer).
  std::vector<std::shared_ptr<Material>> materials;
  // The first material; none without one.
  Material* material() const { return materials.empty() ? nullptr : materials.front().get(); }
};

// A plain mesh: an effect's or a model's part.
class MeshRenderer : public Renderer {};

// A particle effect's renderer.
class ParticleSystemRenderer : public Renderer {};

// A mesh deformed by bones (a character model).
class SkinnedMeshRenderer : public Renderer {
 public:
  std::weak_ptr<GameObject> rootBone;
};

// A 2D sprite in the scene.
class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color;
  bool flipX = false, flipY = false;
};

}  // namespace Engine
