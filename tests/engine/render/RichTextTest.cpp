/*
 * Checks the two steps that prepare label text: decoding UTF-8 into code points, and splitting
 * tagged text into runs with their own colour, size and weight. Runs are flattened into one string
 * so that a table can state the whole expected result.
 */
#include <gtest/gtest.h>

#include "engine/render/RichText.h"

using namespace Engine;

namespace {

// Runs are joined by "|", each with its colour in 0 to 255, its size and a "b" when bold;
// characters beyond ASCII become "?".
std::string Describe(const std::vector<TextRun>& runs) {
  std::string out;
  for (const auto& r : runs) {
    if (!out.empty()) out += "|";
    for (char32_t c : r.text) out += c < 0x80 ? static_cast<char>(c) : '?';
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.0f,%.0f,%.0f,%.0f s%.0f%s)", r.color.r * 255, r.color.g * 255, r.color.b * 255,
                  r.color.a * 255, r.size, r.bold ? " b" : "");
    out += buf;
  }
  return out;
}

}  // namespace

TEST(RichText, SplitsTaggedRunsAndKeepsWhatIsNotATag) {
  const Color white{1, 1, 1, 1};
  struct Case {
    const char* text;
    const char* runs;
  };
  // The base size is 20, so 150% gives 30, and the hex alpha 80 reads as 128.
  const Case cases[] = {
      {"plain", "plain(255,255,255,255 s20)"},
      {"a<color=#FF000080>b</color>c", "a(255,255,255,255 s20)|b(255,0,0,128 s20)|c(255,255,255,255 s20)"},
      {"<b>x<size=150%>y</size></b>z", "x(255,255,255,255 s20 b)|y(255,255,255,255 s30 b)|z(255,255,255,255 s20)"},
      {"<color=red><size=8>k</size></color>", "k(255,0,0,255 s8)"},
      // Not tags: unknown, malformed values, unmatched closing tags, no closing bracket.
      {"<i>x", "<i>x(255,255,255,255 s20)"},
      {"<color=#12>x", "<color=#12>x(255,255,255,255 s20)"},
      {"<size=-3>x</b>", "<size=-3>x</b>(255,255,255,255 s20)"},
      {"1 < 2", "1 < 2(255,255,255,255 s20)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(ParseRichText(c.text, white, 20)), c.runs) << c.text;
}

TEST(RichText, DecodesUtf8AndReplacesBrokenBytes) {
  EXPECT_EQ(DecodeUtf8("\xe4\xbd\xa0\xe5\xa5\xbd"), U"\u4f60\u597d");
  EXPECT_EQ(DecodeUtf8("a\xf0\x9f\x98\x80"), U"a\U0001F600");
  // Truncated, overlong, surrogate, stray continuation.
  EXPECT_EQ(DecodeUtf8("\xe4\xbd"), U"\uFFFD\uFFFD");
  // Each byte of a broken sequence gets its own replacement character, two here and three for the
  // surrogate below, and decoding resumes at the next valid byte.
  EXPECT_EQ(DecodeUtf8("\xc0\xaf"), U"\uFFFD\uFFFD");
  EXPECT_EQ(DecodeUtf8("\xed\xa0\x80"), U"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(DecodeUtf8("\x80z"), U"\uFFFDz");
}
