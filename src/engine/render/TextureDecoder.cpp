#include "TextureDecoder.h"

#include <algorithm>
#include <array>

namespace Engine {
namespace {

// A decoded 4x4 block, texels row by row (index y * 4 + x).
using Block = std::array<std::array<uint8_t, 4>, 16>;

uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
int Expand4(int v) { return v * 17; }
int Expand5(int v) { return (v << 3) | (v >> 2); }
int Expand6(int v) { return (v << 2) | (v >> 4); }
int Expand7(int v) { return (v << 1) | (v >> 6); }

uint64_t BigEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

uint64_t LittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Bits high..high-count+1 of a block word.
int Bits(uint64_t word, int high, int count) {
  return static_cast<int>((word >> (high - count + 1)) & ((uint64_t{1} << count) - 1));
}

// Runs `decode(blockBytes, block)` over every block of a `blockBytes`-byte 4x4 format and
// places the texels, cutting the blocks that pass the right or top edge.
template <typename Decode>
DecodedTexture DecodeBlocks(std::span<const uint8_t> bytes, int width, int height, size_t blockBytes, Decode decode) {
  DecodedTexture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  const int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
  Block block{};
  for (int by = 0; by < blocksHigh; ++by) {
    for (int bx = 0; bx < blocksWide; ++bx) {
      decode(&bytes[(static_cast<size_t>(by) * blocksWide + bx) * blockBytes], block);
      for (int y = 0; y < 4 && by * 4 + y < height; ++y) {
        for (int x = 0; x < 4 && bx * 4 + x < width; ++x) {
          const size_t at = (static_cast<size_t>(by * 4 + y) * width + bx * 4 + x) * 4;
          std::copy_n(block[static_cast<size_t>(y * 4 + x)].begin(), 4, out.rgba.begin() + static_cast<ptrdiff_t>(at));
        }
      }
    }
  }
  return out;
}

// The ETC1 half-block modes (individual and differential): two base colours, each moved
// per texel by one of four steps of its half's intensity table.
void Etc1Halves(uint64_t bits, const int base[2][3], Block& out) {
  static const int kTables[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
                                    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};
  const bool flip = Bits(bits, 32, 1) != 0;
  const int table[2] = {Bits(bits, 39, 3), Bits(bits, 36, 3)};
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y) {
      const int i = x * 4 + y;  // texel indices go down the columns
      const int step = static_cast<int>(((bits >> (i + 16)) & 1) << 1 | ((bits >> i) & 1));
      const int half = flip ? (y >= 2) : (x >= 2);
      auto& p = out[static_cast<size_t>(y * 4 + x)];
      for (int c = 0; c < 3; ++c) p[static_cast<size_t>(c)] = Clamp255(base[half][c] + kTables[table[half]][step]);
      p[3] = 255;
    }
  }
}

void Etc1Individual(uint64_t bits, Block& out) {
  int base[2][3];
  for (int c = 0; c < 3; ++c) {
    base[0][c] = Expand4(Bits(bits, 63 - c * 8, 4));
    base[1][c] = Expand4(Bits(bits, 59 - c * 8, 4));
  }
  Etc1Halves(bits, base, out);
}

// Differential: the second base is the first moved by a 3-bit signed delta.
void Etc1Differential(uint64_t bits, Block& out) {
  int base[2][3];
  for (int c = 0; c < 3; ++c) {
    const int first = Bits(bits, 63 - c * 8, 5);
    int delta = Bits(bits, 58 - c * 8, 3);
    if (delta >= 4) delta -= 8;
    base[0][c] = Expand5(first);
    base[1][c] = Expand5(std::clamp(first + delta, 0, 31));
  }
  Etc1Halves(bits, base, out);
}

void Etc1Block(const uint8_t* p, Block& out) {
  const uint64_t bits = BigEndian64(p);
  if (Bits(bits, 33, 1))
    Etc1Differential(bits, out);
  else
    Etc1Individual(bits, out);
}

// T and H modes: four paint colours, a two-bit index per texel.
void PaintBlock(uint64_t bits, const std::array<std::array<int, 3>, 4>& paint, Block& out) {
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y) {
      const int i = x * 4 + y;
      const int index = static_cast<int>(((bits >> (i + 16)) & 1) << 1 | ((bits >> i) & 1));
      auto& p = out[static_cast<size_t>(y * 4 + x)];
      for (int c = 0; c < 3; ++c) p[static_cast<size_t>(c)] = Clamp255(paint[index][c]);
      p[3] = 255;
    }
  }
}

constexpr int kEtc2Distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

