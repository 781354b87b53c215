// The engine's PNG and JPEG decoder (texture LoadImage and the script API's image
// conversion), on images of at most a million pixels so each input stays quick.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/assets/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = Engine::ImageDecoder::Decode(std::span<const uint8_t>(data, size), nullptr, 1u << 20);
  if (image && image->rgba.size() != static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4)
    __builtin_trap();
  return 0;
}
