#pragma once
#include <memory>

#include "Graphic.h"
#include "engine/assets/SpriteAtlas.h"

namespace Engine {

// A sprite (or a plain colour without one), drawn whole, nine-sliced by the sprite's
// border, or filled to a fraction (a progress bar). The mesh follows changes of the
// sprite, the kind, the fill and the rectangle. Main thread only.
class Image : public Graphic {
 public:
  enum class Type : int32_t { Simple = 0, Sliced = 1, Filled = 3 };
  enum class FillMethod : int32_t { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

  std::shared_ptr<Sprite> sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Where the fill starts: horizontal 0 left, 1 right; vertical 0 bottom, 1 top;
  // radial 90 the corner it turns about (0 bottom left, 1 top left, 2 top right, 3 bottom
  // right); radial 180 the edge whose middle it turns about (0 bottom, 1 left, 2 top,
  // 3 right); radial 360 the edge it starts from (0 bottom, 1 right, 2 top, 3 left).
  int32_t fillOrigin = 0;
  // Which way a radial fill turns.
  bool fillClockwise = true;
  // Pixels with alpha below it are not hits; above 1 the image takes no hits.
  float alphaHitTestMinimumThreshold = 0;

  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1; NaN is 0.
  void set_fillAmount(float value);

  bool IsRaycastLocationValid(Vector2) const override { return alphaHitTestMinimumThreshold <= 1; }
  const VertexHelper& mesh() override;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  // The part of the rectangle a radial fill covers, as a fan of triangles.
  void PopulateRadial(VertexHelper& vh, const Rect& r, const Vector4& uv) const;

  float fillAmount_ = 1;
  // What the mesh was built from.
  struct Built {
    const Sprite* sprite = nullptr;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int32_t fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;
    Rect rect;
    Color color;
    bool operator==(const Built&) const = default;
  } built_;
  Built Current() const;
};

}  // namespace Engine
