/*
 * Draws a frame on the CPU into an RGBA byte buffer: the cameras' views by depth, then overlay
 * canvases, then immediate-mode labels, with later drawing on top. Render walks the scene;
 * sprites, images and carets become small meshes that DrawMesh rasterizes, while labels are laid
 * out and blended glyph by glyph in DrawRuns. Geometry has y going up from the bottom but buffer
 * rows run from the top, so code that writes pixels flips the row. Blending leaves the alpha byte
 * alone and relies on the opaque clear at the start of Render. Decoded textures stay cached
 * between frames in textures_.
 */
#include "SoftwareRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "Camera.h"
#include "FontRasterizer.h"
#include "PixelBlend.h"
#include "Renderer.h"
#include "RichText.h"
#include "TextLayout.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerContext.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"

namespace Engine {

// The frame being drawn. The pixels are borrowed from the caller's vector, which must not be
// resized meanwhile. Row y counted from the bottom starts at byte (height - 1 - y) * width * 4, so
// in a frame 100 high, y = 0 is the buffer's row 99.
struct SoftwareRenderer::Target {
  int width, height;
  uint8_t* pixels;
};

namespace {

// What a label graphic shows and how it lays it out.
struct Label {
  std::string text;
  // In the graphic's own units; the drawing code multiplies it by the on-screen scale to get
  // pixels.
  float fontSize;
  TextLayoutOptions layout;
};

// An empty result means the graphic is not a label: DrawObject then draws its mesh, and DrawCaret
// draws nothing.
std::optional<Label> LabelOf(const Graphic& graphic) {
  if (const auto* text = dynamic_cast<const Text*>(&graphic))
    return Label{text->text,
                 static_cast<float>(text->fontSize),
                 {text->alignment, text->horizontalOverflow == HorizontalWrapMode::Wrap,
                  text->verticalOverflow == VerticalWrapMode::Truncate}};
  // Mesh labels keep their one-line-per-break layout from the top left.
  if (const auto* label = dynamic_cast<const TextMeshLabel*>(&graphic))
    return Label{label->text(), label->fontSize, {TextAnchor::UpperLeft, false, false}};
  return std::nullopt;
}

// A label's fade: its vertices carry the colour's alpha times the groups' above.
float OpacityOf(const Graphic& graphic, const VertexHelper& mesh) {
  // The mesh must have a vertex. Dividing the colour's own alpha out keeps it from counting twice,
  // since DrawRuns multiplies by the run's alpha again: a colour alpha of 0.5 with a vertex alpha
  // of 0.25 gives a fade of 0.5. A colour alpha of 0 hides the whole label, including runs whose
  // tags set another alpha.
  return graphic.color.a > 0 ? mesh.vertices.front().color.a / graphic.color.a : 0;
}

}  // namespace

// Three outcomes: a pointer to decoded texels; null with `marked` false for a missing or destroyed
// texture, drawn in plain vertex colour; null with `marked` true for one that cannot be decoded,
// drawn as checks. The pointer leads into the cache entry, so it holds until that entry is decoded
// again or erased.
const SoftwareRenderer::Texels* SoftwareRenderer::TexelsOf(const std::shared_ptr<Texture2D>& texture, bool& marked) {
  marked = false;
  if (!texture || texture->destroyed()) return nullptr;
  CachedTexture& entry = textures_[texture.get()];
  const auto& data = texture->drawnData();
  // The key is a bare address, which a new texture may reuse after the old one is gone. The weak
  // pointer tells them apart, and a mismatch resets the whole entry, including its reported flag.
  if (entry.texture.lock() != texture) entry = CachedTexture{texture};
  // Decoding is repeated when the bytes move, change size or the apply count differs; the count
  // catches pixels rewritten in place, where address and size stay the same.
  if (entry.data != data.data() || entry.size != data.size() || entry.applyCount != texture->applyCount()) {
    entry.data = data.data();
    entry.size = data.size();
    entry.applyCount = texture->applyCount();
    entry.texels = DecodeTexture(data, texture->width(), texture->height(), texture->format());
  }
  if (entry.texels) return &*entry.texels;
  marked = true;
  // One warning per cache entry, as this would otherwise be logged again in every frame that draws
  // the texture.
  if (!entry.reported) {
    entry.reported = true;
    Log::Warning("SoftwareRenderer: cannot draw texture '" + texture->name() + "' of format " +
                 TextureFormatName(texture->format()) + " (" + std::to_string(data.size()) +
                 " bytes); it is drawn as a checked rectangle");
  }
  return nullptr;
}

void SoftwareRenderer::Render(int width, int height, std::vector<uint8_t>& rgba) {
  width = std::max(1, width), height = std::max(1, height);
  rgba.resize(static_cast<size_t>(width) * height * 4);
  PixelBlend::Fill(rgba.data(), width * height, 0, 0, 0, 255);  // opaque black
  // Textures gone since the last frame leave the cache.
  std::erase_if(textures_, [](const auto& e) { return e.second.texture.expired(); });
  // Without a current player the frame stays the black just filled in.
  PlayerContext* player = PlayerContext::Current();
  if (!player) return;
  std::vector<std::pair<GameObject*, Canvas*>> canvases;
  // A Canvas is looked for on root objects; what lies below it is reached later through
  // DrawObject.
  for (GameObject* root : player->scene().Roots()) {
    if (!root->activeInHierarchy()) continue;
    if (auto canvas = root->GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled())
      canvases.emplace_back(root, canvas.get());
  }
  // A stable sort keeps canvases of equal sortingOrder in the order of the scene's roots, so they
  // do not swap places between frames.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const auto& a, const auto& b) { return a.second->sortingOrder < b.second->sortingOrder; });
  Target target{width, height, rgba.data()};
  // The cameras' views first, by depth; the main one also holds the canvases that are
  // not overlays (all canvases are overlays without a camera).
  std::vector<Camera*> cameras = Camera::allCameras();
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  Camera* main = Camera::main();
  std::vector<GameObject*> overlays, inView;
  for (auto& [root, canvas] : canvases)
    (main && canvas->renderMode != Canvas::RenderMode::ScreenSpaceOverlay ? inView : overlays).push_back(root);
  for (Camera* camera : cameras) DrawCameraView(target, *camera, camera == main ? inView : std::vector<GameObject*>{});
  for (GameObject* root : overlays) DrawObject(target, *root);
  // The immediate-mode labels over everything; their positions run down from the top.
  for (const GUI::LabelCommand& label : GUI::Collect()) {
    const Rect& p = label.position;
    // Turns a distance from the top into a bottom edge: in a frame 600 high, a label at y 10 with
    // height 20 gets its bottom at 570. Scale and opacity are 1, and the frame itself is the sole
    // clip.
    DrawText(target, {p.x, static_cast<float>(height) - p.y - p.height, p.width, p.height}, 1, label.text,
             static_cast<float>(label.style.fontSize), label.style.color, 1, std::nullopt, TextLayoutOptions{});
  }
}

// Draws over whatever the buffer already holds, without clearing it, and leaves it untouched when
// it is too small for the given size. The box's rectangle has y running down from the top, so it
// is flipped first. The order matters: border, background, selection, text, caret.
void SoftwareRenderer::DrawTextBox(int width, int height, std::vector<uint8_t>& rgba, const TextBoxOverlay& box) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return;
  Target target{width, height, rgba.data()};
  const Rect r{box.rect.x, static_cast<float>(height) - box.rect.y - box.rect.height, box.rect.width, box.rect.height};
  const auto fill = [&](const Rect& area, const Color& color) {
    VertexHelper quad;
    quad.AddQuad(area, color);
    DrawMesh(target, quad, std::nullopt, nullptr, false, Rect{0, 0, 1, 1});
  };
  const Color border{0.55f, 0.55f, 0.6f, 1};
  // The border is a full rectangle; the lighter one, inset by a pixel on every side, leaves a
  // one-pixel rim of it showing.
  fill(r, border);
  fill({r.x + 1, r.y + 1, r.width - 2, r.height - 2}, {0.98f, 0.98f, 0.98f, 1});
  // Narrow boxes give up at most half their width to padding: at width 20 it is 5 a side, leaving
  // 10 for the text.
  const float padding = std::min(8.0f, r.width / 4);
  const Rect inner{r.x + padding, r.y, std::max(0.0f, r.width - 2 * padding), r.height};
  const int basePixels = std::max(1, static_cast<int>(std::lround(box.fontSize)));
  // Decoded straight into a single run instead of going through ParseRichText, so tags in the
  // box's text show as characters.
  const std::vector<TextRun> runs{{DecodeUtf8(box.text), box.color, box.fontSize, false}};
  const TextLayoutOptions layout{TextAnchor::MiddleLeft, false, false};
  FontRasterizer* font = FontRasterizer::Default();
  const auto caretAt = [&](size_t index) {
    return font ? LocateCaret(*font, runs, 1, basePixels, inner, layout, index) : std::nullopt;
  };
  // The selection may have been made in either direction, so its ends are put in order here; the
  // caret below uses selectionEnd itself and can sit at either side of the highlight.
  const auto from = caretAt(std::min(box.selectionStart, box.selectionEnd));
  const auto to = caretAt(std::max(box.selectionStart, box.selectionEnd));
  // An empty selection has both ends at one x and draws no highlight. The highlight comes before
  // the text so the glyphs lie on top.
  if (from && to && to->x > from->x)
    fill({from->x, from->top - from->height, to->x - from->x, from->height}, {0.6f, 0.75f, 1, 1});
  // Laid out in the padded rectangle but clipped to the whole box, so long text may run into the
  // padding but not outside.
  DrawRuns(target, inner, 1, runs, basePixels, 1, r, layout);
  // Rounding x puts the two-pixel bar on whole pixel columns.
  if (const auto caret = caretAt(box.selectionEnd))
    fill({std::round(caret->x), caret->top - caret->height, 2, caret->height}, box.color);
}

