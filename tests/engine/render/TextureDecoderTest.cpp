#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "engine/render/TextureDecoder.h"

using namespace Engine;

namespace {

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << c.r << " " << c.g << " " << c.b << " " << c.a;
}

// A 64-bit block word built field by field: {highest bit, bit count, value}.
struct Field {
  int high, count;
  uint64_t value;
};

uint64_t Word(std::initializer_list<Field> fields) {
  uint64_t w = 0;
  for (const Field& f : fields) w |= (f.value & ((uint64_t{1} << f.count) - 1)) << (f.high - f.count + 1);
  return w;
}

// The texel indices of ETC1/ETC2 blocks: per texel (x, y) a two-bit index whose high bit
// is bit 16 + x*4 + y and low bit x*4 + y.
uint64_t EtcIndices(std::initializer_list<std::array<int, 3>> texels) {
  uint64_t w = 0;
  for (const auto& [x, y, index] : texels) {
    const int i = x * 4 + y;
    w |= static_cast<uint64_t>(index >> 1) << (i + 16) | static_cast<uint64_t>(index & 1) << i;
  }
  return w;
}

void PutBigEndian(std::vector<uint8_t>& out, uint64_t w) {
  for (int k = 7; k >= 0; --k) out.push_back(static_cast<uint8_t>(w >> (k * 8)));
}

void PutLittleEndian(std::vector<uint8_t>& out, uint64_t w, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(w >> (k * 8)));
}

struct Decoded {
  DecodedTexture t;
  Rgba At(int x, int y) const {
    const uint8_t* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

Decoded Decode(const std::vector<uint8_t>& bytes, int w, int h, TextureFormat format) {
  auto t = DecodeTexture(bytes, w, h, format);
  EXPECT_TRUE(t) << TextureFormatName(format);
  if (!t) return {DecodedTexture{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)}};
  EXPECT_EQ(t->rgba.size(), static_cast<size_t>(w) * h * 4);
  return {*t};
}

}  // namespace

