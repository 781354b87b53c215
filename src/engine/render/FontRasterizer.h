#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Engine {

// Glyph bitmaps of one font file through FreeType, cached by code point, pixel size
// and weight. Main thread only.
class FontRasterizer {
 public:
  struct Glyph {
    int width = 0, height = 0;  // coverage bitmap, rows top to bottom
    int left = 0, top = 0;      // bitmap origin from the pen position (top is up)
    float advance = 0;          // pixels to the next pen position
    std::vector<uint8_t> coverage;
  };

  // None when the file cannot be opened as a font (face 0 of a collection).
  static std::unique_ptr<FontRasterizer> Open(const std::string& path, std::string* error = nullptr);
  // The font text draws with: $QUON_FONT, else the first installed font of a list
  // that covers Chinese (then Latin-only ones); none (said once in the log) without one.
  static FontRasterizer* Default();
  // The file Default() would open; empty when none is installed.
  static std::string FindDefaultFontPath();

  ~FontRasterizer();
  FontRasterizer(const FontRasterizer&) = delete;
  FontRasterizer& operator=(const FontRasterizer&) = delete;

  // The glyph of `codePoint` at `pixelSize` (clamped to 1..512); the font's missing-glyph
  // box for code points it lacks.
  const Glyph& GetGlyph(char32_t codePoint, int pixelSize, bool bold);
  bool HasGlyph(char32_t codePoint) const;
  // Distance between baselines and from the line's top to its baseline, in pixels.
  float LineHeight(int pixelSize);
  float Ascender(int pixelSize);
  const std::string& path() const { return path_; }

 private:
  FontRasterizer() = default;
  void SetSize(int pixelSize);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  std::map<std::tuple<char32_t, int, bool>, Glyph> glyphs_;
};

}  // namespace Engine