// Gathers the visible sprites and the given canvases in one list, sorts it and draws from back to
// front. Needs a current player, which Render has checked before calling.
void SoftwareRenderer::DrawCameraView(Target& target, const Camera& camera, const std::vector<GameObject*>& canvases) {
  // What the camera sees, by sortingOrder; sprites of one order back to front, and
  // canvases after the sprites of their order.
  struct Item {
    int32_t order;
    // The depth from WorldToScreenPoint for a sprite, minus infinity for a canvas.
    float distance;
    // Exactly one of the two pointers is set, and it decides how the item is drawn.
    SpriteRenderer* sprite;
    GameObject* canvas;
  };
  std::vector<Item> items;
  const std::function<void(GameObject&)> collect = [&](GameObject& object) {
    // An inactive object hides its whole subtree, whereas the layer test below concerns the object
    // alone: children on a drawn layer still show under a parent on a masked one.
    if (!object.activeSelf()) return;
    // Layer 5 tests bit 5 of the mask, and a mask of -1 has every bit set. The `& 31` keeps the
    // shift within 32 bits, and the unsigned cast keeps the sign bit from spreading.
    if (((static_cast<uint32_t>(camera.cullingMask) >> (object.layer & 31)) & 1) != 0) {
      if (auto sprite = object.GetComponent<SpriteRenderer>();
          sprite && sprite->isActiveAndEnabled() && sprite->sprite) {
        const float z = camera.WorldToScreenPoint(object.transform()->position()).z;
        // Judged by the object's position, not the sprite's corners. A NaN depth fails both
        // comparisons, which also keeps it out of the sort, where it would break the ordering.
        if (z >= camera.nearClipPlane && z <= camera.farClipPlane)
          items.push_back({sprite->sortingOrder, z, sprite.get(), nullptr});
      }
    }
    Transform* t = object.transform();
    for (int i = 0; i < t->childCount(); ++i) collect(*t->GetChild(i)->gameObject());
  };
  for (GameObject* root : PlayerContext::Current()->scene().Roots()) collect(*root);
  // Larger distances draw first, so minus infinity puts a canvas after the sprites of its order.
  for (GameObject* root : canvases)
    items.push_back(
        {root->GetComponent<Canvas>()->sortingOrder, -std::numeric_limits<float>::infinity(), nullptr, root});
  // With sprites of order 0 at depths 10 and 4, a canvas of order 0 and a sprite of order 1, the
  // drawing order is 10, 4, canvas, order 1. Full ties keep the order in which they were
  // collected.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.order != b.order ? a.order < b.order : a.distance > b.distance;
  });
  for (const Item& item : items) {
    if (item.sprite)
      DrawSprite(target, camera, *item.sprite);
    else
      DrawObject(target, *item.canvas);
  }
}