void Etc2TMode(uint64_t bits, Block& out) {
  const int c1[3] = {Expand4(Bits(bits, 60, 2) << 2 | Bits(bits, 57, 2)), Expand4(Bits(bits, 55, 4)),
                     Expand4(Bits(bits, 51, 4))};
  const int c2[3] = {Expand4(Bits(bits, 47, 4)), Expand4(Bits(bits, 43, 4)), Expand4(Bits(bits, 39, 4))};
  const int d = kEtc2Distances[Bits(bits, 35, 2) << 1 | Bits(bits, 32, 1)];
  std::array<std::array<int, 3>, 4> paint{};
  for (int c = 0; c < 3; ++c) {
    paint[0][static_cast<size_t>(c)] = c1[c];
    paint[1][static_cast<size_t>(c)] = c2[c] + d;
    paint[2][static_cast<size_t>(c)] = c2[c];
    paint[3][static_cast<size_t>(c)] = c2[c] - d;
  }
  PaintBlock(bits, paint, out);
}

void Etc2HMode(uint64_t bits, Block& out) {
  const int r1 = Bits(bits, 62, 4), g1 = Bits(bits, 58, 3) << 1 | Bits(bits, 52, 1);
  const int b1 = Bits(bits, 51, 1) << 3 | Bits(bits, 49, 3);
  const int r2 = Bits(bits, 46, 4), g2 = Bits(bits, 42, 4), b2 = Bits(bits, 38, 4);
  // The lowest bit of the distance index is the order of the two colours.
  const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
  const int d = kEtc2Distances[Bits(bits, 34, 1) << 2 | Bits(bits, 32, 1) << 1 | order];
  const int c1[3] = {Expand4(r1), Expand4(g1), Expand4(b1)};
  const int c2[3] = {Expand4(r2), Expand4(g2), Expand4(b2)};
  std::array<std::array<int, 3>, 4> paint{};
  for (int c = 0; c < 3; ++c) {
    paint[0][static_cast<size_t>(c)] = c1[c] + d;
    paint[1][static_cast<size_t>(c)] = c1[c] - d;
    paint[2][static_cast<size_t>(c)] = c2[c] + d;
    paint[3][static_cast<size_t>(c)] = c2[c] - d;
  }
  PaintBlock(bits, paint, out);
}

// Planar: a colour at the origin, at x 4 (H) and at y 4 (V), interpolated linearly.
void Etc2Planar(uint64_t bits, Block& out) {
  const int o[3] = {Expand6(Bits(bits, 62, 6)), Expand7(Bits(bits, 56, 1) << 6 | Bits(bits, 54, 6)),
                    Expand6(Bits(bits, 48, 1) << 5 | Bits(bits, 44, 2) << 3 | Bits(bits, 41, 3))};
  const int h[3] = {Expand6(Bits(bits, 38, 5) << 1 | Bits(bits, 32, 1)), Expand7(Bits(bits, 31, 7)),
                    Expand6(Bits(bits, 24, 6))};
  const int v[3] = {Expand6(Bits(bits, 18, 6)), Expand7(Bits(bits, 12, 7)), Expand6(Bits(bits, 5, 6))};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      auto& p = out[static_cast<size_t>(y * 4 + x)];
      for (int c = 0; c < 3; ++c)
        p[static_cast<size_t>(c)] = Clamp255((x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2);
      p[3] = 255;
    }
  }
}

// ETC2 keeps ETC1's blocks and uses differential blocks whose second base would leave
// 0..31 for its new modes: red out of range T, green H, blue planar.
void Etc2RgbBlock(const uint8_t* p, Block& out) {
  const uint64_t bits = BigEndian64(p);
  if (!Bits(bits, 33, 1)) return Etc1Individual(bits, out);
  auto inRange = [bits](int high) {
    int delta = Bits(bits, high - 5, 3);
    if (delta >= 4) delta -= 8;
    const int second = Bits(bits, high, 5) + delta;
    return second >= 0 && second <= 31;
  };
  if (!inRange(63)) return Etc2TMode(bits, out);
  if (!inRange(55)) return Etc2HMode(bits, out);
  if (!inRange(47)) return Etc2Planar(bits, out);
  Etc1Differential(bits, out);
}

