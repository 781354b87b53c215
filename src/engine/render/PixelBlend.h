#pragma once
#include <cstdint>

namespace Engine {

// "Over" for whole runs of frame pixels (bytes R, G, B, A in memory). The frame is
// always opaque and stays so. Every division by 255 rounds as x / 255 rounded
// ((x + 128 + ((x + 128) >> 8)) >> 8), so a source alpha of 0 leaves a pixel and 255
// replaces it exactly. SSE2 where the compiler targets it (texels also AVX2 where the
// processor has it), a portable loop elsewhere; all give the same bytes.
class PixelBlend {
 public:
  // `count` pixels of one colour: copied when opaque, untouched when transparent.
  static void Fill(uint8_t* dst, int count, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // `count` texels of `row` (RGBA), pixel i taking the texel at column `columns[i]`,
  // each channel times `tint` / 255 (all 255: as they are).
  static void Texels(uint8_t* dst, int count, const uint8_t* row, const int* columns, const uint8_t tint[4]);
  // The rounded x / 255 above, for x up to 255 * 255.
  static unsigned Div255(unsigned x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }
};

}  // namespace Engine
