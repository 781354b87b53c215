#include "Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "RectTransform.h"
#include "engine/core/GameObject.h"

namespace Engine {

// Not a number (from damaged data) reads as empty.
void Image::set_fillAmount(float value) { fillAmount_ = std::isnan(value) ? 0 : std::clamp(value, 0.0f, 1.0f); }

Image::Built Image::Current() const {
  auto rt = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  return {sprite.get(), type, fillMethod, fillOrigin, fillClockwise, fillAmount_, rt ? rt->rect() : Rect{}, color};
}

const VertexHelper& Image::mesh() {
  if (Built now = Current(); !(now == built_)) {
    built_ = now;
    SetVerticesDirty();
  }
  return Graphic::mesh();
}

void Image::PopulateRadial(VertexHelper& vh, const Rect& r, const Vector4& uv) const {
  if (fillAmount_ <= 0) return;
  // Worked out in the unit square of the rectangle, so that a quarter of a radial 360 is
  // a quarter of the rectangle whatever its shape. The fill turns about `centre` from
  // `start` (degrees counter-clockwise from +x) through `sweep` (negative: clockwise).
  const int origin = fillOrigin & 3;
  Vector2 centre{0.5f, 0.5f};
  float start = 0, sweep = 0;
  if (fillMethod == FillMethod::Radial360) {
    static constexpr float kStarts[4] = {-90, 0, 90, 180};  // bottom, right, top, left
    start = kStarts[origin];
    sweep = (fillClockwise ? -360.0f : 360.0f) * fillAmount_;
  } else {
    // The angles the rectangle spans about the corner or edge middle, from `low`.
    static constexpr Vector2 kCorners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    static constexpr Vector2 kEdges[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
    static constexpr float kLows[4] = {0, -90, 180, 90};
    const bool quarter = fillMethod == FillMethod::Radial90;
    const float span = quarter ? 90.0f : 180.0f;
    centre = quarter ? kCorners[origin] : kEdges[origin];
    start = fillClockwise ? kLows[origin] + span : kLows[origin];
    sweep = (fillClockwise ? -span : span) * fillAmount_;
  }
  constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
  // Where the ray from the centre at `degrees` leaves the unit square.
  auto exit = [&](float degrees) {
    const float dx = std::cos(degrees * kRadians), dy = std::sin(degrees * kRadians);
    float t = 1e9f;
    if (dx > 1e-6f) t = std::min(t, (1 - centre.x) / dx);
    if (dx < -1e-6f) t = std::min(t, -centre.x / dx);
    if (dy > 1e-6f) t = std::min(t, (1 - centre.y) / dy);
    if (dy < -1e-6f) t = std::min(t, -centre.y / dy);
    return Vector2{std::clamp(centre.x + dx * t, 0.0f, 1.0f), std::clamp(centre.y + dy * t, 0.0f, 1.0f)};
  };
  // The outline: the start ray's end, the corners passed on the way, the end ray's end.
  std::vector<std::pair<float, Vector2>> passed;
  for (const Vector2 corner : {Vector2{0, 0}, Vector2{1, 0}, Vector2{1, 1}, Vector2{0, 1}}) {
    const float dx = corner.x - centre.x, dy = corner.y - centre.y;
    if (dx == 0 && dy == 0) continue;
    float along = std::atan2(dy, dx) / kRadians - start;
    if (sweep < 0) along = -along;
    along = std::fmod(std::fmod(along, 360.0f) + 360.0f, 360.0f);
    if (along > 1e-3f && along < std::fabs(sweep) - 1e-3f) passed.emplace_back(along, corner);
  }
  std::sort(passed.begin(), passed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Vector2> outline{exit(start)};
  for (const auto& p : passed) outline.push_back(p.second);
  outline.push_back(exit(start + sweep));
  auto vertex = [&](Vector2 n) {
    return UIVertex{
        {r.x + n.x * r.width, r.y + n.y * r.height}, color, {uv.x + n.x * (uv.z - uv.x), uv.y + n.y * (uv.w - uv.y)}};
  };
  const int32_t first = vh.currentVertCount();
  vh.AddVert(vertex(centre));
  for (const Vector2 p : outline) vh.AddVert(vertex(p));
  for (int32_t i = 1; i < static_cast<int32_t>(outline.size()); ++i) vh.AddTriangle(first, first + i, first + i + 1);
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
    if (fillMethod == FillMethod::Radial90 || fillMethod == FillMethod::Radial180 ||
        fillMethod == FillMethod::Radial360) {
      PopulateRadial(vh, r, uv);
    } else if (fillMethod == FillMethod::Horizontal) {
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
