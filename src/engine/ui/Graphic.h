#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector.h"

namespace Engine {

class Material;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

struct UIVertex {
  Vector2 position;  // in the graphic's local space (screen space in a drawn mesh)
  Color color;
  Vector2 uv;
};

// The mesh a graphic fills: vertices and triangles (three indices each).
class VertexHelper {
 public:
  void Clear() {
    vertices.clear();
    indices.clear();
  }
  int32_t currentVertCount() const { return static_cast<int32_t>(vertices.size()); }
  void AddVert(const UIVertex& v) { vertices.push_back(v); }
  void AddTriangle(int32_t a, int32_t b, int32_t c) { indices.insert(indices.end(), {a, b, c}); }
  // Two triangles over `r` with uv 0..1.
  void AddQuad(const Rect& r, const Color& color);

  std::vector<UIVertex> vertices;
  std::vector<int32_t> indices;
};

// Base of the drawn UI components. A graphic fills its own mesh (OnPopulateMesh,
// in its local space) when its vertices are dirty; the drawn mesh is that mesh on
// screen, clipped by the masks above it. Colour and the raycast flag decide hits.
// Main thread only.
class Graphic : public Component {
 public:
  Color color;
  bool raycastTarget = true;
  // None: the default UI material.
  std::shared_ptr<Material> material;

  // Whether a screen point inside the rectangle counts as a hit; graphics with holes
  // or alpha tests refine it.
  virtual bool IsRaycastLocationValid(Vector2 /*screenPoint*/) const { return true; }

  virtual void SetVerticesDirty() { verticesDirty_ = true; }
  virtual void SetMaterialDirty() { materialDirty_ = true; }
  void SetAllDirty() {
    SetVerticesDirty();
    SetMaterialDirty();
  }
  bool verticesDirty() const { return verticesDirty_; }
  // Refills the mesh when dirty (and the material's state) and returns it.
  virtual const VertexHelper& mesh();
  // The mesh as drawn: in screen pixels, clipped to the rectangles of the masks above
  // it; empty when masked away, inactive, or fully transparent.
  VertexHelper DrawnMesh();
  // The same mesh on screen before clipping, and the clip rectangle (none when nothing
  // masks it): a renderer clips per pixel, so textures keep their coordinates.
  VertexHelper ScreenMesh(std::optional<Rect>& clip);
  int32_t rebuildCount() const { return rebuildCount_; }

 protected:
  // Default: one quad over the rectangle in the graphic's colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  virtual void UpdateMaterial() {}
  void OnEnable() override { SetAllDirty(); }

 private:
  VertexHelper mesh_;
  Rect meshRect_;  // the rectangle mesh_ was filled for
  bool verticesDirty_ = true;
  bool materialDirty_ = true;
  int32_t rebuildCount_ = 0;
};

}  // namespace Engine
