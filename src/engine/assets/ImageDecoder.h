#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine {

// An image decoded to 8-bit RGBA, rows top to bottom.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes PNG (libpng) and JPEG (libjpeg) files held in memory into RGBA. Any colour
// type, bit depth, palette or transparency of PNG; greyscale, YCbCr, CMYK and YCCK
// JPEG (baseline or progressive). Damaged, truncated or unknown data is refused with
// the reason; neither library may end the process or unwind through our frames: both
// report their errors back to this code. Sizes above kMaxTextureSize on a side, or
// more pixels than asked, are refused before any pixel memory is taken.
// Thread-safe (no shared state).
class ImageDecoder {
 public:
  enum class Format { Unknown, Png, Jpeg };

  static constexpr uint64_t kMaxPixels = 8192ull * 8192ull;

  // From the signature bytes at the start.
  static Format Sniff(std::span<const uint8_t> bytes);
  static std::optional<DecodedImage> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr,
                                            uint64_t maxPixels = kMaxPixels);
};

}  // namespace Engine
