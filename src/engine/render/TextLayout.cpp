#include "TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "FontRasterizer.h"

namespace Engine {
namespace {

struct Item {
  char32_t c;
  int pixels;
  bool bold;
  Color color;
  float advance;
};

struct Line {
  size_t begin, end;  // items, trailing spaces left out
  float width = 0, ascent = 0, height = 0;
};

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

// Closing marks stay with what they close; opening marks with what they open.
bool NoBreakBefore(char32_t c) {
  static constexpr std::u32string_view kClosing =
      U",.!?;:%)]}\u2026\u3001\u3002\u3009\u300b\u300d\u300f\u3011"
      U"\uff01\uff09\uff0c\uff0e\uff1a\uff1b\uff1f\uff3d\uff5d";
  return kClosing.find(c) != std::u32string_view::npos;
}

bool NoBreakAfter(char32_t c) {
  static constexpr std::u32string_view kOpening = U"([{\u3008\u300a\u300c\u300e\u3010\uff08\uff3b\uff5b";
  return kOpening.find(c) != std::u32string_view::npos;
}

// Whether a line may end between items a and b (b not a space).
bool CanBreakBetween(char32_t a, char32_t b) {
  if (NoBreakBefore(b) || NoBreakAfter(a)) return false;
  return IsSpace(a) || IsCjkCharacter(a) || IsCjkCharacter(b);
}

// Splits items [begin, end) (no line break among them) into lines of at most `width`.
void BreakParagraph(const std::vector<Item>& items, size_t begin, size_t end, float width, bool wrap,
                    std::vector<Line>& lines) {
  size_t start = begin;
  while (true) {
    float used = 0;
    size_t breakAt = end, lastChance = start;
    for (size_t i = start; i < end; ++i) {
      if (i > start && !IsSpace(items[i].c) && CanBreakBetween(items[i - 1].c, items[i].c)) lastChance = i;
      // Spaces hang past the edge; a glyph that does not fit starts the next line.
      if (wrap && i > start && !IsSpace(items[i].c) && used + items[i].advance > width + 0.01f) {
        breakAt = lastChance > start ? lastChance : i;
        break;
      }
      used += items[i].advance;
    }
    Line line{start, breakAt};
    while (line.end > line.begin && IsSpace(items[line.end - 1].c)) --line.end;
    lines.push_back(line);
    if (breakAt == end) return;
    start = breakAt;
  }
}

}  // namespace

bool IsCjkCharacter(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

namespace {

// Items broken into placed lines: each line's left end and top.
struct Arrangement {
  std::vector<Item> items;
  std::vector<Line> lines;
  std::vector<Vector2> starts;
  size_t keptEnd = 0;  // the first item of the lines truncation left out
};

Arrangement Arrange(FontRasterizer& font, const std::vector<TextRun>& runs, float scale, int basePixels,
                    const Rect& box, const TextLayoutOptions& options) {
  Arrangement a;
  auto& items = a.items;
  auto& lines = a.lines;
  for (const TextRun& run : runs) {
    const int pixels = std::max(1, static_cast<int>(std::lround(run.size * scale)));
    for (char32_t c : run.text) {
      const float advance = c == U'\n' ? 0 : font.GetGlyph(c, pixels, run.bold).advance;
      items.push_back({c, pixels, run.bold, run.color, advance});
    }
  }
  for (size_t begin = 0;;) {
    size_t end = begin;
    while (end < items.size() && items[end].c != U'\n') ++end;
    BreakParagraph(items, begin, end, box.width, options.wrap, lines);
    if (end == items.size()) break;
    begin = end + 1;
  }
  // Each line as tall as its largest glyphs; truncation keeps the lines that fit.
  float total = 0;
  size_t kept = 0;
  for (Line& line : lines) {
    int pixels = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
      pixels = std::max(pixels, items[i].pixels);
      line.width += items[i].advance;
    }
    if (pixels == 0) pixels = basePixels;
    line.ascent = font.Ascender(pixels);
    line.height = font.LineHeight(pixels);
    if (options.truncate && kept > 0 && total + line.height > box.height + 0.5f) break;
    total += line.height;
    ++kept;
  }
  a.keptEnd = kept < lines.size() ? lines[kept].begin : items.size() + 1;
  lines.resize(kept);
  const int anchor = std::clamp(static_cast<int>(options.alignment), 0, 8);
  const int row = anchor / 3, column = anchor % 3;
  float top = box.y + box.height;
  if (row == 1) top -= (box.height - total) / 2;
  if (row == 2) top -= box.height - total;
  for (const Line& line : lines) {
    float x = box.x;
    if (column == 1) x += (box.width - line.width) / 2;
    if (column == 2) x += box.width - line.width;
    a.starts.push_back({x, top});
    top -= line.height;
  }
  return a;
}

}  // namespace

std::vector<PlacedGlyph> LayoutText(FontRasterizer& font, const std::vector<TextRun>& runs, float scale, int basePixels,
                                    const Rect& box, const TextLayoutOptions& options) {
  const Arrangement a = Arrange(font, runs, scale, basePixels, box, options);
  std::vector<PlacedGlyph> out;
  for (size_t l = 0; l < a.lines.size(); ++l) {
    const Line& line = a.lines[l];
    float x = a.starts[l].x;
    const float baseline = a.starts[l].y - line.ascent;
    for (size_t i = line.begin; i < line.end; ++i) {
      const Item& item = a.items[i];
      if (!IsSpace(item.c)) out.push_back({item.c, item.pixels, item.bold, item.color, x, baseline});
      x += item.advance;
    }
  }
  return out;
}

std::optional<TextCaret> LocateCaret(FontRasterizer& font, const std::vector<TextRun>& runs, float scale,
                                     int basePixels, const Rect& box, const TextLayoutOptions& options, size_t index) {
  const Arrangement a = Arrange(font, runs, scale, basePixels, box, options);
  index = std::min(index, a.items.size());
  if (index >= a.keptEnd) return std::nullopt;
  // The last line that starts at or before the index; a caret in spaces that hang past
  // a line's end stays at that end.
  for (size_t l = a.lines.size(); l-- > 0;) {
    const Line& line = a.lines[l];
    if (line.begin > index && l > 0) continue;
    float x = a.starts[l].x;
    for (size_t i = line.begin; i < std::min(index, line.end); ++i) x += a.items[i].advance;
    return TextCaret{x, a.starts[l].y, line.height};
  }
  return std::nullopt;
}

}  // namespace Engine
