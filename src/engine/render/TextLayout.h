#pragma once
#include <optional>
#include <vector>

#include "RichText.h"
#include "engine/ui/Text.h"

namespace Engine {

class FontRasterizer;

struct TextLayoutOptions {
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Break lines to fit the width: at spaces, between CJK characters, and inside a word
  // that does not fit a line of its own.
  bool wrap = true;
  // Leave out lines that end below the box (the first line always shows).
  bool truncate = true;
};

// One glyph to draw: its pen position in frame pixels (y up) and how.
struct PlacedGlyph {
  char32_t codePoint;
  int pixels;
  bool bold;
  Color color;
  float x, baseline;
};

// Lays runs out in `box` (frame pixels, y up) with run sizes scaled by `scale` pixels per
// unit; `basePixels` sizes empty lines. Spaces and line breaks place no glyph.
std::vector<PlacedGlyph> LayoutText(FontRasterizer& font, const std::vector<TextRun>& runs, float scale, int basePixels,
                                    const Rect& box, const TextLayoutOptions& options);

// Where a caret before the code point `index` of the runs' text stands: its x, the top
// of its line and the line's height (frame pixels). None when that line is truncated.
struct TextCaret {
  float x, top, height;
};
std::optional<TextCaret> LocateCaret(FontRasterizer& font, const std::vector<TextRun>& runs, float scale,
                                     int basePixels, const Rect& box, const TextLayoutOptions& options, size_t index);

// Ideographs, kana, CJK punctuation and full-width forms: a line may break on either side.
bool IsCjkCharacter(char32_t c);

}  // namespace Engine
