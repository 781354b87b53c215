#pragma once
#include <cstdint>
#include <vector>

namespace QuonTest {

// Encoded images made by the reference libraries, for decoder tests. Pixels are rows
// top to bottom.
enum class PngKind { Rgba, Rgb, Gray };
// `pixels` holds 4, 3 or 1 bytes per pixel for Rgba, Rgb, Gray.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& pixels, PngKind kind = PngKind::Rgba);

// A PNG written byte by byte (chunks, zlib stream and checksums by this code, not by
// libpng), so the decoder meets files of another writer. `samples` holds `channels`
// values per pixel (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA; or 1 palette index with
// `palette`), each below 2^`bitDepth`; rows are packed MSB first and filtered with
// filter type `filter` (0 to 4). `adam7` interlaces. `trns` and `palette` are the raw
// bodies of those chunks when not empty.
struct HandPng {
  int width = 0, height = 0;
  int channels = 1;
  int bitDepth = 8;
  bool adam7 = false;
  int filter = 0;
  std::vector<uint16_t> samples;
  std::vector<uint8_t> palette;  // PLTE body: colour type 3
  std::vector<uint8_t> trns;
};
std::vector<uint8_t> WritePng(const HandPng& image);

enum class JpegKind { Rgb, Gray, AdobeCmyk };
// `pixels` holds 3, 1 or 4 bytes per pixel for Rgb, Gray, AdobeCmyk (inverted CMYK, as
// Adobe applications write it). `progressive` writes a multi-scan file.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& pixels,
                                JpegKind kind = JpegKind::Rgb, int quality = 95, bool progressive = false);

}  // namespace QuonTest
