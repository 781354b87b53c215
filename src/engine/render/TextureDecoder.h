#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/assets/Texture2D.h"

namespace Engine {

// Texels as RGBA bytes, rows in the order the image stores them (the first row is v 0).
struct DecodedTexture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes one image level of `format` to RGBA: the uncompressed formats, Alpha8 (as white
// of that coverage), ETC1, ETC2 RGB, ETC2 RGBA (EAC alpha), BC1 and BC3. None for another
// format, a size outside 1..kMaxTextureSize, or fewer bytes than TextureDataSize.
std::optional<DecodedTexture> DecodeTexture(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                                            TextureFormat format);

}  // namespace Engine