// The sprite pointer must be set, as `collect` has made sure.
void SoftwareRenderer::DrawSprite(Target& target, const Camera& camera, const SpriteRenderer& renderer) {
  const Sprite& sprite = *renderer.sprite;
  // The sprite's rectangle in world units about its pivot, turned and scaled by its
  // object, through the camera; flips mirror it about the object's origin.
  const float unitsPerPixel = 1.0f / (sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 100.0f);
  const float w = sprite.rect.width * unitsPerPixel, h = sprite.rect.height * unitsPerPixel;
  // The pivot is a fraction of the size: 200 pixels at 100 per unit are 2 units wide, and a pivot
  // of 0.5 puts the left edge at -1.
  const float left = -sprite.pivot.x * w, bottom = -sprite.pivot.y * h;
  const Transform& t = *renderer.transform();
  const Vector3 origin = t.position();
  const Vector4 uv = sprite.outerUV();
  VertexHelper mesh;
  // Corners run bottom left, top left, top right, bottom right. With the two triangles below this
  // is the pattern FillQuad recognises, so an upright, unflipped sprite can take the fast path.
  for (const auto& [cx, cy] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, 0}}) {
    Vector3 local{left + static_cast<float>(cx) * w, bottom + static_cast<float>(cy) * h, 0};
    // Mirrored before scaling and turning, so the flip follows the sprite's own axes rather than
    // the screen's. The uv stays with its corner, which is what mirrors the picture.
    if (renderer.flipX) local.x = -local.x;
    if (renderer.flipY) local.y = -local.y;
    const Vector3 screen =
        camera.WorldToScreenPoint(origin + RotateEuler(t.localEulerAngles, local.Scale(t.localScale)));
    mesh.AddVert({{screen.x, screen.y}, renderer.color, {cx ? uv.z : uv.x, cy ? uv.w : uv.y}});
  }
  mesh.AddTriangle(0, 1, 2);
  mesh.AddTriangle(2, 3, 0);
  // The camera's part of the screen, used as the clip so a sprite does not spill into a
  // neighbouring view.
  const Rect view{static_cast<float>(Screen::width()) * camera.rect.x,
                  static_cast<float>(Screen::height()) * camera.rect.y, camera.pixelWidth(), camera.pixelHeight()};
  bool marked = false;
  const Texels* texels = TexelsOf(sprite.texture, marked);
  DrawMesh(target, mesh, view, texels, marked, Rect{0, 0, 1, 1});
}

