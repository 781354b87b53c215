#include <gtest/gtest.h>

#include <string>

#include "engine/render/FontRasterizer.h"
#include "engine/render/TextLayout.h"

using namespace Engine;

namespace {

constexpr int kPixels = 20;

// The lines of a layout as text, each glyph on the line of its baseline.
struct Laid {
  std::vector<PlacedGlyph> glyphs;
  std::vector<std::u32string> Lines() const {
    std::vector<std::u32string> lines;
    float baseline = 0;
    for (const auto& g : glyphs) {
      if (lines.empty() || g.baseline != baseline) lines.emplace_back();
      baseline = g.baseline;
      lines.back() += g.codePoint;
    }
    return lines;
  }
};

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = FontRasterizer::Default();
    if (!font) GTEST_SKIP() << "no font installed (bash scripts/bootstrap.sh installs fonts-wqy-zenhei)";
  }
  Laid Layout(const std::string& utf8, Rect box, TextLayoutOptions options = {}) {
    return {LayoutText(*font, ParseRichText(utf8, {1, 1, 1, 1}, kPixels), 1, kPixels, box, options)};
  }
  float Width(const std::u32string& text, int pixels = kPixels) {
    float w = 0;
    for (char32_t c : text) w += font->GetGlyph(c, pixels, false).advance;
    return w;
  }
  FontRasterizer* font = nullptr;
};

}  // namespace

