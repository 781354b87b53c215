/*
 * Loads one font file through FreeType and turns its characters into coverage bitmaps and line
 * metrics. The FreeType face holds a single current pixel size, so the metric and glyph methods
 * set the size before they read from it. Finished glyphs go into a cache that is looked up first,
 * and a shared default font is opened on first request.
 */
#include "FontRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"

namespace Engine {

struct FontRasterizer::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int size = 0;
};

// On failure the half-built object is destroyed on return, and its destructor releases whatever
// FreeType had already handed out.
std::unique_ptr<FontRasterizer> FontRasterizer::Open(const std::string& path, std::string* error) {
  std::unique_ptr<FontRasterizer> font(new FontRasterizer());
  font->impl_ = std::make_unique<Impl>();
  font->path_ = path;
  if (FT_Init_FreeType(&font->impl_->library) != 0) {
    if (error) *error = "FreeType did not start";
    return nullptr;
  }
  if (FT_New_Face(font->impl_->library, path.c_str(), 0, &font->impl_->face) != 0 ||
      !FT_IS_SCALABLE(font->impl_->face)) {
    if (error) *error = "not a scalable font: " + path;
    return nullptr;
  }
  return font;
}

// The face goes first: closing the library also destroys its faces, so the other order would free
// the face twice.
FontRasterizer::~FontRasterizer() {
  if (!impl_) return;
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->library) FT_Done_FreeType(impl_->library);
}

std::string FontRasterizer::FindDefaultFontPath() {
  // The chosen path is returned without checking that the file exists; an empty variable counts as
  // unset.
  if (const char* chosen = std::getenv("QUON_FONT"); chosen && *chosen) return chosen;
  // Debian's packages of fonts with Chinese glyphs first.
  static const char* const kCandidates[] = {
      "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",  "/usr/share/fonts/truetype/arphic/uming.ttc",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  // With an error code, a path that cannot be examined is skipped instead of throwing.
  std::error_code ec;
  for (const char* path : kCandidates) {
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return {};
}

FontRasterizer* FontRasterizer::Default() {
  static std::unique_ptr<FontRasterizer> font;
  static bool tried = false;
  if (!tried) {
    // Set before the attempt, so a failure is neither retried nor logged again.
    tried = true;
    const std::string path = FindDefaultFontPath();
    // This message stands when no path was found; a failing Open replaces it with its own.
    std::string error = "no font is installed (bootstrap installs fonts-wqy-zenhei; QUON_FONT names another)";
    if (!path.empty()) font = Open(path, &error);
    if (!font) Log::Warning("FontRasterizer: text is not drawn: " + error);
  }
  return font.get();
}

// Callers clamp to at least 1, so the initial size of 0 never matches and the first call reaches
// FreeType.
void FontRasterizer::SetSize(int pixelSize) {
  if (impl_->size == pixelSize) return;
  impl_->size = pixelSize;
  FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize));
}

// Index 0 is the font's missing-glyph slot.
bool FontRasterizer::HasGlyph(char32_t codePoint) const { return FT_Get_Char_Index(impl_->face, codePoint) != 0; }

float FontRasterizer::LineHeight(int pixelSize) {
  SetSize(std::clamp(pixelSize, 1, 512));
  // FreeType gives these metrics in 64ths of a pixel: 1216 means 19 pixels.
  return static_cast<float>(impl_->face->size->metrics.height) / 64.0f;
}

float FontRasterizer::Ascender(int pixelSize) {
  SetSize(std::clamp(pixelSize, 1, 512));
  return static_cast<float>(impl_->face->size->metrics.ascender) / 64.0f;
}

const FontRasterizer::Glyph& FontRasterizer::GetGlyph(char32_t codePoint, int pixelSize, bool bold) {
  // Clamping before the key is built lets sizes 600 and 512 share one entry.
  pixelSize = std::clamp(pixelSize, 1, 512);
  const auto key = std::make_tuple(codePoint, pixelSize, bold);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  // The entry is added before loading, so a glyph that fails is cached as blank with no advance.
  // Map nodes do not move, so returned references survive later insertions.
  Glyph& glyph = glyphs_[key];
  SetSize(pixelSize);
  FT_Face face = impl_->face;
  if (FT_Load_Char(face, codePoint, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return glyph;
  if (bold && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // A synthetic bold: the outline grown by a sixteenth of the size.
    const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 16;
    FT_Outline_Embolden(&face->glyph->outline, strength);
    // The pen must move further by the same amount, or the thickened glyphs would crowd each
    // other.
    face->glyph->advance.x += strength;
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.left = face->glyph->bitmap_left;
  glyph.top = face->glyph->bitmap_top;
  glyph.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
  glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
  for (int y = 0; y < glyph.height; ++y) {
    // Rows are stepped by pitch, which may exceed the width, and are stored tightly packed.
    const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    std::copy_n(row, glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
  }
  return glyph;
}

}  // namespace Engine