// EAC alpha: a base value moved per texel by a modifier table entry times a multiplier.
void EacAlphaBlock(const uint8_t* p, Block& out) {
  static const int kModifiers[16][8] = {
      {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
      {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
      {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
      {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
      {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
      {-3, -5, -7, -9, 2, 4, 6, 8}};
  const uint64_t bits = BigEndian64(p);
  const int base = Bits(bits, 63, 8), multiplier = Bits(bits, 55, 4), table = Bits(bits, 51, 4);
  for (int i = 0; i < 16; ++i) {
    const int x = i / 4, y = i % 4;  // down the columns, the first texel in the highest bits
    const int index = Bits(bits, 47 - i * 3, 3);
    out[static_cast<size_t>(y * 4 + x)][3] = Clamp255(base + kModifiers[table][index] * multiplier);
  }
}

void Etc2RgbaBlock(const uint8_t* p, Block& out) {
  Etc2RgbBlock(p + 8, out);
  EacAlphaBlock(p, out);
}

// BC1 colours: two RGB565 end points and two between them (or, in BC1 when the first is
// not above the second, their middle and transparent black).
void Bc1Colours(const uint8_t* p, bool allowTransparent, Block& out) {
  const int c0 = static_cast<int>(LittleEndian(p, 2)), c1 = static_cast<int>(LittleEndian(p + 2, 2));
  const uint32_t indices = static_cast<uint32_t>(LittleEndian(p + 4, 4));
  auto rgb = [](int c) { return std::array<int, 3>{Expand5(c >> 11), Expand6((c >> 5) & 63), Expand5(c & 31)}; };
  const auto e0 = rgb(c0), e1 = rgb(c1);
  std::array<std::array<uint8_t, 4>, 4> colours{};
  const bool fourColours = !allowTransparent || c0 > c1;
  for (size_t c = 0; c < 3; ++c) {
    colours[0][c] = static_cast<uint8_t>(e0[c]);
    colours[1][c] = static_cast<uint8_t>(e1[c]);
    colours[2][c] = static_cast<uint8_t>(fourColours ? (2 * e0[c] + e1[c] + 1) / 3 : (e0[c] + e1[c] + 1) / 2);
    colours[3][c] = static_cast<uint8_t>(fourColours ? (e0[c] + 2 * e1[c] + 1) / 3 : 0);
  }
  colours[0][3] = colours[1][3] = colours[2][3] = 255;
  colours[3][3] = fourColours ? 255 : 0;
  for (size_t i = 0; i < 16; ++i) out[i] = colours[(indices >> (i * 2)) & 3];
}

void Bc1Block(const uint8_t* p, Block& out) { Bc1Colours(p, true, out); }

// BC3: eight bytes of alpha (two end points, 3-bit indices) before a BC1 colour block
// that always has four colours.
void Bc3Block(const uint8_t* p, Block& out) {
  Bc1Colours(p + 8, false, out);
  const int a0 = p[0], a1 = p[1];
  int alphas[8] = {a0, a1};
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (int i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    alphas[6] = 0, alphas[7] = 255;
  }
  const uint64_t indices = LittleEndian(p + 2, 6);
  for (size_t i = 0; i < 16; ++i) out[i][3] = static_cast<uint8_t>(alphas[(indices >> (i * 3)) & 7]);
}

DecodedTexture DecodeRgba32(std::span<const uint8_t> bytes, int width, int height) {
  DecodedTexture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  std::copy_n(bytes.begin(), out.rgba.size(), out.rgba.begin());
  return out;
}

DecodedTexture DecodeRgb24(std::span<const uint8_t> bytes, int width, int height) {
  DecodedTexture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(i * 3), 3, out.rgba.begin() + static_cast<ptrdiff_t>(i * 4));
    out.rgba[i * 4 + 3] = 255;
  }
  return out;
}

// White of that coverage, so a tint colours it.
DecodedTexture DecodeAlpha8(std::span<const uint8_t> bytes, int width, int height) {
  DecodedTexture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 255)};
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) out.rgba[i * 4 + 3] = bytes[i];
  return out;
}

}  // namespace

std::optional<DecodedTexture> DecodeTexture(std::span<const uint8_t> bytes, int32_t width, int32_t height,
                                            TextureFormat format) {
  const uint64_t need = TextureDataSize(format, width, height);
  if (need == 0 || bytes.size() < need) return std::nullopt;
  switch (format) {
    case TextureFormat::RGBA32: return DecodeRgba32(bytes, width, height);
    case TextureFormat::RGB24: return DecodeRgb24(bytes, width, height);
    case TextureFormat::Alpha8: return DecodeAlpha8(bytes, width, height);
    case TextureFormat::ETC1_RGB: return DecodeBlocks(bytes, width, height, 8, Etc1Block);
    case TextureFormat::ETC2_RGB: return DecodeBlocks(bytes, width, height, 8, Etc2RgbBlock);
    case TextureFormat::ETC2_RGBA: return DecodeBlocks(bytes, width, height, 16, Etc2RgbaBlock);
    case TextureFormat::BC1: return DecodeBlocks(bytes, width, height, 8, Bc1Block);
    case TextureFormat::BC3: return DecodeBlocks(bytes, width, height, 16, Bc3Block);
    default: return std::nullopt;
  }
}

}  // namespace Engine