TEST_F(TextLayoutTest, AlignmentPlacesTheLineInTheBox) {
  const Rect box{10, 20, 200, 100};
  const float w = Width(U"Hi"), ascent = font->Ascender(kPixels), height = font->LineHeight(kPixels);
  const float lefts[3] = {10, 10 + (200 - w) / 2, 210 - w};
  const float tops[3] = {120, 120 - (100 - height) / 2, 20 + height};
  for (int a = 0; a < 9; ++a) {
    const auto laid = Layout("Hi", box, {static_cast<TextAnchor>(a)});
    ASSERT_EQ(laid.glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(laid.glyphs[0].x, lefts[a % 3]) << a;
    EXPECT_FLOAT_EQ(laid.glyphs[0].baseline, tops[a / 3] - ascent) << a;
  }
  // Each line of a centred block is centred by its own width.
  const auto two = Layout("Hi\nHello", box, {TextAnchor::UpperCenter});
  ASSERT_EQ(two.glyphs.size(), 7u);
  EXPECT_FLOAT_EQ(two.glyphs[2].x, 10 + (200 - Width(U"Hello")) / 2);
  EXPECT_FLOAT_EQ(two.glyphs[0].baseline - two.glyphs[2].baseline, height);
}

TEST_F(TextLayoutTest, WrapsAtSpacesThenInsideLongWords) {
  const float fit = Width(U"aaa bbb") + 1;
  EXPECT_EQ(Layout("aaa bbb ccc", {0, 0, fit, 200}).Lines(), (std::vector<std::u32string>{U"aaabbb", U"ccc"}));
  // A space past the edge hangs; the next word starts the line at the left.
  const auto hanging = Layout("aaa bbb ccc", {0, 0, Width(U"aaa bbb"), 200});
  EXPECT_EQ(hanging.Lines(), (std::vector<std::u32string>{U"aaabbb", U"ccc"}));
  EXPECT_FLOAT_EQ(hanging.glyphs[6].x, 0);
  // A word longer than the line breaks between its characters.
  EXPECT_EQ(Layout("abcdefgh", {0, 0, Width(U"abc") + 1, 200}).Lines(),
            (std::vector<std::u32string>{U"abc", U"def", U"gh"}));
  // Right-aligned wrapped lines end at the edge, their hanging spaces left out.
  const auto right = Layout("aaa bbb ccc", {0, 0, fit, 200}, {TextAnchor::UpperRight});
  EXPECT_FLOAT_EQ(right.glyphs[0].x, fit - Width(U"aaa bbb"));
  // Overflow keeps one line, centred across both edges.
  const auto over = Layout("aaa bbb ccc", {0, 0, 20, 200}, {TextAnchor::UpperCenter, false});
  EXPECT_EQ(over.Lines().size(), 1u);
  EXPECT_FLOAT_EQ(over.glyphs[0].x, (20 - Width(U"aaa bbb ccc")) / 2);
}

TEST_F(TextLayoutTest, ChineseBreaksBetweenAnyTwoCharactersButNotBeforeClosingMarks) {
  if (!font->HasGlyph(U'\u4f60')) GTEST_SKIP() << font->path() << " has no Chinese glyphs";
  const float ideograph = Width(U"\u4f60");
  const Rect twoWide{0, 0, ideograph * 2.5f, 200};
  EXPECT_EQ(Layout("\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c", twoWide).Lines(),  // 你好世界
            (std::vector<std::u32string>{U"\u4f60\u597d", U"\u4e16\u754c"}));
  // 你好，世界: the comma stays after 好, which goes down with it.
  EXPECT_EQ(Layout("\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c", twoWide).Lines(),
            (std::vector<std::u32string>{U"\u4f60", U"\u597d\uff0c", U"\u4e16\u754c"}));
  // Latin next to Chinese breaks between them without a space.
  EXPECT_EQ(Layout("OK\xe4\xbd\xa0\xe5\xa5\xbd", {0, 0, Width(U"OK") + ideograph * 0.5f, 200}).Lines(),
            (std::vector<std::u32string>{U"OK", U"\u4f60", U"\u597d"}));
  EXPECT_TRUE(IsCjkCharacter(U'\u3042'));  // kana
  EXPECT_FALSE(IsCjkCharacter(U'a'));
}

TEST_F(TextLayoutTest, TruncationDropsLinesBelowTheBox) {
  const float height = font->LineHeight(kPixels);
  EXPECT_EQ(Layout("a\nb\nc", {0, 0, 100, height * 2.2f}).Lines(), (std::vector<std::u32string>{U"a", U"b"}));
  EXPECT_EQ(Layout("a\nb\nc", {0, 0, 100, height * 2.2f}, {TextAnchor::UpperLeft, true, false}).Lines().size(), 3u);
  // The first line shows even in a box too low for it.
  EXPECT_EQ(Layout("a\nb", {0, 0, 100, 2}).Lines(), (std::vector<std::u32string>{U"a"}));
  // An empty line still takes a line's height.
  const auto gap = Layout("a\n\nb", {0, 0, 100, 200});
  ASSERT_EQ(gap.glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(gap.glyphs[0].baseline - gap.glyphs[1].baseline, 2 * height);
}

TEST_F(TextLayoutTest, LinesAreAsTallAsTheirLargestGlyphs) {
  const auto laid = Layout("a<size=40>B</size>\nc", {0, 0, 200, 200});
  ASSERT_EQ(laid.glyphs.size(), 3u);
  EXPECT_EQ(laid.glyphs[1].pixels, 40);
  EXPECT_FLOAT_EQ(laid.glyphs[0].baseline, 200 - font->Ascender(40));
  EXPECT_FLOAT_EQ(laid.glyphs[2].baseline, 200 - font->LineHeight(40) - font->Ascender(kPixels));
}

TEST_F(TextLayoutTest, CaretStandsBeforeItsCodePoint) {
  const float height = font->LineHeight(kPixels);
  const Rect box{0, 0, Width(U"aaa bbb") + 1, height * 2.5f};
  auto caret = [&](const char* text, size_t index, TextLayoutOptions options = {}) {
    return LocateCaret(*font, ParseRichText(text, {1, 1, 1, 1}, kPixels), 1, kPixels, box, options, index);
  };
  // On the second wrapped line, after "c"; at the end of the text; past it, clamped.
  const auto second = caret("aaa bbb ccc", 9);
  ASSERT_TRUE(second);
  EXPECT_FLOAT_EQ(second->x, Width(U"c"));
  EXPECT_FLOAT_EQ(second->top, box.height - height);
  EXPECT_FLOAT_EQ(second->height, height);
  EXPECT_FLOAT_EQ(caret("aaa bbb ccc", 99)->x, Width(U"ccc"));
  // In the space where the first line wrapped: at that line's end.
  EXPECT_FLOAT_EQ(caret("aaa bbb ccc", 7)->x, Width(U"aaa bbb"));
  // An empty text: where its line would start, by the alignment.
  EXPECT_FLOAT_EQ(caret("", 0, {TextAnchor::UpperRight})->x, box.width);
  // On a truncated line: nowhere.
  EXPECT_FALSE(caret("a\nb\nc", 4));
  EXPECT_TRUE(caret("a\nb\nc", 3));
}
