// The software renderer's readers of bytes from bundles: texture decoding (a format,
// a size and the image bytes), and the label tags of game texts and their layout in a
// box of any width.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/assets/Texture2D.h"
#include "engine/render/FontRasterizer.h"
#include "engine/render/RichText.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // One past the last format too: an unknown value must decode to nothing.
  const auto format = static_cast<Engine::TextureFormat>(1 + data[0] % 14);
  const int32_t width = 1 + data[1] % 64, height = 1 + data[2] % 64;
  const auto decoded = Engine::DecodeTexture(std::span<const uint8_t>(data + 3, size - 3), width, height, format);
  if (decoded && decoded->rgba.size() != static_cast<size_t>(width) * height * 4) __builtin_trap();
  const auto runs = Engine::ParseRichText(std::string_view(reinterpret_cast<const char*>(data), size), {}, 20);
  if (Engine::FontRasterizer* font = Engine::FontRasterizer::Default()) {
    const Engine::Rect box{0, 0, static_cast<float>(data[1]), static_cast<float>(data[2])};
    const Engine::TextLayoutOptions options{static_cast<Engine::TextAnchor>(data[0] % 9), (data[0] & 16) != 0,
                                            (data[0] & 32) != 0};
    (void)Engine::LayoutText(*font, runs, 1, 20, box, options);
    (void)Engine::LocateCaret(*font, runs, 1, 20, box, options, data[1]);
  }
  return 0;
}
