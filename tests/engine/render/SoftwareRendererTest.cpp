#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/FontRasterizer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/Toggle.h"

using namespace Engine;

namespace {

struct Rgba {
  int r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << c.r << " " << c.g << " " << c.b << " " << c.a;
  }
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
  // Every pixel against the expected one, within `tolerance` per channel; pixels that
  // `ignore` names (on a slanted edge) may be either.
  void ExpectFrame(const std::function<Rgba(int, int)>& expected, int tolerance = 2,
                   const std::function<bool(int, int)>& ignore = nullptr) const {
    int wrong = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        if (ignore && ignore(x, y)) continue;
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

TEST(SoftwareRenderer, RadialFillsCoverTheirAngle) {
  constexpr Rgba kWhite{255, 255, 255, 255};
  using M = Image::FillMethod;
  struct Case {
    const char* what;
    M method;
    int origin;
    bool clockwise;
    float amount;
    std::function<bool(int, int)> lit;  // over the whole 64x32 frame
    std::function<bool(int, int)> edge = nullptr;
  };
  // The angle is taken in the rectangle's unit square: quarters are quarters of the frame.
  const Case cases[] = {
      {"360 top 25%", M::Radial360, 2, true, 0.25f, [](int x, int y) { return x >= 32 && y >= 16; }},
      {"360 top 50%", M::Radial360, 2, true, 0.5f, [](int x, int) { return x >= 32; }},
      {"360 top 75%", M::Radial360, 2, true, 0.75f, [](int x, int y) { return x >= 32 || y < 16; }},
      {"360 top 25% anticlockwise", M::Radial360, 2, false, 0.25f, [](int x, int y) { return x < 32 && y >= 16; }},
      {"360 bottom 25%", M::Radial360, 0, true, 0.25f, [](int x, int y) { return x < 32 && y < 16; }},
      {"360 full", M::Radial360, 1, true, 1, [](int, int) { return true; }},
      {"180 bottom 50%", M::Radial180, 0, true, 0.5f, [](int x, int) { return x < 32; }},
      {"180 left 50% anticlockwise", M::Radial180, 1, false, 0.5f, [](int, int y) { return y < 16; }},
      // The diagonal from the bottom-left corner: x / 64 = y / 32.
      {"90 bottom left 50%", M::Radial90, 0, true, 0.5f, [](int x, int y) { return (y + 0.5f) * 2 > x + 0.5f; },
       [](int x, int y) { return std::abs((y + 0.5f) * 2 - (x + 0.5f)) < 1.5f; }},
      {"90 top right 50% anticlockwise", M::Radial90, 2, false, 0.5f,
       [](int x, int y) { return (y + 0.5f) * 2 > x + 0.5f; },
       [](int x, int y) { return std::abs((y + 0.5f) * 2 - (x + 0.5f)) < 1.5f; }},
      {"nothing", M::Radial360, 0, true, 0, [](int, int) { return false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stage s;
    auto image = s.Place<Image>("Dial", {0, 0, 64, 32});
    image->type = Image::Type::Filled;
    image->fillMethod = c.method;
    image->fillOrigin = c.origin;
    image->fillClockwise = c.clockwise;
    image->set_fillAmount(c.amount);
    s.Render();
    s.ExpectFrame([&](int x, int y) { return c.lit(x, y) ? kWhite : kBlack; }, 2, c.edge);
  }
  // Texture coordinates follow the fan: each quadrant of a 2x2 texture stays in place.
  Stage s;
  auto image = s.Place<Image>("Dial", {0, 0, 64, 32});
  auto sprite = std::make_shared<Sprite>("quads");
  sprite->texture = MakeTexture(2, 2, TextureFormat::RGB24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
  sprite->rect = {0, 0, 2, 2};
  image->sprite = sprite;
  image->type = Image::Type::Filled;
  image->fillMethod = M::Radial360;
  image->set_fillAmount(0.99f);
  s.Render();
  s.ExpectFrame(
      [](int x, int y) {
        if (y < 16) return x < 32 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
        return x < 32 ? Rgba{0, 0, 255, 255} : Rgba{255, 255, 0, 255};
      },
      2, [](int x, int y) { return y < 16 && x >= 32 && x < 35; });  // the 1% left open below the centre
}

TEST(SoftwareRenderer, TextInkFollowsAlignmentAndWrapping) {
  if (!FontRasterizer::Default())
    GTEST_SKIP() << "no font installed (bash scripts/bootstrap.sh installs fonts-wqy-zenhei)";
  struct Case {
    TextAnchor alignment;
    std::function<void(const Ink&)> check;
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft,
       [](const Ink& ink) {
         EXPECT_LE(ink.x0, 3);
         EXPECT_GE(ink.y1, 26);
       }},
      {TextAnchor::MiddleCenter,
       [](const Ink& ink) {
         EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 31.5, 3);
         EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, 15.5, 4);
       }},
      {TextAnchor::LowerRight,
       [](const Ink& ink) {
         EXPECT_GE(ink.x1, 60);
         EXPECT_LE(ink.y0, 6);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    Stage s;
    auto label = s.Place<Text>("Label", {0, 0, 64, 32});
    label->text = "Hi";
    label->fontSize = 14;
    label->alignment = c.alignment;
    s.Render();
    const Ink ink = InkOf(s);
    ASSERT_GT(ink.count, 10);
    EXPECT_LT(ink.x1 - ink.x0, 20);
    c.check(ink);
  }
  if (!FontRasterizer::Default()->HasGlyph(U'\u4f60'))
    GTEST_SKIP() << FontRasterizer::Default()->path() << " has no Chinese glyphs";
  // 你好世界 at 12 pixels in 32: two characters a line, two lines, inside the width.
  for (auto overflow : {HorizontalWrapMode::Wrap, HorizontalWrapMode::Overflow}) {
    Stage s;
    auto label = s.Place<Text>("Label", {0, 0, 32, 32});
    label->text = "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c";
    label->fontSize = 12;
    label->horizontalOverflow = overflow;
    s.Render();
    const Ink ink = InkOf(s);
    if (overflow == HorizontalWrapMode::Wrap) {
      EXPECT_LT(ink.x1, 32);
      EXPECT_GT(ink.y1 - ink.y0, 16);
    } else {
      EXPECT_GT(ink.x1, 40);
      EXPECT_LT(ink.y1 - ink.y0, 14);
    }
  }
}

namespace {

// An orthographic main camera over the stage: one world unit per pixel, world (0, 0) at
// the frame's centre.
std::shared_ptr<GameObject> AddCamera() {
  auto o = GameObject::Create("Main Camera");
  auto camera = o->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = Stage::H / 2.0f;
  o->transform()->localPosition = {0, 0, -10};
  return o;
}

// A sprite renderer of a 2x2 texture (red, green bottom; blue, yellow top) drawn
// `size` units wide about its centre.
std::shared_ptr<SpriteRenderer> AddSprite(const char* name, Vector3 at, float size, int32_t order) {
  auto o = GameObject::Create(name);
  o->transform()->localPosition = at;
  auto sprite = std::make_shared<Sprite>(name);
  sprite->texture = MakeTexture(2, 2, TextureFormat::RGB24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
  sprite->rect = {0, 0, 2, 2};
  sprite->pixelsPerUnit = 2 / size;
  auto r = o->AddComponent<SpriteRenderer>();
  r->sprite = sprite;
  r->sortingOrder = order;
  return r;
}

Rgba Quadrant(int x, int y, Rect r) {
  const bool right = x >= r.x + r.width / 2, top = y >= r.y + r.height / 2;
  if (!top) return right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
  return right ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 255, 255};
}

}  // namespace

TEST(SoftwareRenderer, SpritesDrawThroughTheOrthographicCamera) {
  Stage s;
  auto camera = AddCamera();
  auto sprite = AddSprite("Hero", {-12, 0, 0}, 16, 0);
  s.Render();
  const Rect at{32 - 12 - 8, 16 - 8, 16, 16};
  s.ExpectFrame([&](int x, int y) { return Inside(x, y, at) ? Quadrant(x, y, at) : kBlack; });
  // Flipped and scaled by its object: twice as wide, mirrored about its origin.
  sprite->flipX = true;
  sprite->transform()->localScale = {2, 1, 1};
  s.Render();
  const Rect wide{32 - 12 - 16, 16 - 8, 32, 16};
  s.ExpectFrame([&](int x, int y) { return Inside(x, y, wide) ? Quadrant(wide.x * 2 + 31 - x, y, wide) : kBlack; });
  // A layer outside the camera's mask is not drawn; nor is anything without a camera.
  sprite->gameObject()->layer = 5;
  camera->GetComponent<Camera>()->cullingMask = ~(1 << 5);
  s.Render();
  s.ExpectFrame([](int, int) { return kBlack; });
  sprite->gameObject()->layer = 0;
  camera->SetActive(false);
  s.Render();
  s.ExpectFrame([](int, int) { return kBlack; });
}

TEST(SoftwareRenderer, SpritesSortByOrderThenDistanceUnderOverlayCanvases) {
  Stage s;
  auto camera = AddCamera();
  // Two overlapping sprites: the later order on top; at one order the nearer on top.
  auto back = AddSprite("Back", {-4, 0, 0}, 16, 1);
  auto front = AddSprite("Front", {4, 0, -5}, 16, 0);
  // At x 31 Back shows its bottom right (green), Front its bottom left (red).
  auto topOf = [&](int x) { return s.At(x, 10); };
  s.Render();
  EXPECT_EQ(topOf(31), (Rgba{0, 255, 0, 255})) << "Back (order 1) covers the nearer Front";
  back->sortingOrder = 0;
  s.Render();
  EXPECT_EQ(topOf(31), (Rgba{255, 0, 0, 255})) << "at one order, the nearer Front is on top";
  // An overlay canvas draws over every sprite; a camera canvas sorts with them.
  auto cover = s.Place<Image>("Cover", {0, 0, 64, 12});
  cover->color = {0, 0, 1, 1};
  s.Render();
  EXPECT_EQ(topOf(31), (Rgba{0, 0, 255, 255}));
  s.canvas->GetComponent<Canvas>()->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
  s.canvas->GetComponent<Canvas>()->sortingOrder = -1;
  s.Render();
  EXPECT_EQ(topOf(31), (Rgba{255, 0, 0, 255})) << "the canvas at order -1 is under the sprites";
  EXPECT_EQ(topOf(2), (Rgba{0, 0, 255, 255})) << "and shows beside them";
  s.canvas->GetComponent<Canvas>()->sortingOrder = 0;
  s.Render();
  EXPECT_EQ(topOf(31), (Rgba{0, 0, 255, 255})) << "at their order it draws after them";
  s.canvas->GetComponent<Canvas>()->sortingOrder = -1;
  // Without a camera a camera canvas draws as an overlay.
  camera->SetActive(false);
  s.Render();
  EXPECT_EQ(topOf(31), (Rgba{0, 0, 255, 255}));
}

TEST(SoftwareRenderer, ControlsDrawThroughTheirGraphics) {
  constexpr Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};
  {
    // A slider: the fill up to the value, the knob (4 wide, about its anchor) at it.
    Stage s;
    auto slider = s.Place<Slider>("Bar", {2, 10, 60, 8});
    auto fill = s.Place<Image>("Fill", {0, 0, 0, 0}, slider->gameObject());
    auto fillRt = fill->gameObject()->GetComponent<RectTransform>();
    fillRt->anchorMin = {0, 0}, fillRt->anchorMax = {1, 1};
    auto knob = s.Place<Image>("Knob", {-2, 0, 4, 8}, slider->gameObject());
    knob->color = {1, 0, 0, 1};
    slider->fillRect = fillRt;
    slider->handleRect = knob->gameObject()->GetComponent<RectTransform>();
    slider->set_value(0.25f);
    s.Render();
    s.ExpectFrame([&](int x, int y) {
      if (Inside(x, y, {2 + 15 - 2, 10, 4, 8})) return kRed;
      return Inside(x, y, {2, 10, 15, 8}) ? kWhite : kBlack;
    });
  }
  {
    // A toggle shows its check mark while on.
    Stage s;
    auto toggle = s.Place<Toggle>("Check", {0, 0, 16, 16});
    auto mark = s.Place<Image>("Mark", {4, 4, 8, 8}, toggle->gameObject());
    mark->color = {0, 1, 0, 1};
    toggle->graphic = std::static_pointer_cast<GameObject>(mark->gameObject()->shared_from_this());
    for (bool on : {true, false}) {
      toggle->set_isOn(on);
      s.Render();
      s.ExpectFrame([&](int x, int y) { return on && Inside(x, y, {4, 4, 8, 8}) ? kGreen : kBlack; });
    }
  }
  {
    // A scroll view: content twice the viewport's width, clipped to the viewport and
    // moved by the scroll position.
    Stage s;
    auto view = s.Place<ScrollRect>("View", {8, 4, 32, 16});
    auto viewport = s.Place<Image>("Viewport", {0, 0, 32, 16}, view->gameObject());
    viewport->gameObject()->AddComponent<RectMask2D>();
    viewport->color = {0, 0, 0, 1};
    auto content = s.Place<RawImage>("Content", {0, 0, 64, 16}, viewport->gameObject());
    content->texture = MakeTexture(2, 1, TextureFormat::RGB24, {255, 0, 0, 0, 255, 0});
    view->viewport = viewport->gameObject()->GetComponent<RectTransform>();
    view->content = content->gameObject()->GetComponent<RectTransform>();
    view->vertical = false;
    for (float position : {0.0f, 1.0f}) {
      view->set_horizontalNormalizedPosition(position);
      s.Render();
      s.ExpectFrame([&](int x, int y) {
        if (!Inside(x, y, {8, 4, 32, 16})) return kBlack;
        return position == 0 ? kRed : kGreen;  // the content's left half, then its right half
      });
    }
  }
}

TEST(SoftwareRenderer, FocusedInputFieldBlinksItsCaretAtTheCaretPosition) {
  if (!FontRasterizer::Default())
    GTEST_SKIP() << "no font installed (bash scripts/bootstrap.sh installs fonts-wqy-zenhei)";
  Stage s;
  auto field = s.Place<InputField>("Field", {0, 0, 64, 32});
  auto label = s.Place<Text>("Label", {4, 0, 56, 32}, field->gameObject());
  label->fontSize = 16;
  label->alignment = TextAnchor::MiddleLeft;
  label->color = {0, 0, 0, 1};  // black on black: only the caret shows
  field->textComponent = label;
  field->caretColor = {1, 1, 1, 1};
  field->caretWidth = 2;
  field->SetTextWithoutNotify("WW");
  const float ww = FontRasterizer::Default()->GetGlyph(U'W', 16, false).advance * 2;
  auto caretColumns = [&] {
    s.Render();
    const Ink ink = InkOf(s);
    return ink.count == 0 ? std::pair{-1, -1} : std::pair{ink.x0, ink.x1};
  };
  EXPECT_EQ(caretColumns(), (std::pair{-1, -1})) << "no caret before the field is focused";
  field->ActivateInputField();  // the caret goes to the end
  const int end = static_cast<int>(std::round(4 + ww));
  EXPECT_EQ(caretColumns(), (std::pair{end, end + 1}));
  // A full line's height about the middle.
  const Ink ink = InkOf(s);
  EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, 15.5, 2);
  EXPECT_GE(ink.y1 - ink.y0 + 1, 16);
  // Hidden in the second half of the blink, shown again by a move.
  s.player.Step(0.7f / field->caretBlinkRate);
  EXPECT_EQ(caretColumns(), (std::pair{-1, -1}));
  field->OnKeyInput("Home");
  EXPECT_EQ(caretColumns(), (std::pair{4, 5}));
  s.player.Step(1.1f / field->caretBlinkRate);
  EXPECT_EQ(caretColumns(), (std::pair{4, 5})) << "a period later it shows again";
  field->DeactivateInputField();
  EXPECT_EQ(caretColumns(), (std::pair{-1, -1}));
}

namespace {

// Places one green label in the immediate-mode pass; `fail` makes its hook throw.
struct Labeller : Component {
  Rect at;
  bool fail = false;
  void OnGUI() override {
    if (fail) throw std::runtime_error("broken");
    GUI::Label(at, "HH", {12, {0, 1, 0, 1}});
  }
};

}  // namespace

TEST(SoftwareRenderer, ImmediateLabelsDrawOverTheCanvasesPlacedFromTheTopLeft) {
  if (!FontRasterizer::Default())
    GTEST_SKIP() << "no font installed (bash scripts/bootstrap.sh installs fonts-wqy-zenhei)";
  Stage s;
  s.Place<Image>("Backdrop", {0, 0, 64, 32})->color = {0, 0, 1, 1};
  GameObject::Create("Broken")->AddComponent<Labeller>()->fail = true;
  GameObject::Create("Stats")->AddComponent<Labeller>()->at = {40, 2, 24, 14};
  QuonTest::LogCapture log;
  s.player.Step(0.1f);  // started
  GUI::Label({0, 0, 64, 32}, "outside a pass", {});
  EXPECT_EQ(GUI::Collect().size(), 1u);
  s.Render();
  EXPECT_TRUE(log.Contains(LogType::Exception, "OnGUI: broken"));
  int green = 0, x0 = Stage::W, y0 = Stage::H, y1 = -1;
  for (int y = 0; y < Stage::H; ++y) {
    for (int x = 0; x < Stage::W; ++x) {
      const Rgba p = s.At(x, y);
      if (p.g < 150 || p.r > 60 || p.b > 100) continue;
      ++green, x0 = std::min(x0, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  EXPECT_GT(green, 5);
  EXPECT_GE(x0, 40);
  EXPECT_GE(y0, Stage::H - 16);  // within 2..16 pixels from the top
  EXPECT_LE(y1, Stage::H - 2);
}