// Draws the object's graphic, then its children in order, so children cover their parent and later
// siblings cover earlier ones. An inactive object ends the walk for its subtree, but a disabled
// graphic hides just itself.
void SoftwareRenderer::DrawObject(Target& target, GameObject& object) {
  if (!object.activeSelf()) return;
  if (auto graphic = object.GetComponent<Graphic>(); graphic && graphic->isActiveAndEnabled()) {
    std::optional<Rect> clip;
    const VertexHelper mesh = graphic->ScreenMesh(clip);
    // Labels draw their glyphs; their mesh only says whether and how opaque.
    if (const auto label = LabelOf(*graphic); label && !mesh.vertices.empty()) {
      DrawText(target, object, label->text, label->fontSize, graphic->color, OpacityOf(*graphic, mesh), clip,
               label->layout);
    } else if (!mesh.vertices.empty()) {
      std::shared_ptr<Texture2D> texture;
      // The whole texture, unless a RawImage gives its own part below.
      Rect uvRect{0, 0, 1, 1};
      if (auto image = std::dynamic_pointer_cast<Image>(graphic)) {
        // An image without a sprite leaves the texture null and is filled with its vertex colours.
        if (image->sprite) texture = image->sprite->texture;
      } else if (auto raw = std::dynamic_pointer_cast<RawImage>(graphic)) {
        texture = raw->texture2D();
        uvRect = raw->uvRect;
      }
      bool marked = false;
      const Texels* texels = TexelsOf(texture, marked);
      DrawMesh(target, mesh, clip, texels, marked, uvRect);
    }
  }
  Transform* t = object.transform();
  for (int i = 0; i < t->childCount(); ++i) DrawObject(target, *t->GetChild(i)->gameObject());
  // After the children, so the caret lies over the field's text when that is a descendant.
  if (auto field = object.GetComponent<InputField>(); field && field->caretVisible()) DrawCaret(target, *field);
}

void SoftwareRenderer::DrawCaret(Target& target, const InputField& field) {
  // textComponent takes precedence; textLabel serves when the first is gone or was not set.
  std::shared_ptr<Graphic> shown = field.textComponent.lock();
  if (!shown) shown = field.textLabel.lock();
  FontRasterizer* font = FontRasterizer::Default();
  const auto label = shown ? LabelOf(*shown) : std::nullopt;
  // `!(x > 0)` also turns away NaN, which `x <= 0` would let through.
  if (!font || !label || !shown->isActiveAndEnabled() || !(label->fontSize > 0)) return;
  GameObject* object = shown->gameObject();
  std::optional<Rect> clip;
  const VertexHelper mesh = shown->ScreenMesh(clip);
  // The absolute value keeps the text size positive under a mirrored transform.
  const float scale = std::fabs(RectTransform::LocalToScreen(object).scale.y);
  if (!(scale > 0)) return;
  const int basePixels = std::max(1, static_cast<int>(std::lround(label->fontSize * scale)));
  // Parsing, scale, pixel size, box and layout must match what DrawText hands to DrawRuns;
  // otherwise the caret drifts away from the glyphs it belongs to.
  const auto caret =
      LocateCaret(*font, ParseRichText(label->text, shown->color, label->fontSize), scale, basePixels,
                  RectTransform::ScreenRect(object), label->layout, static_cast<size_t>(field.caretPosition()));
  if (!caret) return;
  // An empty label has no mesh to say how faded it is.
  Color color = field.caretColor;
  color.a *= mesh.vertices.empty() ? 1 : OpacityOf(*shown, mesh);
  VertexHelper bar;
  // At least one pixel wide: a caretWidth of 1 at scale 0.4 would round to 0 and vanish.
  bar.AddQuad({std::round(caret->x), caret->top - caret->height, std::max(1.0f, std::round(field.caretWidth * scale)),
               caret->height},
              color);
  DrawMesh(target, bar, clip, nullptr, false, Rect{0, 0, 1, 1});
}

