/*
 * Turns UTF-8 text with bold, colour and size tags into runs of code points that share one style.
 * ParseRichText decodes the whole string first, then walks it with stacks of colours and sizes and
 * a count of open bold tags. A tag that is unknown, malformed or closes nothing stays in the
 * output as text.
 */
#include "RichText.h"

#include <charconv>
#include <cstdint>

namespace Engine {

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes by the lead byte, -1 for a byte that cannot lead. C3 A9 has
    // one: 0x03 << 6 | 0x29 = 0xE9.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are broken too.
    static const char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so a valid character right after a broken one is still read; C0
      // 80 gives two replacements.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

namespace {

bool ParseHexColour(std::string_view v, Color& out) {
  if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return false;
  float channels[4] = {0, 0, 0, 1};
  // Three or four pairs by length: "#FF8000" gives 1, 0.502, 0 and keeps the alpha of 1.
  for (size_t i = 0; i * 2 + 1 < v.size(); ++i) {
    unsigned value = 0;
    const char* begin = v.data() + 1 + i * 2;
    const auto [end, ec] = std::from_chars(begin, begin + 2, value, 16);
    if (ec != std::errc{} || end != begin + 2) return false;
    channels[i] = static_cast<float>(value) / 255.0f;
  }
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

bool ParseColour(std::string_view v, Color& out) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  struct Named {
    const char* name;
    Color color;
  };
  static const Named kNames[] = {{"white", {1, 1, 1, 1}}, {"black", {0, 0, 0, 1}}, {"red", {1, 0, 0, 1}},
                                 {"green", {0, 1, 0, 1}}, {"blue", {0, 0, 1, 1}},  {"yellow", {1, 0.92f, 0.016f, 1}}};
  for (const auto& n : kNames) {
    if (v == n.name) {
      out = n.color;
      return true;
    }
  }
  return ParseHexColour(v, out);
}

bool ParseSize(std::string_view v, float base, float& out) {
  const bool percent = !v.empty() && v.back() == '%';
  if (percent) v.remove_suffix(1);
  float value = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // !(value > 0) also turns away NaN, which from_chars accepts. The limit applies to the number
  // before any percentage is taken; 50% of a base of 24 gives 12.
  if (ec != std::errc{} || end != v.data() + v.size() || !(value > 0) || value > 10000) return false;
  out = percent ? base * value / 100.0f : value;
  return true;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view utf8, const Color& color, float size) {
  const std::u32string text = DecodeUtf8(utf8);
  // The bottom entry of each stack is the caller's style and is never popped, so back() is valid.
  std::vector<Color> colours{color};
  std::vector<float> sizes{size};
  int bold = 0;
  std::vector<TextRun> runs;
  auto append = [&](char32_t c) {
    // A run starts only when a character arrives in a new style, so "a<b></b>c" stays one run and
    // no run is empty.
    if (runs.empty() || !(runs.back().color == colours.back()) || runs.back().size != sizes.back() ||
        runs.back().bold != (bold > 0)) {
      runs.push_back({{}, colours.back(), sizes.back(), bold > 0});
    }
    runs.back().text.push_back(c);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'<') {
      const size_t close = text.find(U'>', i);
      if (close != std::u32string::npos) {
        std::string tag;
        bool ascii = true;
        for (size_t k = i + 1; k < close; ++k) {
          // The mask below would turn U+00E2 into 'b', so the flag keeps such a tag from matching.
          if (text[k] >= 0x80) ascii = false;
          tag.push_back(static_cast<char>(text[k] & 0x7F));
        }
        const std::string_view t(tag);
        bool known = ascii;
        if (!ascii) {
          // Tags are plain ASCII; anything else is text.
        } else if (t == "b") {
          ++bold;
        } else if (t == "/b" && bold > 0) {
          --bold;
        } else if (t.rfind("color=", 0) == 0) {
          Color c;
          known = ParseColour(t.substr(6), c);
          if (known) colours.push_back(c);
        } else if (t == "/color" && colours.size() > 1) {
          colours.pop_back();
        } else if (t.rfind("size=", 0) == 0) {
          float s = 0;
          // Percentages refer to the caller's size, not the enclosing tag's, so nested ones do not
          // multiply.
          known = ParseSize(t.substr(5), size, s);
          if (known) sizes.push_back(s);
        } else if (t == "/size" && sizes.size() > 1) {
          sizes.pop_back();
        } else {
          known = false;
        }
        if (known) {
          i = close;
          continue;
        }
      }
    }
    // Of an unrecognised tag only the '<' is emitted here and the scan goes on inside it: "<<b>"
    // gives a '<' and then bold.
    append(text[i]);
  }
  return runs;
}

}  // namespace Engine
