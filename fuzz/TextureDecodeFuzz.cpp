// The software renderer's readers of bytes from bundles: texture decoding (a format,
// a size and the image bytes) and the label tags of game texts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/assets/Texture2D.h"
#include "engine/render/RichText.h"
#include "engine/render/TextureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // One past the last format too: an unknown value must decode to nothing.
  const auto format = static_cast<Engine::TextureFormat>(1 + data[0] % 14);
  const int32_t width = 1 + data[1] % 64, height = 1 + data[2] % 64;
  const auto decoded = Engine::DecodeTexture(std::span<const uint8_t>(data + 3, size - 3), width, height, format);
  if (decoded && decoded->rgba.size() != static_cast<size_t>(width) * height * 4) __builtin_trap();
  (void)Engine::ParseRichText(std::string_view(reinterpret_cast<const char*>(data), size), {}, 20);
  return 0;
}
