#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrameRenderer.h"
#include "TextLayout.h"
#include "TextureDecoder.h"
#include "engine/ui/Graphic.h"

namespace Engine {

class Camera;
class GameObject;
class InputField;
class SpriteRenderer;
class Texture2D;

// Draws the scene into an RGBA frame on the CPU: each camera's sprite renderers (by
// depth), then the overlay canvases (by sorting order, then creation) on top; canvases
// of the other render modes draw in the main camera's view. Of a canvas, every active
// graphic's mesh in hierarchy order, textured, tinted by its vertex colours, clipped per
// pixel by the masks above it and blended over what is already drawn. Textures are
// decoded by DecodeTexture (and kept until they change); a format it does not decode
// draws as a magenta-and-black checked rectangle and is logged once per texture. Main
// thread only.
// A text box drawn over a finished frame, as a phone's native edit box lies over the
// game view: a light field with a border, its text on one line (plain: no tags), the
// selection highlighted and the caret at its end. Frame pixels from the top left.
struct TextBoxOverlay {
  Rect rect;
  std::string text;
  float fontSize = 24;
  Color color{0, 0, 0, 1};
  size_t selectionStart = 0, selectionEnd = 0;  // code points of the text; equal: a caret
};

class SoftwareRenderer : public FrameRenderer {
 public:
  void Render(int width, int height, std::vector<uint8_t>& rgba) override;
  // Draws `box` over `rgba`, a frame of width x height that Render made.
  void DrawTextBox(int width, int height, std::vector<uint8_t>& rgba, const TextBoxOverlay& box);

 private:
  using Texels = DecodedTexture;
  struct Target;
  struct CachedTexture {
    std::weak_ptr<Texture2D> texture;
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t applyCount = -1;
    std::optional<Texels> texels;
    bool reported = false;
  };
  void DrawObject(Target& target, GameObject& object);
  // The camera's sprites and the given root canvases, in drawing order.
  void DrawCameraView(Target& target, const Camera& camera, const std::vector<GameObject*>& canvases);
  void DrawSprite(Target& target, const Camera& camera, const SpriteRenderer& renderer);
  // The caret of a focused input field over its label, while it shows.
  void DrawCaret(Target& target, const InputField& field);
  // Text of a label laid out in its rectangle, clipped like its mesh.
  void DrawText(Target& target, GameObject& object, const std::string& text, float fontSize, const Color& color,
                float opacity, const std::optional<Rect>& clip, const TextLayoutOptions& layout);
  // The same in a screen box (frame pixels, y up) at `scale` frame pixels per font unit.
  void DrawText(Target& target, const Rect& box, float scale, const std::string& text, float fontSize,
                const Color& color, float opacity, const std::optional<Rect>& clip, const TextLayoutOptions& layout);
  void DrawRuns(Target& target, const Rect& box, float scale, const std::vector<TextRun>& runs, int basePixels,
                float opacity, const std::optional<Rect>& clip, const TextLayoutOptions& layout);
  void DrawMesh(Target& target, const VertexHelper& mesh, const std::optional<Rect>& clip, const Texels* texels,
                bool marked, const Rect& uvRect);
  // Draws indices t..t+5 when they are an upright one-colour rectangle (most UI quads);
  // false to draw them as triangles.
  bool FillQuad(Target& target, const VertexHelper& mesh, size_t t, float cx0, float cy0, float cx1, float cy1,
                const Texels* texels, bool marked, const Rect& uvRect);
  // The decoded texels of `texture`; none when it cannot be decoded (logged once).
  const Texels* TexelsOf(const std::shared_ptr<Texture2D>& texture, bool& marked);

  std::map<const Texture2D*, CachedTexture> textures_;
  std::vector<int> columns_;  // FillQuad's texel column per pixel column
};

}  // namespace Engine
