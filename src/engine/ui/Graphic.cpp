/*
 * Builds a graphic's mesh and turns it into what appears on screen. mesh() caches the local mesh
 * and refills it on demand; ScreenMesh() copies it, applies the alpha and clipping found by
 * climbing the parents, and maps it to screen pixels; DrawnMesh() then pulls the vertices into the
 * clip rectangle.
 */
#include "Graphic.h"

#include <algorithm>

#include "CanvasGroup.h"
#include "Mask.h"
#include "RectMask2D.h"
#include "RectTransform.h"
#include "engine/core/GameObject.h"

namespace Engine {

void VertexHelper::AddQuad(const Rect& r, const Color& color) {
  const int32_t start = currentVertCount();
  AddVert({{r.x, r.y}, color, {0, 0}});
  AddVert({{r.x, r.y + r.height}, color, {0, 1}});
  AddVert({{r.x + r.width, r.y + r.height}, color, {1, 1}});
  AddVert({{r.x + r.width, r.y}, color, {1, 0}});
  // Indices are offset by the vertices already present, so a second quad in the same mesh uses 4,
  // 5, 6 and 6, 7, 4.
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  auto rt = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  vh.AddQuad(rt ? rt->rect() : Rect{}, color);
}

const VertexHelper& Graphic::mesh() {
  // The mesh is in the rectangle's local space: a rectangle resized by its anchors, its
  // parent or a layout (a slider's fill) needs it refilled even when nothing marked it.
  auto rt = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  const Rect rect = rt ? rt->rect() : Rect{};
  if (verticesDirty_ || rect != meshRect_) {
    // Cleared before the refill, so a mark made during OnPopulateMesh survives to the next call.
    verticesDirty_ = false;
    meshRect_ = rect;
    mesh_.Clear();
    OnPopulateMesh(mesh_);
    ++rebuildCount_;
  }
  if (materialDirty_) {
    materialDirty_ = false;
    UpdateMaterial();
  }
  return mesh_;
}

VertexHelper Graphic::ScreenMesh(std::optional<Rect>& clip) {
  VertexHelper out;
  clip.reset();
  if (!isActiveAndEnabled()) return out;
  // Alpha and clipping come from the objects above.
  float alpha = 1;
  auto clipTo = [&clip](const Rect& r) {
    if (!clip) {
      clip = r;
      return;
    }
    // Intersects the rectangles: {0, 0, 100, 100} with {60, 20, 80, 40} leaves {60, 20, 40, 40}.
    // Disjoint ones give size 0, never a negative size.
    const float x0 = std::max(clip->x, r.x), y0 = std::max(clip->y, r.y);
    const float x1 = std::min(clip->x + clip->width, r.x + r.width);
    const float y1 = std::min(clip->y + clip->height, r.y + r.height);
    clip = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  };
  for (Transform* t = transform(); t; t = t->parent()) {
    GameObject* o = t->gameObject();
    if (auto group = o->GetComponent<CanvasGroup>(); group && group->isActiveAndEnabled()) {
      // Starts with the object's own group, so two nested groups of 0.5 give 0.25. A group that
      // ignores its parents still applies its own alpha before the climb ends.
      alpha *= group->alpha;
      if (group->ignoreParentGroups) break;
    }
  }
  // Starts at the parent because a mask does not clip its own graphic.
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    GameObject* o = t->gameObject();
    auto mask = o->GetComponent<Mask>();
    auto rectMask = o->GetComponent<RectMask2D>();
    if ((mask && mask->MaskEnabled()) || (rectMask && rectMask->isActiveAndEnabled()))
      clipTo(RectTransform::ScreenRect(o));
  }
  if (auto own = gameObject()->GetComponent<Mask>(); own && own->MaskEnabled() && !own->showMaskGraphic) return out;
  if (alpha * color.a <= 0) return out;
  // Fetched only after the early returns, so a hidden graphic is not rebuilt.
  const VertexHelper& local = mesh();
  const UIAffine toScreen = RectTransform::LocalToScreen(gameObject());
  out = local;
  if (clip && !out.vertices.empty()) {
    // Wholly outside the clip rectangle: nothing to draw.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const auto& v : out.vertices) {
      const Vector2 p = toScreen.Apply(v.position);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // Merely touching an edge counts as outside, since nothing of the mesh would show.
    if (x1 <= clip->x || x0 >= clip->x + clip->width || y1 <= clip->y || y0 >= clip->y + clip->height) {
      out.Clear();
      return out;
    }
  }
  for (auto& v : out.vertices) {
    v.position = toScreen.Apply(v.position);
    v.color.a *= alpha;
  }
  if (clip && (clip->width <= 0 || clip->height <= 0)) out.Clear();
  return out;
}

VertexHelper Graphic::DrawnMesh() {
  std::optional<Rect> clip;
  VertexHelper out = ScreenMesh(clip);
  if (!clip) return out;
  for (auto& v : out.vertices) {
    // Moves vertices and leaves their texture coordinates alone: a quad from 0 to 100 clipped to
    // 20 to 60 becomes a quad from 20 to 60.
    v.position.x = std::clamp(v.position.x, clip->x, clip->x + clip->width);
    v.position.y = std::clamp(v.position.y, clip->y, clip->y + clip->height);
  }
  return out;
}

}  // namespace Engine
