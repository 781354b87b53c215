#pragma once
#include "engine/ui/Graphic.h"

namespace QuonCore::UI {

// A graphic that draws nothing and still takes raycasts: its mesh stays empty and
// requests to rebuild it or its material are ignored. Main thread only.
class NoDrawGraphic : public Engine::Graphic {
 public:
  void SetVerticesDirty() override {}
  void SetMaterialDirty() override {}

 protected:
  void OnPopulateMesh(Engine::VertexHelper& vh) override { vh.Clear(); }
  void OnEnable() override {}
};

}  // namespace QuonCore::UI