namespace {

// Clamps, then rounds to nearest by adding a half before the cast cuts off the fraction: 0.5 gives
// 127.5 + 0.5 = 128.
inline uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Straight-alpha "over" onto an opaque or translucent frame pixel.
// "Over" onto the frame, which is always opaque (cleared opaque; over keeps it so).
inline void Blend8(uint8_t* dst, unsigned r, unsigned g, unsigned b, unsigned a) {
  // Both shortcuts give what the formula below would, without the arithmetic.
  if (a == 0) return;
  if (a == 255) {
    dst[0] = static_cast<uint8_t>(r), dst[1] = static_cast<uint8_t>(g), dst[2] = static_cast<uint8_t>(b);
    return;
  }
  const unsigned ia = 255 - a;
  auto mix = [&](unsigned s, unsigned d) {
    // Source 200 over 100 at alpha 128: 25600 + 12700 + 128 = 38428, then (38428 + 150) >> 8 =
    // 150, matching 38300 / 255 = 150.2.
    const unsigned x = s * a + d * ia + 128;
    return static_cast<uint8_t>((x + (x >> 8)) >> 8);  // x / 255, rounded
  };
  // The fourth byte is not written, which keeps the frame's alpha at 255.
  dst[0] = mix(r, dst[0]), dst[1] = mix(g, dst[1]), dst[2] = mix(b, dst[2]);
}

inline void Blend(uint8_t* dst, float r, float g, float b, float a) {
  Blend8(dst, ToByte(r), ToByte(g), ToByte(b), ToByte(a));
}

// Edges shared by two triangles go to exactly one of them (a top-left style rule), so
// translucent quads do not blend their diagonal twice.
inline bool OwnsEdge(const Vector2& a, const Vector2& b) {
  // Two triangles with the same winding run along a shared edge in opposite directions, so both
  // differences change sign and one side passes: (0,0) to (4,4) is owned, (4,4) to (0,0) is not.
  // DrawMesh must therefore bring triangles to one winding first.
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dy > 0 || (dy == 0 && dx < 0);
}

}  // namespace

void SoftwareRenderer::DrawText(Target& target, GameObject& object, const std::string& text, float fontSize,
                                const Color& color, float opacity, const std::optional<Rect>& clip,
                                const TextLayoutOptions& layout) {
  DrawText(target, RectTransform::ScreenRect(&object), std::fabs(RectTransform::LocalToScreen(&object).scale.y), text,
           fontSize, color, opacity, clip, layout);
}

void SoftwareRenderer::DrawText(Target& target, const Rect& box, float scale, const std::string& text, float fontSize,
                                const Color& color, float opacity, const std::optional<Rect>& clip,
                                const TextLayoutOptions& layout) {
  if (text.empty() || !(fontSize > 0) || !(scale > 0)) return;
  // The size in whole pixels that the layout works from, at least 1 so tiny text still asks for a
  // valid glyph size.
  const int basePixels = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
  DrawRuns(target, box, scale, ParseRichText(text, color, fontSize), basePixels, opacity, clip, layout);
}

// Lays out the runs in `box` and blends each glyph's coverage onto the frame. Draws nothing when
// there is no default font.
void SoftwareRenderer::DrawRuns(Target& target, const Rect& box, float scale, const std::vector<TextRun>& runs,
                                int basePixels, float opacity, const std::optional<Rect>& clip,
                                const TextLayoutOptions& layout) {
  FontRasterizer* font = FontRasterizer::Default();
  if (!font) return;
  int x0 = 0, y0 = 0, x1 = target.width, y1 = target.height;
  if (clip) {
    // ceil(edge - 0.5) is the first pixel whose centre is at or past the edge: 10.3 gives 10, as
    // 10.5 is inside, while 10.6 gives 11. The same formula on the far edge gives an exclusive
    // end, so these bounds agree with DrawMesh's.
    x0 = std::max(x0, static_cast<int>(std::ceil(clip->x - 0.5f)));
    y0 = std::max(y0, static_cast<int>(std::ceil(clip->y - 0.5f)));
    x1 = std::min(x1, static_cast<int>(std::ceil(clip->x + clip->width - 0.5f)));
    y1 = std::min(y1, static_cast<int>(std::ceil(clip->y + clip->height - 0.5f)));
  }
  // The alpha byte of each coverage, worked out once per colour and fade: the float
  // formula per pixel was most of a label's cost.
  std::array<int16_t, 256> alphaOf{};
  // NaN equals nothing, so the first glyph is certain to fill the table.
  float alphaFade = std::numeric_limits<float>::quiet_NaN();
  for (const PlacedGlyph& p : LayoutText(*font, runs, scale, basePixels, box, layout)) {
    const FontRasterizer::Glyph& g = font->GetGlyph(p.codePoint, p.pixels, p.bold);
    const float fade = p.color.a * opacity;
    // The table depends on the fade alone, so a change of red, green or blue keeps it. -1 marks a
    // coverage not yet worked out.
    if (!(fade == alphaFade)) alphaOf.fill(-1), alphaFade = fade;
    const unsigned r = ToByte(p.color.r), gr = ToByte(p.color.g), b = ToByte(p.color.b);
    // Bitmap rows go down from the glyph's top; frame y goes up.
    const int gx = static_cast<int>(std::lround(p.x)) + g.left;
    const int gTop = static_cast<int>(std::lround(p.baseline)) + g.top;
    for (int row = 0; row < g.height; ++row) {
      // The glyph's top is an edge, not a row: with gTop 20, bitmap row 0 lands on y 19.
      const int py = gTop - 1 - row;
      if (py < y0 || py >= y1) continue;
      uint8_t* line = target.pixels + static_cast<size_t>(target.height - 1 - py) * target.width * 4;
      for (int col = 0; col < g.width; ++col) {
        const int px = gx + col;
        if (px < x0 || px >= x1) continue;
        const uint8_t coverage = g.coverage[static_cast<size_t>(row) * g.width + col];
        if (!coverage) continue;
        int16_t& alpha = alphaOf[coverage];
        if (alpha < 0) alpha = ToByte(fade * coverage / 255.0f);
        Blend8(line + static_cast<size_t>(px) * 4, r, gr, b, static_cast<unsigned>(alpha));
      }
    }
  }
}

