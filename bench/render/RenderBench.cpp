// The software renderer at 1280x720 against the 33 ms frame:
// - loading screen: the launch screen's layers (a full-screen ETC1 background, three
//   translucent full-screen tints, a 420x160 image, a progress bar, four labels of
//   Chinese and Latin text);
// - 500-element UI: 50 panels (sliced textured sprites) of 9 items each (textured
//   images and labels);
// - capture: one frame rendered and written as a PNG, and the PNG write alone (its
//   deflate runs in strips on the worker pool; pin the process to one core with taskset
//   for the one-core figure), against libpng writing the same frame with the same
//   choices (8-bit RGB, the Up filter, zlib level 1), interleaved, 9 rounds each.
// Baseline: the same number of full-screen layers of one colour blended over the frame
// with the renderer's own SSE2 span blend (8-bit integer arithmetic), the least any
// renderer of those layers must do (no meshes, textures, clipping or text).
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/PixelBlend.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using namespace Engine;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1280, kH = 720;

PlayerConfig ScreenConfig() {
  PlayerConfig c;
  c.screenWidth = kW;
  c.screenHeight = kH;
  return c;
}

std::shared_ptr<GameObject> UIObject(Transform* parent, Vector2 at, Vector2 size, Vector2 anchor = {0, 0}) {
  auto o = GameObject::Create("UI");
  o->transform()->SetParent(parent);
  auto rt = o->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
  rt->anchoredPosition = at;
  rt->sizeDelta = size;
  return o;
}

std::shared_ptr<GameObject> MakeCanvas() {
  auto canvas = GameObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<CanvasScaler>()->referenceResolution = {kW, kH};
  return canvas;
}

template <typename Fn>
double MedianMs(int runs, Fn&& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = SteadyClock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The baseline: `layers` full-screen blends of one translucent colour, with the same
// vectorised span blend the renderer uses.
double BaselineMs(int layers) {
  std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH * 4, 0);
  return MedianMs(15, [&] {
    for (int l = 0; l < layers; ++l)
      PixelBlend::Fill(frame.data(), kW * kH, static_cast<uint8_t>(40 + l), static_cast<uint8_t>(40 + l),
                       static_cast<uint8_t>(40 + l), 90);
    asm volatile("" : : "r"(frame.data()) : "memory");
  });
}

// What a careful user of libpng writes for an opaque frame: RGB with the fourth byte of
// each pixel dropped by libpng, the Up filter, zlib level 1.
bool LibpngWrite(const char* path, const std::vector<uint8_t>& rgba) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < kH; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * kW * 4]);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

struct Spread {
  double median, min, max;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

template <typename Fn>
double Ms(Fn&& fn) {
  const auto t0 = SteadyClock::now();
  fn();
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

std::shared_ptr<Texture2D> Pattern(int w, int h) {
  auto t = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false, false);
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 % 251);
  t->LoadRawTextureData(bytes);
  return t;
}

}  // namespace

