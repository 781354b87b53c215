#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FrameRenderer.h"
#include "engine/ui/Graphic.h"

namespace Engine {

class GameObject;
class Texture2D;

// Draws the scene's root canvases (by sorting order, then creation) into an RGBA frame
// on the CPU: every active graphic's mesh in hierarchy order, textured, tinted by its
// vertex colours, clipped per pixel by the masks above it and blended over what is
// already drawn. Textures of the uncompressed formats and ETC1 are decoded (and kept until they
// change); any other format draws as a magenta-and-black checked rectangle and is
// logged once per texture. Main thread only.
class SoftwareRenderer : public FrameRenderer {
 public:
  void Render(int width, int height, std::vector<uint8_t>& rgba) override;

  // Decoded texels of a texture, rows bottom to top; none for a format not decoded.
  struct Texels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
  };
  // Decodes the formats drawn from their raw bytes; none for other formats or short data.
  static std::optional<Texels> Decode(const Texture2D& texture);

 private:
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
  // Text of a label over its rectangle from the top left, clipped like its mesh.
  void DrawText(Target& target, GameObject& object, const std::string& text, float fontSize, const Color& color,
                float opacity, const std::optional<Rect>& clip);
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