// True means both triangles are dealt with, even if nothing was visible; false means nothing was
// drawn and the caller must rasterize them. The caller guarantees that six indices exist from `t`
// on.
bool SoftwareRenderer::FillQuad(Target& target, const VertexHelper& mesh, size_t t, float cx0, float cy0, float cx1,
                                float cy1, const Texels* texels, bool marked, const Rect& uvRect) {
  // The two triangles of an upright rectangle of one colour (a, b, c, c, d, a with a at
  // the bottom left, b above it, c opposite, d below c), uv linear along its sides.
  const auto& ix = mesh.indices;
  const auto count = static_cast<int32_t>(mesh.vertices.size());
  // Matches index groups such as 0, 1, 2, 2, 3, 0, where the second triangle starts at the first
  // one's last corner and ends at its first.
  if (ix[t + 3] != ix[t + 2] || ix[t + 5] != ix[t]) return false;
  const int32_t ia = ix[t], ib = ix[t + 1], ic = ix[t + 2], id = ix[t + 4];
  if (ia < 0 || ib < 0 || ic < 0 || id < 0 || ia >= count || ib >= count || ic >= count || id >= count) return false;
  const UIVertex &a = mesh.vertices[static_cast<size_t>(ia)], &b = mesh.vertices[static_cast<size_t>(ib)];
  const UIVertex &c = mesh.vertices[static_cast<size_t>(ic)], &d = mesh.vertices[static_cast<size_t>(id)];
  // The comparisons are exact on purpose: a slight turn, a mirrored side or a NaN falls back to
  // the general path.
  if (a.position.x != b.position.x || b.position.y != c.position.y || c.position.x != d.position.x ||
      d.position.y != a.position.y || !(a.position.x < c.position.x) || !(a.position.y < c.position.y))
    return false;
  if (a.uv.x != b.uv.x || b.uv.y != c.uv.y || c.uv.x != d.uv.x || d.uv.y != a.uv.y) return false;
  if (!(a.color == b.color) || !(a.color == c.color) || !(a.color == d.color)) return false;
  const float x0 = std::max(cx0, a.position.x), x1 = std::min(cx1, c.position.x);
  const float y0 = std::max(cy0, a.position.y), y1 = std::min(cy1, c.position.y);
  // Fully clipped, which counts as handled; returning false would send two invisible triangles
  // through the slow path.
  if (!(x0 < x1) || !(y0 < y1)) return true;
  // A pixel belongs to the quad when its centre does: from 2.0 to 5.0 gives pixels 2, 3 and 4,
  // with 5 as the exclusive end. Quads that share a side neither overlap nor leave a gap.
  const int px0 = static_cast<int>(std::ceil(x0 - 0.5f)), px1 = static_cast<int>(std::ceil(x1 - 0.5f));
  const int py0 = static_cast<int>(std::ceil(y0 - 0.5f)), py1 = static_cast<int>(std::ceil(y1 - 0.5f));
  const unsigned r = ToByte(a.color.r), g = ToByte(a.color.g), bl = ToByte(a.color.b), al = ToByte(a.color.a);
  const float du = (c.uv.x - a.uv.x) / (c.position.x - a.position.x);
  const float dv = (c.uv.y - a.uv.y) / (c.position.y - a.position.y);
  const uint8_t tint[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(bl),
                           static_cast<uint8_t>(al)};
  if (texels) {
    // The texel column of every pixel column, found once for all rows.
    columns_.resize(static_cast<size_t>(std::max(0, px1 - px0)));
    for (int px = px0; px < px1; ++px) {
      // Sampled at the pixel's centre: for a quad from x 10 to 20 with u from 0 to 1, pixel 10 has
      // u = 0.5 / 10 = 0.05, which is column 2 of a texture 40 wide. Values outside the texture
      // are clamped to its border texels, not repeated.
      const float u = uvRect.x + (a.uv.x + (static_cast<float>(px) + 0.5f - a.position.x) * du) * uvRect.width;
      columns_[static_cast<size_t>(px - px0)] =
          std::clamp(static_cast<int>(std::floor(u * static_cast<float>(texels->width))), 0, texels->width - 1);
    }
  }
  for (int py = py0; py < py1; ++py) {
    uint8_t* row = target.pixels + static_cast<size_t>(target.height - 1 - py) * target.width * 4;
    if (marked) {
      // Checks of 8 pixels: unmistakable, whatever the tint.
      for (int px = px0; px < px1;) {
        // Runs to the next multiple of 8 or the quad's end: from 13 to 16, then 24. The checks are
        // aligned to the frame, not the quad.
        const int end = std::min(px1, (px / 8 + 1) * 8);
        const bool dark = ((px / 8) + (py / 8)) % 2 != 0;
        PixelBlend::Fill(row + static_cast<size_t>(px) * 4, end - px, dark ? 0 : 255, 0, dark ? 0 : 255, 255);
        px = end;
      }
      continue;
    }
    if (!texels) {
      PixelBlend::Fill(row + static_cast<size_t>(px0) * 4, px1 - px0, tint[0], tint[1], tint[2], tint[3]);
      continue;
    }
    // v grows upward like the frame's y, and v = 0 picks texel row 0, so the texels need no flip.
    const float v = uvRect.y + (a.uv.y + (static_cast<float>(py) + 0.5f - a.position.y) * dv) * uvRect.height;
    const int ty =
        std::clamp(static_cast<int>(std::floor(v * static_cast<float>(texels->height))), 0, texels->height - 1);
    const uint8_t* texRow = &texels->rgba[static_cast<size_t>(ty) * texels->width * 4];
    PixelBlend::Texels(row + static_cast<size_t>(px0) * 4, px1 - px0, texRow, columns_.data(), tint);
  }
  return true;
}

