#include "Image.h"

#include <algorithm>

#include "RectTransform.h"
#include "engine/GameObject.h"

namespace Engine {

void Image::set_fillAmount(float value) { fillAmount_ = std::clamp(value, 0.0f, 1.0f); }

Image::Built Image::Current() const {
  auto rt = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  return {sprite.get(), type, fillMethod, fillOrigin, fillAmount_, rt ? rt->rect() : Rect{}, color};
}

const VertexHelper& Image::mesh() {
  if (Built now = Current(); !(now == built_)) {
    built_ = now;
    SetVerticesDirty();
  }
  return Graphic::mesh();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  const Rect r = built_.rect;
  // Texture coordinates of the sprite's rectangle; the whole (white) texture without one.
  Vector4 uv{0, 0, 1, 1};
  if (sprite && sprite->texture) uv = sprite->outerUV();
  auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    if (x1 <= x0 || y1 <= y0) return;
    const int32_t start = vh.currentVertCount();
    vh.AddVert({{x0, y0}, color, {u0, v0}});
    vh.AddVert({{x0, y1}, color, {u0, v1}});
    vh.AddVert({{x1, y1}, color, {u1, v1}});
    vh.AddVert({{x1, y0}, color, {u1, v0}});
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
  };
  const float x1 = r.x + r.width, y1 = r.y + r.height;
  if (type == Type::Sliced && sprite && sprite->texture) {
    // Borders keep their size in canvas units (a sprite of 100 pixels per unit maps one
    // pixel to one unit); when they do not fit they shrink together.
    const float unit = 100.0f / (sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 100.0f);
    float bl = sprite->border.x * unit, bb = sprite->border.y * unit;
    float br = sprite->border.z * unit, bt = sprite->border.w * unit;
    if (bl + br > r.width && bl + br > 0) {
      const float k = r.width / (bl + br);
      bl *= k, br *= k;
    }
    if (bb + bt > r.height && bb + bt > 0) {
      const float k = r.height / (bb + bt);
      bb *= k, bt *= k;
    }
    const float tw = static_cast<float>(sprite->texture->width()), th = static_cast<float>(sprite->texture->height());
    const float xs[4] = {r.x, r.x + bl, x1 - br, x1};
    const float ys[4] = {r.y, r.y + bb, y1 - bt, y1};
    const float us[4] = {uv.x, uv.x + sprite->border.x / tw, uv.z - sprite->border.z / tw, uv.z};
    const float vs[4] = {uv.y, uv.y + sprite->border.y / th, uv.w - sprite->border.w / th, uv.w};
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) quad(xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1]);
    }
    return;
  }
  if (type == Type::Filled) {
    const float f = fillAmount_;
    if (fillMethod == FillMethod::Horizontal) {
      const float w = r.width * f, du = (uv.z - uv.x) * f;
      if (fillOrigin == 1) {
        quad(x1 - w, r.y, x1, y1, uv.z - du, uv.y, uv.z, uv.w);
      } else {
        quad(r.x, r.y, r.x + w, y1, uv.x, uv.y, uv.x + du, uv.w);
      }
    } else {
      const float h = r.height * f, dv = (uv.w - uv.y) * f;
      if (fillOrigin == 1) {
        quad(r.x, y1 - h, x1, y1, uv.x, uv.w - dv, uv.z, uv.w);
      } else {
        quad(r.x, r.y, x1, r.y + h, uv.x, uv.y, uv.z, uv.y + dv);
      }
    }
    return;
  }
  quad(r.x, r.y, x1, y1, uv.x, uv.y, uv.z, uv.w);
}

}  // namespace Engine
