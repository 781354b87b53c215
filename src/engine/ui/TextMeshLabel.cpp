/*
 * Measures UTF-8 text on a fixed grid and builds the label's quads on the same grid, where a code
 * point advances half the font size and a line takes 1.2 times it. The setters mark the vertices
 * dirty, and OnPopulateMesh lays the stored text out inside the RectTransform's rectangle.
 */
#include "TextMeshLabel.h"

#include <algorithm>

#include "RectTransform.h"
#include "engine/core/GameObject.h"

namespace Engine {

size_t Utf8Length(const std::string& text) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
  // points.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

Vector2 MonospaceTextSize(const std::string& text, float fontSize) {
  if (text.empty()) return {};
  size_t longest = 0, lines = 0, start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    longest = std::max(longest, Utf8Length(text.substr(start, nl == std::string::npos ? nl : nl - start)));
    ++lines;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // For "ab\nabc" at size 20, the longest line is 3 and there are 2 lines, giving 30 by 48.
  return {static_cast<float>(longest) * fontSize * 0.5f, static_cast<float>(lines) * fontSize * 1.2f};
}

void TextMeshLabel::set_text(std::string value) {
  if (value == text_) return;
  text_ = std::move(value);
  SetVerticesDirty();
}

void TextMeshLabel::set_alpha(float value) {
  color.a = std::clamp(value, 0.0f, 1.0f);
  SetVerticesDirty();
}

Vector2 TextMeshLabel::preferredSize() const { return MonospaceTextSize(text_, fontSize); }

void TextMeshLabel::OnPopulateMesh(VertexHelper& vh) {
  auto rt = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  const Rect r = rt ? rt->rect() : Rect{};
  const float advance = fontSize * 0.5f, line = fontSize * 1.2f;
  // The first line hangs from the r.y + r.height edge; each newline lowers y.
  float x = r.x, y = r.y + r.height - line;
  for (size_t i = 0; i < text_.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text_[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (c == '\n') {
      x = r.x;
      y -= line;
      continue;
    }
    if (c != ' ') vh.AddQuad({x, y, advance, line}, color);
    x += advance;
  }
}

}  // namespace Engine