TEST(TextureDecoder, UncompressedFormats) {
  const auto rgba = Decode({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1, TextureFormat::RGBA32);
  EXPECT_EQ(rgba.At(1, 0), (Rgba{5, 6, 7, 8}));
  const auto rgb = Decode({1, 2, 3, 4, 5, 6}, 1, 2, TextureFormat::RGB24);
  EXPECT_EQ(rgb.At(0, 1), (Rgba{4, 5, 6, 255}));
  const auto alpha = Decode({0, 77}, 2, 1, TextureFormat::Alpha8);
  EXPECT_EQ(alpha.At(1, 0), (Rgba{255, 255, 255, 77}));
}

TEST(TextureDecoder, Etc1IndividualAndDifferentialBlocks) {
  // Block 1, individual: left half base 8 (136) with table 0, right half base 4 (68)
  // with table 7. Block 2, differential: base 16 (132) and 16-1 (123) with tables 2 and 5,
  // split into upper and lower halves (flip).
  std::vector<uint8_t> bytes;
  PutBigEndian(bytes,
               Word({{63, 4, 8}, {59, 4, 4}, {55, 4, 8}, {51, 4, 4}, {47, 4, 8}, {43, 4, 4}, {39, 3, 0}, {36, 3, 7}}) |
                   EtcIndices({{1, 2, 3}, {3, 0, 2}}));
  PutBigEndian(bytes, Word({{63, 5, 16},
                            {58, 3, 7},
                            {55, 5, 16},
                            {50, 3, 7},
                            {47, 5, 16},
                            {42, 3, 7},
                            {39, 3, 2},
                            {36, 3, 5},
                            {33, 1, 1},
                            {32, 1, 1}}) |
                          EtcIndices({{0, 3, 1}}));
  const auto d = Decode(bytes, 8, 4, TextureFormat::ETC1_RGB);
  EXPECT_EQ(d.At(0, 0), (Rgba{138, 138, 138, 255}));  // +2
  EXPECT_EQ(d.At(1, 2).r, 136 - 8);
  EXPECT_EQ(d.At(2, 1).r, 68 + 47);
  EXPECT_EQ(d.At(3, 0).r, 68 - 47);
  EXPECT_EQ(d.At(4, 0).r, 132 + 9);   // upper half, table 2
  EXPECT_EQ(d.At(4, 3).r, 123 + 80);  // lower half, table 5, second step
  EXPECT_EQ(d.At(7, 3).r, 123 + 24);
}

TEST(TextureDecoder, Etc2RgbModes) {
  std::vector<uint8_t> bytes;
  // T mode: red 30 + 3 leaves 0..31. Colour 1 = (11, 4, 8) -> (187, 68, 136), colour 2 =
  // (2, 10, 15) -> (34, 170, 255), distance index 3 -> 16; the four paints are colour 1,
  // colour 2 + 16, colour 2, colour 2 - 16.
  PutBigEndian(bytes, Word({{63, 3, 7},
                            {60, 2, 2},
                            {58, 1, 0},
                            {57, 2, 3},
                            {55, 4, 4},
                            {51, 4, 8},
                            {47, 4, 2},
                            {43, 4, 10},
                            {39, 4, 15},
                            {35, 2, 1},
                            {33, 1, 1},
                            {32, 1, 1}}) |
                          EtcIndices({{1, 0, 1}, {2, 3, 2}, {3, 3, 3}}));
  // H mode: red 12 + 3 in range, green 30 + 2 out. Colour 1 = (12, 7, 5) -> (204, 119,
  // 85), colour 2 = (3, 9, 14) -> (51, 153, 238); colour 1 is the greater, so the
  // distance index is da 1, db 0, 1 = 5 -> 32; paints are colour 1 +- 32, colour 2 +- 32.
  PutBigEndian(bytes, Word({{63, 1, 0},
                            {62, 4, 12},
                            {58, 3, 3},
                            {55, 3, 7},
                            {52, 1, 1},
                            {51, 1, 0},
                            {50, 1, 0},
                            {49, 3, 5},
                            {46, 4, 3},
                            {42, 4, 9},
                            {38, 4, 14},
                            {34, 1, 1},
                            {33, 1, 1},
                            {32, 1, 0}}) |
                          EtcIndices({{1, 0, 1}, {2, 3, 2}, {3, 3, 3}}));
  // Planar: red and green in range, blue 0 - 4 out. Origin (16, 64, 0) -> (65, 129, 0),
  // horizontal (48, 64, 0) -> (195, 129, 0), vertical (16, 0, 63) -> (65, 0, 255).
  PutBigEndian(bytes, Word({{62, 6, 16},
                            {56, 1, 1},
                            {54, 6, 0},
                            {48, 1, 0},
                            {44, 2, 0},
                            {42, 1, 1},
                            {41, 3, 0},
                            {38, 5, 48 >> 1},
                            {33, 1, 1},
                            {32, 1, 0},
                            {31, 7, 64},
                            {24, 6, 0},
                            {18, 6, 16},
                            {12, 7, 0},
                            {5, 6, 63}}));
  const auto d = Decode(bytes, 12, 4, TextureFormat::ETC2_RGB);
  EXPECT_EQ(d.At(0, 0), (Rgba{187, 68, 136, 255}));
  EXPECT_EQ(d.At(1, 0), (Rgba{50, 186, 255, 255}));
  EXPECT_EQ(d.At(2, 3), (Rgba{34, 170, 255, 255}));
  EXPECT_EQ(d.At(3, 3), (Rgba{18, 154, 239, 255}));
  EXPECT_EQ(d.At(4, 0), (Rgba{236, 151, 117, 255}));
  EXPECT_EQ(d.At(5, 0), (Rgba{172, 87, 53, 255}));
  EXPECT_EQ(d.At(6, 3), (Rgba{83, 185, 255, 255}));
  EXPECT_EQ(d.At(7, 3), (Rgba{19, 121, 206, 255}));
  // (x (H - O) + y (V - O) + 4 O + 2) / 4 per channel.
  EXPECT_EQ(d.At(8, 0), (Rgba{65, 129, 0, 255}));
  EXPECT_EQ(d.At(9, 1), (Rgba{98, 97, 64, 255}));
  EXPECT_EQ(d.At(11, 3), (Rgba{163, 32, 191, 255}));
}

TEST(TextureDecoder, Etc2RgbaTakesAlphaFromItsEacBlock) {
  std::vector<uint8_t> bytes;
  // Base 128, multiplier 3, table 13 {-1, -2, -3, -10, 0, 1, 2, 9}; the first texel
  // (0, 0) is in the highest three bits, then down the columns.
  auto alpha = [](int base, int multiplier, int table, std::initializer_list<std::array<int, 3>> texels) {
    uint64_t w = Word({{63, 8, uint64_t(base)}, {55, 4, uint64_t(multiplier)}, {51, 4, uint64_t(table)}});
    for (int i = 0; i < 16; ++i) w |= uint64_t{4} << (45 - i * 3);  // index 4 elsewhere
    for (const auto& [x, y, index] : texels) {
      const int i = x * 4 + y;
      w = (w & ~(uint64_t{7} << (45 - i * 3))) | uint64_t(index) << (45 - i * 3);
    }
    return w;
  };
  // A grey individual ETC1 colour block after each alpha block.
  const uint64_t grey = Word({{63, 4, 8}, {59, 4, 8}, {55, 4, 8}, {51, 4, 8}, {47, 4, 8}, {43, 4, 8}});
  PutBigEndian(bytes, alpha(128, 3, 13, {{0, 0, 3}, {1, 1, 7}}));
  PutBigEndian(bytes, grey);
  // Base 250, multiplier 15, table 0 {-3, -6, -9, -15, 2, 5, 8, 14}: clamped at 255.
  PutBigEndian(bytes, alpha(250, 15, 0, {{0, 0, 7}, {3, 2, 3}}));
  PutBigEndian(bytes, grey);
  const auto d = Decode(bytes, 8, 4, TextureFormat::ETC2_RGBA);
  EXPECT_EQ(d.At(0, 0), (Rgba{138, 138, 138, 128 - 30}));
  EXPECT_EQ(d.At(1, 1).a, 128 + 27);
  EXPECT_EQ(d.At(2, 1).a, 128);
  EXPECT_EQ(d.At(4, 0).a, 255);
  EXPECT_EQ(d.At(7, 2).a, 250 - 225);
  EXPECT_EQ(d.At(5, 3).a, 255);  // index 4: 250 + 2 * 15, clamped
}

TEST(TextureDecoder, Bc1FourAndThreeColourBlocks) {
  std::vector<uint8_t> bytes;
  // Red over green: four colours, the two between at thirds. Texels row by row from
  // the lowest bits.
  PutLittleEndian(bytes, 0xF800, 2);
  PutLittleEndian(bytes, 0x07E0, 2);
  PutLittleEndian(bytes, 0b11100100, 4);
  // Blue under red: three colours and transparent black.
  PutLittleEndian(bytes, 0x001F, 2);
  PutLittleEndian(bytes, 0xF800, 2);
  PutLittleEndian(bytes, 3u | 2u << 30, 4);
  // 5x3 of two blocks: the second block's first column is cut to three rows.
  const auto d = Decode(bytes, 5, 3, TextureFormat::BC1);
  EXPECT_EQ(d.At(0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(d.At(1, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(d.At(2, 0), (Rgba{170, 85, 0, 255}));
  EXPECT_EQ(d.At(3, 0), (Rgba{85, 170, 0, 255}));
  EXPECT_EQ(d.At(0, 2), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(d.At(4, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(d.At(4, 1), (Rgba{0, 0, 255, 255}));
  // The 4x4 original decodes the texel cut away in the 5x3.
  bytes.erase(bytes.begin(), bytes.begin() + 8);
  EXPECT_EQ(Decode(bytes, 4, 4, TextureFormat::BC1).At(3, 3), (Rgba{128, 0, 128, 255}));
}

TEST(TextureDecoder, Bc3AlphaBlocksOfEightAndSixSteps) {
  std::vector<uint8_t> bytes;
  auto block = [&](int a0, int a1, std::initializer_list<int> indices) {
    bytes.push_back(uint8_t(a0));
    bytes.push_back(uint8_t(a1));
    uint64_t w = 0;
    int i = 0;
    for (int index : indices) w |= uint64_t(index) << (3 * i++);
    PutLittleEndian(bytes, w, 6);
    // Blue under red still has four colours in BC3.
    PutLittleEndian(bytes, 0x001F, 2);
    PutLittleEndian(bytes, 0xF800, 2);
    PutLittleEndian(bytes, 2, 4);
  };
  block(200, 60, {2, 7, 1, 0});  // 200 > 60: (6*200 + 60) / 7 = 180, (200 + 6*60) / 7 = 80
  block(50, 100, {6, 7, 5, 2});  // 50 <= 100: 0, 255, (50 + 4*100) / 5 = 90, (4*50 + 100) / 5 = 60
  const auto d = Decode(bytes, 8, 4, TextureFormat::BC3);
  EXPECT_EQ(d.At(0, 0), (Rgba{85, 0, 170, 180}));
  EXPECT_EQ(d.At(1, 0), (Rgba{0, 0, 255, 80}));
  EXPECT_EQ(d.At(2, 0).a, 60);
  EXPECT_EQ(d.At(3, 0).a, 200);
  EXPECT_EQ(d.At(4, 0).a, 0);
  EXPECT_EQ(d.At(5, 0).a, 255);
  EXPECT_EQ(d.At(6, 0).a, 90);
  EXPECT_EQ(d.At(7, 0).a, 60);
}

TEST(TextureDecoder, RefusesShortDataSizesAndOtherFormats) {
  const std::vector<uint8_t> bytes(64, 0);
  EXPECT_FALSE(DecodeTexture(std::span(bytes).first(7), 4, 4, TextureFormat::BC1));
  EXPECT_FALSE(DecodeTexture(std::span(bytes).first(15), 4, 4, TextureFormat::ETC2_RGBA));
  EXPECT_FALSE(DecodeTexture(std::span(bytes).first(11), 2, 2, TextureFormat::RGB24));
  EXPECT_FALSE(DecodeTexture(bytes, 0, 4, TextureFormat::RGBA32));
  EXPECT_FALSE(DecodeTexture(bytes, 4, kMaxTextureSize + 1, TextureFormat::Alpha8));
  EXPECT_FALSE(DecodeTexture(bytes, 4, 4, TextureFormat::PVRTC_4BPP_RGB));
  EXPECT_FALSE(DecodeTexture(bytes, 4, 4, TextureFormat::ASTC_6x6_RGB));
  EXPECT_FALSE(DecodeTexture(bytes, 4, 4, static_cast<TextureFormat>(99)));
}
