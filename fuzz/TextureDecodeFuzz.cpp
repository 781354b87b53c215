// The software renderer's readers of bytes from bundles: texture decoding (a format,
// a size and the image bytes) and the label tags of game texts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/assets/Texture2D.h"
#include "engine/render/RichText.h"
#include "engine/render/SoftwareRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t format = 1 + data[0] % 12;
  const int32_t width = 1 + data[1] % 64, height = 1 + data[2] % 64;
  Engine::Texture2D texture(width, height, static_cast<Engine::TextureFormat>(format), false, false);
  texture.LoadRawTextureData(std::span<const uint8_t>(data + 3, size - 3));
  (void)Engine::SoftwareRenderer::Decode(texture);
  (void)Engine::ParseRichText(std::string_view(reinterpret_cast<const char*>(data), size), {}, 20);
  return 0;
}