int main() {
  std::vector<uint8_t> frame;
  double loadingMs = 0, uiMs = 0;
  Spread captureSpread{}, pngSpread{}, libpngSpread{};
  {
    Player player(ScreenConfig());
    auto canvas = MakeCanvas();
    SoftwareRenderer renderer;
    auto background = UIObject(canvas->transform(), {0, 0}, {kW, kH})->AddComponent<RawImage>();
    auto etc = std::make_shared<Texture2D>(64, 32, TextureFormat::ETC1_RGB, false, false);
    etc->LoadRawTextureData(std::vector<uint8_t>(1024, 0x55));
    background->texture = etc;
    for (int i = 0; i < 3; ++i)
      UIObject(canvas->transform(), {0, 0}, {kW, kH})->AddComponent<Image>()->color = {0.1f * i, 0.12f, 0.2f, 0.35f};
    UIObject(canvas->transform(), {430, 500}, {420, 160})->AddComponent<Image>();
    auto bar = UIObject(canvas->transform(), {40, 40}, {1200, 18})->AddComponent<Slider>();
    auto fill = UIObject(bar->transform(), {0, 0}, {0, 0});
    auto fillRt = fill->GetComponent<RectTransform>();
    fillRt->anchorMax = {1, 1};
    fill->AddComponent<Image>()->color = {0.95f, 0.7f, 0.2f, 1};
    bar->fillRect = fillRt;
    bar->set_value(0.5f);
    const char* texts[] = {"\xe5\x8a\xa0\xe8\xbd\xbd\xe4\xb8\xad... 50%", "1.0.0", "1", "Downloading 12.5 MB"};
    for (int i = 0; i < 4; ++i) {
      auto label = UIObject(canvas->transform(), {40.0f + 300 * i, 70}, {300, 36})->AddComponent<Text>();
      label->text = texts[i];
      label->fontSize = 22;
    }
    renderer.Render(kW, kH, frame);  // decodes and caches the textures and glyphs
    loadingMs = MedianMs(15, [&] { renderer.Render(kW, kH, frame); });
    // Interleaved: render + our write, our write alone, libpng's write; a fresh file
    // each time, as a capture usually is.
    std::vector<double> capture, ours, theirs;
    const char* path = "/tmp/bench_render.png";
    bool written = true;
    for (int round = 0; round < 9 && written; ++round) {
      std::remove(path);
      capture.push_back(Ms([&] {
        renderer.Render(kW, kH, frame);
        written = ScreenCapture::WritePng(path, kW, kH, frame);
      }));
      std::remove(path);
      ours.push_back(Ms([&] { written = written && ScreenCapture::WritePng(path, kW, kH, frame); }));
      std::remove(path);
      theirs.push_back(Ms([&] { written = written && LibpngWrite(path, frame); }));
    }
    if (!written) {
      std::fprintf(stderr, "bench_render: a PNG write to %s failed (ours or the libpng baseline)\n", path);
      return 1;
    }
    captureSpread = SpreadOf(capture);
    pngSpread = SpreadOf(ours);
    libpngSpread = SpreadOf(theirs);
    std::remove("/tmp/bench_render.png");
  }
  {
    Player player(ScreenConfig());
    auto canvas = MakeCanvas();
    SoftwareRenderer renderer;
    auto panelSprite = std::make_shared<Sprite>("panel");
    panelSprite->texture = Pattern(32, 32);
    panelSprite->rect = {0, 0, 32, 32};
    panelSprite->border = {8, 8, 8, 8};
    auto iconSprite = std::make_shared<Sprite>("icon");
    iconSprite->texture = Pattern(64, 64);
    iconSprite->rect = {0, 0, 64, 64};
    int elements = 0;
    for (int p = 0; p < 50; ++p) {
      auto panel = UIObject(canvas->transform(),
                            {static_cast<float>((p % 10) * 128), static_cast<float>((p / 10) * 144)}, {124, 140});
      auto image = panel->AddComponent<Image>();
      image->sprite = panelSprite;
      image->type = Image::Type::Sliced;
      ++elements;
      for (int i = 0; i < 9; ++i) {
        auto item = UIObject(panel->transform(), {6.0f + (i % 3) * 38, 6.0f + (i / 3) * 44}, {36, 40});
        if (i % 3 == 2) {
          auto label = item->AddComponent<Text>();
          label->text = "\xe9\x87\x91 99";
          label->fontSize = 14;
        } else {
          auto icon = item->AddComponent<Image>();
          icon->sprite = iconSprite;
          icon->color = {1, 1, 1, 0.9f};
        }
        ++elements;
      }
    }
    renderer.Render(kW, kH, frame);
    uiMs = MedianMs(15, [&] { renderer.Render(kW, kH, frame); });
    if (elements != 500) std::fprintf(stderr, "bench_render: %d elements\n", elements);
  }
  // The loading screen blends 6 full-screen layers (clear, background, three tints and
  // the rest counted as one); the 500-element UI covers the screen about 1.2 times.
  const double base6 = BaselineMs(6), base2 = BaselineMs(2);
  std::printf(
      "summary: render loading screen 1280x720: %.2f ms per frame (%.1f%% of a 33 ms frame), baseline %.2f ms for 6 "
      "plain full-screen blends, ratio %.1f\n",
      loadingMs, loadingMs / 33.0 * 100, base6, loadingMs / base6);
  std::printf(
      "summary: render 500-element UI 1280x720: %.2f ms per frame (%.1f%% of a 33 ms frame), baseline %.2f ms for 2 "
      "plain full-screen blends, ratio %.1f\n",
      uiMs, uiMs / 33.0 * 100, base2, uiMs / base2);
  std::printf(
      "summary: capture 1280x720 to PNG: %.2f ms (min %.2f, max %.2f) render and write; "
      "the write %.2f ms (min %.2f, max %.2f) against libpng's %.2f ms (min %.2f, max %.2f), "
      "time ratio %.2f; medians of 9 interleaved rounds\n",
      captureSpread.median, captureSpread.min, captureSpread.max, pngSpread.median, pngSpread.min, pngSpread.max,
      libpngSpread.median, libpngSpread.min, libpngSpread.max, pngSpread.median / libpngSpread.median);
  return 0;
}
