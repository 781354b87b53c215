#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Graphic.h"

namespace Engine {

// A stretch of text drawn one way.
struct TextRun {
  std::u32string text;
  Color color;
  float size = 0;
  bool bold = false;
};

// Splits UTF-8 text with the label tags <color=#RRGGBB[AA]>/<color=NAME>, <b>, <size=N>
// (N units, or N% of the base) and their closing tags into runs. A tag it does not know,
// or an unmatched closing tag, stays as text; a broken UTF-8 byte reads as U+FFFD.
std::vector<TextRun> ParseRichText(std::string_view utf8, const Color& color, float size);

// UTF-8 to code points, a broken sequence as U+FFFD per byte.
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace Engine
