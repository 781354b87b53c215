#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/FontRasterizer.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"

using namespace Engine;

namespace {

struct Rgba {
  int r, g, b, a;
};

PlayerConfig Sized(int w, int h) {
  PlayerConfig c;
  c.screenWidth = w;
  c.screenHeight = h;
  return c;
}

// A canvas over a small screen; Place puts objects by their bottom-left corner in
// canvas units.
struct Stage {
  static constexpr int W = 64, H = 32;
  Player player{Sized(W, H)};
  std::shared_ptr<GameObject> canvas = GameObject::Create("Canvas");
  SoftwareRenderer renderer;
  std::vector<uint8_t> frame;
  Stage() {
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
  }
  template <typename G>
  std::shared_ptr<G> Place(const char* name, Rect r, GameObject* parent = nullptr) {
    auto o = GameObject::Create(name);
    o->transform()->SetParent((parent ? parent : canvas.get())->transform());
    auto rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->anchoredPosition = {r.x, r.y};
    rt->sizeDelta = {r.width, r.height};
    return o->template AddComponent<G>();
  }
  void Render() { renderer.Render(W, H, frame); }
  // x from the left, y from the bottom.
  Rgba At(int x, int y) const {
    const uint8_t* p = &frame[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Every pixel against the expected one, within `tolerance` per channel.
  void ExpectFrame(const std::function<Rgba(int, int)>& expected, int tolerance = 2) const {
    int wrong = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const Rgba got = At(x, y), want = expected(x, y);
        const bool ok = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
        if (!ok && wrong++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": got " << got.r << " " << got.g << " " << got.b << " "
                        << got.a << ", want " << want.r << " " << want.g << " " << want.b << " " << want.a;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

constexpr Rgba kBlack{0, 0, 0, 255};

bool Inside(int x, int y, Rect r) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

std::shared_ptr<Texture2D> MakeTexture(int w, int h, TextureFormat format, std::vector<uint8_t> bytes) {
  auto t = std::make_shared<Texture2D>(w, h, format, false, false);
  EXPECT_TRUE(t->LoadRawTextureData(bytes));
  return t;
}

}  // namespace

TEST(SoftwareRenderer, TranslucentImageBlendsOverColourOnce) {
  Stage s;
  s.Place<Image>("Red", {0, 0, 64, 32})->color = {1, 0, 0, 1};
  const Rect blueRect{8, 4, 30, 20};
  s.Place<Image>("Blue", blueRect)->color = {0, 0, 1, 0.5f};
  s.Render();
  // Half blue over red everywhere under the quad, its diagonal included.
  s.ExpectFrame([&](int x, int y) { return Inside(x, y, blueRect) ? Rgba{128, 0, 128, 255} : Rgba{255, 0, 0, 255}; });
}

namespace {

// A rectangle as two triangles in another order than the image quads: drawn through
// the general triangle path.
class TwoTriangles : public Graphic {
 protected:
  void OnPopulateMesh(VertexHelper& vh) override {
    const Rect r = gameObject()->GetComponent<RectTransform>()->rect();
    vh.AddVert({{r.x, r.y}, color, {0, 0}});
    vh.AddVert({{r.x + r.width, r.y}, color, {1, 0}});
    vh.AddVert({{r.x + r.width, r.y + r.height}, color, {1, 1}});
    vh.AddVert({{r.x, r.y + r.height}, color, {0, 1}});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(0, 2, 3);
  }
};

}  // namespace

TEST(SoftwareRenderer, TrianglesSharingAnEdgeBlendItOnce) {
  Stage s;
  s.Place<Image>("Red", {0, 0, 64, 32})->color = {1, 0, 0, 1};
  const Rect square{10, 2, 28, 28};  // its diagonal passes through pixel centres
  s.Place<TwoTriangles>("Blue", square)->color = {0, 0, 1, 0.5f};
  s.Render();
  s.ExpectFrame([&](int x, int y) { return Inside(x, y, square) ? Rgba{128, 0, 128, 255} : Rgba{255, 0, 0, 255}; });
}

namespace {

// A rectangle as a fan of triangles around an inner point, with steep, flat and
// sliver-thin ones among them: drawn through the triangle path row span by row span.
class Fan : public Graphic {
 protected:
  void OnPopulateMesh(VertexHelper& vh) override {
    const Rect r = gameObject()->GetComponent<RectTransform>()->rect();
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    const Vector2 rim[] = {{x0, y0}, {x0 + 0.05f, y0}, {x0 + 17.3f, y0}, {x1, y0}, {x1, y0 + 0.02f}, {x1, y1 - 3.1f},
                           {x1, y1}, {x1 - 0.01f, y1}, {x0 + 29.9f, y1}, {x0, y1}, {x0, y0 + 11.7f}};
    vh.AddVert({{r.x + r.width * 0.37f, r.y + r.height * 0.61f}, color, {0, 0}});
    for (const Vector2& p : rim) vh.AddVert({p, color, {0, 0}});
    const int n = static_cast<int>(std::size(rim));
    for (int i = 0; i < n; ++i) vh.AddTriangle(0, 1 + i, 1 + (i + 1) % n);
  }
};

}  // namespace

TEST(SoftwareRenderer, TriangleFanCoversItsRectangleOnceAlsoWhereTheFrameCutsIt) {
  for (const Rect fan : {Rect{5.3f, 3.7f, 50.6f, 24.2f}, Rect{-7.6f, 2.2f, 40.1f, 36.9f}}) {
    SCOPED_TRACE(fan.x);
    Stage s;
    s.Place<Image>("Red", {0, 0, 64, 32})->color = {1, 0, 0, 1};
    s.Place<Fan>("Blue", fan)->color = {0, 0, 1, 0.5f};
    s.Render();
    s.ExpectFrame(
        [&](int x, int y) {
          const float cx = x + 0.5f, cy = y + 0.5f;
          const bool in = cx > fan.x && cx < fan.x + fan.width && cy > fan.y && cy < fan.y + fan.height;
          return in ? Rgba{128, 0, 128, 255} : Rgba{255, 0, 0, 255};
        },
        1);  // interpolated alpha may round either way; a gap or a second blend is far off
  }
}

TEST(SoftwareRenderer, SlicedImageKeepsCornersAndStretchesTheMiddle) {
  Stage s;
  // 6x6 texels in a 3x3 grid of 2x2 blocks, each block its own colour.
  auto blockColour = [](int bx, int by) {
    return Rgba{40 + bx * 100, 40 + by * 100, bx == 1 && by == 1 ? 255 : 0, 255};
  };
  std::vector<uint8_t> bytes;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const Rgba c = blockColour(x / 2, y / 2);
      bytes.insert(bytes.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
    }
  }
  auto sprite = std::make_shared<Sprite>("panel");
  sprite->texture = MakeTexture(6, 6, TextureFormat::RGBA32, bytes);
  sprite->rect = {0, 0, 6, 6};
  sprite->border = {2, 2, 2, 2};
  const Rect r{4, 3, 40, 20};
  auto image = s.Place<Image>("Panel", r);
  image->sprite = sprite;
  image->type = Image::Type::Sliced;
  s.Render();
  auto band = [](int p, float lo, float size) { return p < lo + 2 ? 0 : p >= lo + size - 2 ? 2 : 1; };
  s.ExpectFrame([&](int x, int y) {
    if (!Inside(x, y, r)) return kBlack;
    return blockColour(band(x, r.x, r.width), band(y, r.y, r.height));
  });
}

TEST(SoftwareRenderer, FilledImageShowsItsFraction) {
  struct Case {
    Image::FillMethod method;
    int origin;
    std::function<bool(int, int)> lit;  // inside the 40x20 image at the origin
  };
  const Case cases[] = {
      {Image::FillMethod::Horizontal, 0, [](int x, int) { return x < 14; }},
      {Image::FillMethod::Horizontal, 1, [](int x, int) { return x >= 26; }},
      {Image::FillMethod::Vertical, 0, [](int, int y) { return y < 7; }},
      {Image::FillMethod::Vertical, 1, [](int, int y) { return y >= 13; }},
  };
  for (const auto& c : cases) {
    Stage s;
    auto bar = s.Place<Image>("Bar", {0, 0, 40, 20});
    bar->type = Image::Type::Filled;
    bar->fillMethod = c.method;
    bar->fillOrigin = c.origin;
    bar->set_fillAmount(0.35f);
    s.Render();
    s.ExpectFrame([&](int x, int y) {
      return Inside(x, y, {0, 0, 40, 20}) && c.lit(x, y) ? Rgba{255, 255, 255, 255} : kBlack;
    });
    // The mesh follows a new amount without being told.
    bar->set_fillAmount(1);
    s.Render();
    EXPECT_EQ(s.At(39, 19).r, 255);
  }
}

TEST(SoftwareRenderer, MasksClipTheirChildrenPerPixel) {
  for (bool rectMask : {false, true}) {
    Stage s;
    const Rect window{10, 6, 20, 12};
    auto holder = s.Place<Image>("Window", window);
    holder->color = {0, 0, 1, 1};
    if (rectMask) {
      holder->gameObject()->AddComponent<RectMask2D>();
    } else {
      holder->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
    }
    // A textured child larger than the window: clipping keeps its texture in place.
    std::vector<uint8_t> bytes;
    for (int x = 0; x < 2; ++x) bytes.insert(bytes.end(), {uint8_t(x ? 0 : 255), uint8_t(x ? 255 : 0), 0});
    auto content = s.Place<RawImage>("Content", {-10, -10, 60, 40}, holder->gameObject());
    content->texture = MakeTexture(2, 1, TextureFormat::RGB24, bytes);
    s.Render();
    s.ExpectFrame([&](int x, int y) {
      if (!Inside(x, y, window)) return kBlack;
      // The content spans screen x 0..60; its left half is red.
      if (x < 30) return Rgba{255, 0, 0, 255};
      return Rgba{0, 255, 0, 255};
    });
  }
}

TEST(SoftwareRenderer, CanvasScaleFactorScalesTheLayout) {
  Stage s;
  s.canvas->AddComponent<CanvasScaler>()->referenceResolution = {32, 16};  // 2 pixels per unit
  auto image = s.Place<Image>("Box", {1, 2, 10, 5});
  image->color = {0, 1, 0, 1};
  s.Render();
  s.ExpectFrame([&](int x, int y) { return Inside(x, y, {2, 4, 20, 10}) ? Rgba{0, 255, 0, 255} : kBlack; });
}

TEST(SoftwareRenderer, AlphaTextureTintsAndUvRectPicksPart) {
  Stage s;
  // Alpha8: coverage 0 on the left texel, full on the right; tinted yellow.
  auto raw = s.Place<RawImage>("Glyph", {0, 0, 32, 32});
  raw->texture = MakeTexture(2, 1, TextureFormat::Alpha8, {0, 255});
  raw->color = {1, 1, 0, 1};
  // The right texel only, over the right half of the frame.
  auto right = s.Place<RawImage>("Right", {32, 0, 32, 32});
  right->texture = raw->texture;
  right->uvRect = {0.5f, 0, 0.5f, 1};
  s.Render();
  s.ExpectFrame([&](int x, int) {
    return x < 16 ? kBlack : x < 32 ? Rgba{255, 255, 0, 255} : Rgba{255, 255, 255, 255};
  });
}

TEST(SoftwareRenderer, UndecodableTextureIsMarkedAndLoggedOnce) {
  Stage s;
  int warnings = 0;
  const int id = Log::Subscribe([&](const LogMessage& m) {
    if (m.text.find("cannot draw texture 'astc'") != std::string::npos) ++warnings;
  });
  auto texture = MakeTexture(4, 4, TextureFormat::ASTC_6x6_RGB, std::vector<uint8_t>(16, 0));
  texture->set_name("astc");
  auto raw = s.Place<RawImage>("Compressed", {0, 0, 32, 32});
  raw->texture = texture;
  s.Render();
  s.Render();
  Log::Unsubscribe(id);
  EXPECT_EQ(warnings, 1);
  // Magenta and black checks of 8 pixels inside, the clear colour outside.
  s.ExpectFrame([&](int x, int y) {
    if (x >= 32) return kBlack;
    return ((x / 8) + (y / 8)) % 2 ? kBlack : Rgba{255, 0, 255, 255};
  });
}

namespace {

// Pixels brighter than the clear colour, and their bounding box.
struct Ink {
  int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int red = 0, white = 0;
};

Ink InkOf(const Stage& s) {
  Ink ink;
  for (int y = 0; y < Stage::H; ++y) {
    for (int x = 0; x < Stage::W; ++x) {
      const Rgba p = s.At(x, y);
      if (p.r + p.g + p.b < 90) continue;
      ++ink.count;
      ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
      ink.x1 = std::max(ink.x1, x), ink.y1 = std::max(ink.y1, y);
      if (p.r > 150 && p.g < 60 && p.b < 60) ++ink.red;
      if (p.r > 150 && p.g > 150 && p.b > 150) ++ink.white;
    }
  }
  return ink;
}

}  // namespace

TEST(SoftwareRenderer, TextDrawsChineseAndLatinGlyphsInsideItsRectangle) {
  if (!FontRasterizer::Default())
    GTEST_SKIP() << "no font installed (bash scripts/bootstrap.sh installs fonts-wqy-zenhei)";
  if (!FontRasterizer::Default()->HasGlyph(U'\u4f60'))
    GTEST_SKIP() << FontRasterizer::Default()->path() << " has no Chinese glyphs";
  for (const char* text : {"\xe4\xbd\xa0\xe5\xa5\xbd", "Hi!"}) {
    Stage s;
    const Rect box{4, 4, 56, 24};
    auto label = s.Place<Text>("Label", box);
    label->text = text;
    label->fontSize = 20;
    s.Render();
    const Ink ink = InkOf(s);
    // Real glyph shapes: a good share of the line is ink, all of it inside the label.
    EXPECT_GT(ink.count, 40) << text;
    EXPECT_LT(ink.count, 56 * 24 / 2) << text;
    EXPECT_GE(ink.x0, 4) << text;
    EXPECT_LT(ink.x1, 60) << text;
    EXPECT_GE(ink.y0, 4) << text;
    EXPECT_LT(ink.y1, 28) << text;
    EXPECT_GT(ink.y1, 16) << text;  // from the top of the rectangle
  }
}

TEST(SoftwareRenderer, TextColourTagsFadeAndClipping) {
  if (!FontRasterizer::Default())
    GTEST_SKIP() << "no font installed (bash scripts/bootstrap.sh installs fonts-wqy-zenhei)";
  {
    Stage s;
    auto label = s.Place<TextMeshLabel>("Label", {0, 0, 64, 32});
    label->set_text("<color=#FF0000>HH</color><b>HH</b>");
    label->fontSize = 24;
    s.Render();
    const Ink ink = InkOf(s);
    EXPECT_GT(ink.red, 20);
    EXPECT_GT(ink.white, 20);
    // Fading the label out leaves nothing.
    label->set_alpha(0);
    s.Render();
    EXPECT_EQ(InkOf(s).count, 0);
  }
  {
    Stage s;
    auto window = s.Place<Image>("Window", {0, 0, 20, 32});
    window->color = {0, 0, 0, 1};
    window->gameObject()->AddComponent<RectMask2D>();
    auto label = s.Place<Text>("Label", {0, 0, 64, 32}, window->gameObject());
    label->text = "HHHHHHHH";
    label->fontSize = 24;
    s.Render();
    const Ink ink = InkOf(s);
    EXPECT_GT(ink.count, 20);
    EXPECT_LT(ink.x1, 20);
  }
}

TEST(SoftwareRenderer, ProgressBarFillFollowsTheSliderValue) {
  Stage s;
  auto slider = s.Place<Slider>("Bar", {2, 10, 60, 8});
  auto fill = s.Place<Image>("Fill", {0, 0, 0, 0}, slider->gameObject());
  auto rt = fill->gameObject()->GetComponent<RectTransform>();
  rt->anchorMin = {0, 0}, rt->anchorMax = {1, 1};
  slider->fillRect = rt;
  slider->UpdateVisuals();
  for (float value : {0.0f, 0.5f, 1.0f}) {
    slider->set_value(value);
    s.Render();
    const int lit = static_cast<int>(60 * value);
    s.ExpectFrame([&](int x, int y) {
      return Inside(x, y, {2, 10, float(lit), 8}) ? Rgba{255, 255, 255, 255} : kBlack;
    });
  }
}

TEST(SoftwareRenderer, DecodesEtc1Blocks) {
  // Block 1, individual colours: left half base 0x8 (136) with table 0, right half
  // base 0x4 (68) with table 7; pixel (1,2) steps by -8, pixel (3,0) by -47.
  // Block 2, differential: base 16 (132) and 16-1 (123), table 2 and 5, horizontal
  // halves (flip); pixel (0,3) steps +80 in the lower half.
  const int i12 = 1 * 4 + 2, i30 = 3 * 4 + 0, i03 = 0 * 4 + 3;
  auto block = [](uint32_t high, uint32_t low) {
    std::vector<uint8_t> b;
    for (int k = 3; k >= 0; --k) b.push_back(uint8_t(high >> (k * 8)));
    for (int k = 3; k >= 0; --k) b.push_back(uint8_t(low >> (k * 8)));
    return b;
  };
  const uint32_t individual = 0x84u << 24 | 0x84u << 16 | 0x84u << 8 | 0u << 5 | 7u << 2;
  const uint32_t steps1 = (1u << (i12 + 16)) | (1u << i12) | (1u << (i30 + 16));
  const uint32_t differential =
      (16u << 3 | 7u) << 24 | (16u << 3 | 7u) << 16 | (16u << 3 | 7u) << 8 | 2u << 5 | 5u << 2 | 1u << 1 | 1u;
  const uint32_t steps2 = 1u << i03;
  std::vector<uint8_t> bytes = block(individual, steps1);
  const auto second = block(differential, steps2);
  bytes.insert(bytes.end(), second.begin(), second.end());
  Texture2D texture(8, 4, TextureFormat::ETC1_RGB, false, false);
  ASSERT_TRUE(texture.LoadRawTextureData(bytes));
  auto texels = SoftwareRenderer::Decode(texture);
  ASSERT_TRUE(texels);
  auto at = [&](int x, int y) { return int(texels->rgba[(size_t(y) * 8 + x) * 4]); };
  EXPECT_EQ(at(0, 0), 136 + 2);
  EXPECT_EQ(at(1, 2), 136 - 8);
  EXPECT_EQ(at(2, 1), 68 + 47);
  EXPECT_EQ(at(3, 0), 68 - 47);
  EXPECT_EQ(at(4, 0), 132 + 9);   // upper half, table 2
  EXPECT_EQ(at(4, 3), 123 + 80);  // lower half, table 5, second step
  EXPECT_EQ(at(7, 3), 123 + 24);
  EXPECT_EQ(texels->rgba[3], 255);
}