// Draws the mesh's triangles, blending vertex colours times texels, or checks when `marked`.
// `uvRect` is the part of the texture that uv 0 to 1 spans.
void SoftwareRenderer::DrawMesh(Target& target, const VertexHelper& mesh, const std::optional<Rect>& clip,
                                const Texels* texels, bool marked, const Rect& uvRect) {
  // Pixel centres inside the frame and the clip rectangle.
  float cx0 = 0, cy0 = 0, cx1 = static_cast<float>(target.width), cy1 = static_cast<float>(target.height);
  if (clip) {
    cx0 = std::max(cx0, clip->x), cy0 = std::max(cy0, clip->y);
    cx1 = std::min(cx1, clip->x + clip->width), cy1 = std::min(cy1, clip->y + clip->height);
  }
  const auto& vs = mesh.vertices;
  const auto count = static_cast<int32_t>(vs.size());
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    if (t + 5 < mesh.indices.size() && FillQuad(target, mesh, t, cx0, cy0, cx1, cy1, texels, marked, uvRect)) {
      // The quad used six indices: three are skipped here and three by the loop.
      t += 3;
      continue;
    }
    const int32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
    // An index outside the vertices drops its triangle and leaves the rest of the mesh intact.
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count) continue;
    const UIVertex* v[3] = {&vs[static_cast<size_t>(i0)], &vs[static_cast<size_t>(i1)], &vs[static_cast<size_t>(i2)]};
    // Twice the signed area, positive when the corners run counter-clockwise with y up.
    float area = (v[1]->position.x - v[0]->position.x) * (v[2]->position.y - v[0]->position.y) -
                 (v[1]->position.y - v[0]->position.y) * (v[2]->position.x - v[0]->position.x);
    if (area == 0 || !std::isfinite(area)) continue;
    // Both windings are drawn. Swapping two corners makes the edge functions positive inside,
    // which the coverage test and the weights below depend on.
    if (area < 0) {
      std::swap(v[1], v[2]);
      area = -area;
    }
    const Vector2 p0 = v[0]->position, p1 = v[1]->position, p2 = v[2]->position;
    const float minX = std::max(cx0, std::min({p0.x, p1.x, p2.x})), maxX = std::min(cx1, std::max({p0.x, p1.x, p2.x}));
    const float minY = std::max(cy0, std::min({p0.y, p1.y, p2.y})), maxY = std::min(cy1, std::max({p0.y, p1.y, p2.y}));
    if (minX >= maxX || minY >= maxY) continue;
    const int px0 = static_cast<int>(std::ceil(minX - 0.5f)), px1 = static_cast<int>(std::ceil(maxX - 0.5f));
    const int py0 = static_cast<int>(std::ceil(minY - 0.5f)), py1 = static_cast<int>(std::ceil(maxY - 0.5f));
    if (px0 >= px1 || py0 >= py1) continue;
    // Edge e lies opposite corner e, here and in `edges`, so the two lists must keep the same
    // order.
    const bool own[3] = {OwnsEdge(p1, p2), OwnsEdge(p2, p0), OwnsEdge(p0, p1)};
    auto edge = [](const Vector2& a, const Vector2& b, float x, float y) {
      // Positive to the left of a to b, zero on the line; its size is twice the area of the
      // triangle a, b and the point.
      return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    const Vector2* edges[3][2] = {{&p1, &p2}, {&p2, &p0}, {&p0, &p1}};
    for (int py = py0; py < py1; ++py) {
      const float y = static_cast<float>(py) + 0.5f;
      const auto inside = [&](int px) {
        const float x = static_cast<float>(px) + 0.5f;
        for (int e = 0; e < 3; ++e) {
          const float w = edge(*edges[e][0], *edges[e][1], x, y);
          // A centre exactly on an edge counts just for the triangle that owns that edge.
          if (w < 0 || (w == 0 && !own[e])) return false;
        }
        return true;
      };
      // The row's run of covered pixels: each edge bounds x on one side (its edge
      // function is linear in x), solved for a guess; the exact test then moves the
      // guess's ends by the pixel or two rounding may have put them off.
      float left = static_cast<float>(px0), right = static_cast<float>(px1);
      for (const auto& [a, b] : edges) {
        // The edge function at this row is c - dy * (x - a.x), so it reaches zero at x = a.x + c /
        // dy. A rising edge bounds the run on the right and a falling one on the left; a level
        // edge sets no bound.
        const float dy = b->y - a->y, c = (b->x - a->x) * (y - a->y);
        if (dy > 0) right = std::min(right, a->x + c / dy);
        if (dy < 0) left = std::max(left, a->x + c / dy);
      }
      // A nearly level edge can put the crossing far away; bringing both ends back into the pixel
      // range keeps the casts to int below valid.
      left = std::min(left, static_cast<float>(px1)), right = std::max(right, static_cast<float>(px0));
      const int guessLo = std::clamp(static_cast<int>(std::ceil(left - 0.5f)), px0, px1 - 1);
      const int guessHi = std::clamp(static_cast<int>(std::floor(right - 0.5f)), guessLo, px1 - 1);  // inclusive
      // A pixel known to be covered, or -1. The loops below that walk inward rely on it to stop.
      int seed = -1;
      for (int px : {guessLo, guessHi, (guessLo + guessHi) / 2}) {
        if (inside(px)) {
          seed = px;
          break;
        }
      }
      // Tries the whole row only after all three guesses have missed.
      for (int px = px0; seed < 0 && px < px1; ++px) {  // a sliver between the guesses
        if (inside(px)) seed = px;
      }
      if (seed < 0) continue;
      // `hi` is exclusive from here on, and both ends are widened to take in the seed.
      int lo = std::min(guessLo, seed), hi = std::max(guessHi, seed) + 1;
      // A triangle covers one unbroken run per row, so moving the ends is enough: outward while
      // the neighbour is covered, or inward until a covered pixel is met.
      if (inside(lo)) {
        while (lo > px0 && inside(lo - 1)) --lo;
      } else {
        while (!inside(lo)) ++lo;
      }
      if (inside(hi - 1)) {
        while (hi < px1 && inside(hi)) ++hi;
      } else {
        while (!inside(hi - 1)) --hi;
      }
      uint8_t* row = target.pixels + static_cast<size_t>(target.height - 1 - py) * target.width * 4;
      for (int px = lo; px < hi; ++px) {
        const float x = static_cast<float>(px) + 0.5f;
        const float w0 = edge(p1, p2, x, y), w1 = edge(p2, p0, x, y), w2 = edge(p0, p1, x, y);
        // The weights of the three corners, which sum to 1 up to rounding. Each comes from the
        // edge opposite its corner, so it is 1 at the corner and 0 along that edge.
        const float b0 = w0 / area, b1 = w1 / area, b2 = w2 / area;
        auto lerp = [&](float a, float b, float c) { return a * b0 + b * b1 + c * b2; };
        float r = lerp(v[0]->color.r, v[1]->color.r, v[2]->color.r);
        float g = lerp(v[0]->color.g, v[1]->color.g, v[2]->color.g);
        float b = lerp(v[0]->color.b, v[1]->color.b, v[2]->color.b);
        float a = lerp(v[0]->color.a, v[1]->color.a, v[2]->color.a);
        if (marked) {
          // Checks of 8 pixels: unmistakable, whatever the tint.
          const bool dark = ((px / 8) + (py / 8)) % 2 != 0;
          r = dark ? 0.0f : 1.0f, g = 0, b = dark ? 0.0f : 1.0f, a = 1;
        } else if (texels) {
          // The interpolated uv is mapped into uvRect: 0.5 with x 0.25 and width 0.5 gives 0.5.
          const float u = uvRect.x + lerp(v[0]->uv.x, v[1]->uv.x, v[2]->uv.x) * uvRect.width;
          const float vv = uvRect.y + lerp(v[0]->uv.y, v[1]->uv.y, v[2]->uv.y) * uvRect.height;
          const int tx =
              std::clamp(static_cast<int>(std::floor(u * static_cast<float>(texels->width))), 0, texels->width - 1);
          const int ty =
              std::clamp(static_cast<int>(std::floor(vv * static_cast<float>(texels->height))), 0, texels->height - 1);
          const uint8_t* s = &texels->rgba[(static_cast<size_t>(ty) * texels->width + tx) * 4];
          // The texel scales the vertex colour, so white vertices show the texture as it is.
          r *= s[0] / 255.0f, g *= s[1] / 255.0f, b *= s[2] / 255.0f, a *= s[3] / 255.0f;
        }
        Blend(row + static_cast<size_t>(px) * 4, r, g, b, a);
      }
    }
  }
}

}  // namespace Engine
