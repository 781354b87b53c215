#pragma once
#include <cstdint>
#include <vector>

namespace QuonTest {

// Encoded images made by the reference libraries, for decoder tests. Pixels are rows
// top to bottom.
enum class PngKind { Rgba, Rgb, Gray };
// `pixels` holds 4, 3 or 1 bytes per pixel for Rgba, Rgb, Gray.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& pixels, PngKind kind = PngKind::Rgba);

enum class JpegKind { Rgb, Gray, AdobeCmyk };
// `pixels` holds 3, 1 or 4 bytes per pixel for Rgb, Gray, AdobeCmyk (inverted CMYK, as
// Adobe applications write it). `progressive` writes a multi-scan file.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& pixels,
                                JpegKind kind = JpegKind::Rgb, int quality = 95, bool progressive = false);

}  // namespace QuonTest
