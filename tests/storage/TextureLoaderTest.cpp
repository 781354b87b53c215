/*
 * Feeds hand-built texture files to the loaders and checks either the texture made or the warning
 * given on refusal. Small builders write a valid header field by field and append recognizable
 * image bytes; a case spoils one value or cuts the file short. Cases() pairs each file with its
 * loader and the expected outcome, and a single parameterized test runs them all, comparing the
 * uploaded bytes with a slice of the same file. Two further tests cover the integer readers, their
 * byte order and their bounds checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "storage/TextureLoader.h"

using Engine::TextureFormat;
using QuonCore::Util::TextureLoader;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes four bytes at a fixed offset and grows the buffer when needed. Growth fills with zeros,
// so header fields that a builder skips read as zero.
void Put32(Bytes& b, size_t at, uint32_t v, bool big = false) {
  if (b.size() < at + 4) b.resize(at + 4);
  // Byte i takes bits 8*i upward, or 8*(3-i) when big. The value 16 becomes 10 00 00 00 in
  // little-endian and 00 00 00 10 in big-endian order.
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * (big ? 3 - i : i)));
}

// Little-endian only: the low word comes first. A pixel format of 1 << 32 thus leaves the first
// four bytes zero and puts 1 in the next four, which catches a loader that reads just the low
// word.
void Put64(Bytes& b, size_t at, uint64_t v) {
  Put32(b, at, static_cast<uint32_t>(v));
  Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// The three-byte little-endian form used for ASTC sizes: 0x010006 is written as 06 00 01.
void Put24(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 3) b.resize(at + 3);
  for (int i = 0; i < 3; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Image bytes that differ from every header and filler byte around them.
void AppendImage(Bytes& b, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(0x40 + i % 64));
}

// Describes a KTX file whose stated sizes can differ from the bytes really present. Left at the
// defaults, it is a valid 8x8 ETC1 image with one level.
struct Ktx {
  uint32_t width = 8, height = 8, levels = 1, keyValueBytes = 0;
  std::optional<uint32_t> imageSize;  // default: what ETC1 needs
  std::optional<size_t> imageBytes;   // default: imageSize
  bool big = false;
  std::optional<size_t> keyValueWritten;  // default: keyValueBytes

  Bytes Make() const {
    static constexpr uint8_t kId[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes b(kId, kId + 12);
    // value_or evaluates its argument even when imageSize is set. TextureDataSize therefore also
    // runs for the bad-size cases, with a width of 0 or with 0xFFFFFFFF cast to -1, and must
    // return normally for them.
    const uint32_t size = imageSize.value_or(static_cast<uint32_t>(
        Engine::TextureDataSize(TextureFormat::ETC1_RGB, static_cast<int32_t>(width), static_cast<int32_t>(height))));
    // This marker is written in the file's own byte order, which is how a reader learns whether to
    // swap the other fields.
    Put32(b, 12, 0x04030201, big);
    Put32(b, 28, 0x8D64, big);  // glInternalFormat ETC1
    Put32(b, 36, width, big);
    Put32(b, 40, height, big);
    Put32(b, 52, 1, big);  // faces
    Put32(b, 56, levels, big);
    Put32(b, 60, keyValueBytes, big);
    // The stated length and the written length are separate, so a case can claim 0xFFFFFFF0 bytes
    // without allocating them.
    b.insert(b.end(), keyValueWritten.value_or(keyValueBytes), 0xEE);
    // The image size follows the 64-byte header and the key/value block, so the image starts at 68
    // with no block and at 80 with a 12-byte block.
    Put32(b, b.size(), size, big);
    AppendImage(b, imageBytes.value_or(size));
    return b;
  }
};

// Describes a PVR file with one metadata entry. The header holds no image size, so whatever
// follows the metadata counts as image.
struct Pvr {
  uint64_t pixelFormat = 2;
  uint32_t colourSpace = 0, width = 8, height = 8, mips = 1, metaBytes = 0;
  size_t imageBytes = 32;

  Bytes Make() const {
    Bytes b;
    Put32(b, 0, 0x03525650);
    Put64(b, 8, pixelFormat);
    Put32(b, 16, colourSpace);
    // Height comes before width here, the reverse of KTX. The 16x8 case would expose a swap.
    Put32(b, 24, height);
    Put32(b, 28, width);
    Put32(b, 32, 1);
    Put32(b, 36, 1);
    Put32(b, 40, 1);
    Put32(b, 44, mips);
    // The block size counts the entry's 12 bytes of fixed fields plus its data. The image thus
    // starts at 52 + 12 + metaBytes, which is 64 by default and 72 with 8 bytes of data.
    Put32(b, 48, 12 + metaBytes);
    Put32(b, 52, 0x03525650);  // entry fourCC
    Put32(b, 60, metaBytes);
    b.insert(b.end(), metaBytes, 0xEE);
    AppendImage(b, imageBytes);
    return b;
  }
};

// The header is 16 bytes: a four-byte tag, three block dimensions and three 24-bit sizes. Each 6x6
// block takes 16 bytes, so 12x6 needs two blocks, or 32 bytes.
Bytes Astc(uint32_t width, uint32_t height, size_t imageBytes) {
  Bytes b = {0x13, 0xAB, 0xA1, 0x5C, 6, 6, 1};
  Put24(b, 7, width);
  Put24(b, 10, height);
  Put24(b, 13, 1);
  AppendImage(b, imageBytes);
  return b;
}

Bytes Dds(uint32_t width, uint32_t height, size_t imageBytes) {
  Bytes b = {'D', 'D', 'S', ' '};
  Put32(b, 4, 124);
  Put32(b, 12, height);
  Put32(b, 16, width);
  // The tag and the 124-byte header make 128 bytes. Fields not set above stay zero, and the image
  // starts right after them.
  b.resize(128);
  AppendImage(b, imageBytes);
  return b;
}

// Alpha8 data has no header, so the file is nothing but pixels.
Bytes Filled(size_t n) { return Bytes(n, 0x01); }

using Load = std::function<std::shared_ptr<Engine::Texture2D>(const Bytes&)>;
const Load kKtx = [](const Bytes& b) { return TextureLoader::LoadKTXTexture(b); };
const Load kPvr = [](const Bytes& b) { return TextureLoader::LoadPVRTexture(b); };
const Load kAstc = [](const Bytes& b) { return TextureLoader::LoadASTCTexture(b); };
const Load kDds = [](const Bytes& b) { return TextureLoader::LoadDXT1Texture(b); };
// The size comes from the caller because the data carries none. It is captured by value, since the
// returned function outlives this call.
Load Alpha8(int32_t w, int32_t h) {
  return [w, h](const Bytes& b) { return TextureLoader::LoadAlpha8Texture(b, w, h); };
}

struct Made {
  int32_t width, height;
  TextureFormat format;
  bool linear;
  size_t imageAt;     // where the uploaded bytes start in the file
  size_t imageBytes;  // how many are uploaded
};

// Exactly one outcome applies: made is set when a texture is expected, and otherwise reason must
// appear in the warning.
struct Case {
  const char* name;
  Load load;
  Bytes file;
  std::optional<Made> made;  // none: the loader refuses
  const char* reason = "";   // part of the warning when refused
};

// googletest finds this by argument lookup and prints the short form instead of dumping the file's
// bytes when a case fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " (" << c.file.size() << " bytes)"; }

// Sizes are picked around the limits. An ASTC width of 0x010006 must be refused as 65542, since
// reading two of its bytes would give 6 and a valid image. A side of 16385 is refused as too
// large, and a huge width and height must not wrap around into an acceptable size.
std::vector<Case> Cases() {
  const auto etc8 = [](uint32_t w, uint32_t h) {
    return static_cast<size_t>(
        Engine::TextureDataSize(TextureFormat::ETC1_RGB, static_cast<int32_t>(w), static_cast<int32_t>(h)));
  };
  // 64 bytes hold the KTX header alone and are refused by length, while 65 pass that check and
  // must fail in the parser.
  Bytes ktx64 = Ktx{}.Make();
  ktx64.resize(64);
  Bytes ktx65 = Ktx{}.Make();
  ktx65.resize(65);
  // A 4x4 ETC1 image takes 8 bytes, so the file is 68 + 8 + 5 bytes long and the last five must
  // not be uploaded.
  Bytes ktxTrailing = Ktx{.width = 4, .height = 4}.Make();
  ktxTrailing.insert(ktxTrailing.end(), 5, 0xCC);
  // The default PVR image starts at 64, so the cut at 65 leaves a single image byte.
  Bytes pvr64 = Pvr{}.Make();
  pvr64.resize(64);
  Bytes pvr65 = Pvr{}.Make();
  pvr65.resize(65);

  // Partial blocks count as whole ones: ASTC 7x300 needs 2 * 50 blocks of 16 bytes, 1600 in all,
  // and BC1 6x6 needs 2 * 2 blocks of 8, which is 32. Extra bytes are treated by format: KTX and
  // DDS upload only the image's own size, while PVR and Alpha8 upload all that remains, as with 40
  // bytes where 32 would do.
  return {
      // KTX
      {"KtxNative", kKtx, Ktx{}.Make(), Made{8, 8, TextureFormat::ETC1_RGB, true, 68, etc8(8, 8)}},
      {"KtxBigEndian", kKtx, Ktx{.width = 16, .height = 4, .big = true}.Make(),
       Made{16, 4, TextureFormat::ETC1_RGB, true, 68, etc8(16, 4)}},
      {"KtxKeyValueBlockSkipped", kKtx, Ktx{.keyValueBytes = 12}.Make(),
       Made{8, 8, TextureFormat::ETC1_RGB, true, 80, etc8(8, 8)}},
      {"KtxBigEndianKeyValueBlock", kKtx, Ktx{.width = 4, .height = 8, .keyValueBytes = 8, .big = true}.Make(),
       Made{4, 8, TextureFormat::ETC1_RGB, true, 76, etc8(4, 8)}},
      {"KtxOnlyTheStatedImageSizeIsUploaded", kKtx, ktxTrailing, Made{4, 4, TextureFormat::ETC1_RGB, true, 68, 8}},
      {"KtxTwoMipLevels", kKtx, Ktx{.levels = 2}.Make(), std::nullopt, "2 mip levels"},
      {"KtxNoMipLevel", kKtx, Ktx{.levels = 0}.Make(), std::nullopt, "0 mip levels"},
      {"Ktx64Bytes", kKtx, ktx64, std::nullopt, "64 bytes is too short"},
      // 65 bytes pass the length check and are parsed; the image size field lies past them.
      {"Ktx65Bytes", kKtx, ktx65, std::nullopt, "key/value block of 0 bytes points past the end"},
      {"KtxKeyValueBlockPastTheEnd", kKtx, Ktx{.keyValueBytes = 0xFFFFFFF0u, .keyValueWritten = 0}.Make(), std::nullopt,
       "points past the end"},
      {"KtxImageSizePastTheEnd", kKtx, Ktx{.imageSize = 0xFFFFFFFFu, .imageBytes = 32}.Make(), std::nullopt,
       "points past the end"},
      {"KtxImageShorterThanTheSize", kKtx, Ktx{.imageSize = 16}.Make(), std::nullopt,
       "16 bytes is shorter than the 32 bytes ETC1_RGB needs for 8x8"},
      {"KtxZeroWidth", kKtx, Ktx{.width = 0, .imageSize = 8}.Make(), std::nullopt, "bad size 0x8"},
      {"KtxTooLarge", kKtx, Ktx{.width = 16385, .imageSize = 8}.Make(), std::nullopt, "bad size 16385x8"},
      {"KtxHugeSizeNoOverflow", kKtx, Ktx{.width = 0xFFFFFFFFu, .height = 0xFFFFFFFFu, .imageSize = 8}.Make(),
       std::nullopt, "bad size"},
      // PVR
      {"Pvr2bppRgb", kPvr, Pvr{.pixelFormat = 0}.Make(), Made{8, 8, TextureFormat::PVRTC_2BPP_RGB, true, 64, 32}},
      {"Pvr2bppRgba", kPvr, Pvr{.pixelFormat = 1}.Make(), Made{8, 8, TextureFormat::PVRTC_2BPP_RGBA, true, 64, 32}},
      {"Pvr4bppRgb", kPvr, Pvr{.pixelFormat = 2, .width = 16, .height = 8, .imageBytes = 64}.Make(),
       Made{16, 8, TextureFormat::PVRTC_4BPP_RGB, true, 64, 64}},
      {"Pvr4bppRgbaSrgb", kPvr, Pvr{.pixelFormat = 3, .colourSpace = 1}.Make(),
       Made{8, 8, TextureFormat::PVRTC_4BPP_RGBA, false, 64, 32}},
      {"PvrMetadataSkipped", kPvr, Pvr{.metaBytes = 8, .imageBytes = 40}.Make(),
       Made{8, 8, TextureFormat::PVRTC_4BPP_RGB, true, 72, 40}},
      {"PvrUnknownPixelFormat", kPvr, Pvr{.pixelFormat = 4}.Make(), std::nullopt, "unsupported pixel format 4"},
      {"PvrFormatInTheHighWord", kPvr, Pvr{.pixelFormat = 1ull << 32}.Make(), std::nullopt, "unsupported pixel format"},
      {"PvrTwoMips", kPvr, Pvr{.mips = 2}.Make(), std::nullopt, "2 mip levels"},
      {"Pvr64Bytes", kPvr, pvr64, std::nullopt, "64 bytes is too short"},
      // 65 bytes are parsed; one byte of image is shorter than any PVRTC image.
      {"Pvr65Bytes", kPvr, pvr65, std::nullopt, "1 bytes is shorter than the 32 bytes"},
      {"PvrMetadataSizePastTheEnd", kPvr,
       [] {
         Bytes b = Pvr{}.Make();
         // Only the entry's data size is overwritten; the block size at 48 stays 12. Setting
         // metaBytes instead would change both and also write that many filler bytes.
         Put32(b, 60, 0xFFFFFFFFu);
         return b;
       }(),
       std::nullopt, "metadata points past the end"},
      // ASTC
      {"Astc", kAstc, Astc(12, 6, 32), Made{12, 6, TextureFormat::ASTC_6x6_RGB, false, 16, 32}},
      {"AstcPartialBlocks", kAstc, Astc(7, 300, 2 * 50 * 16),
       Made{7, 300, TextureFormat::ASTC_6x6_RGB, false, 16, 1600}},
      {"AstcThirdSizeByteIsRead", kAstc, Astc(0x010006, 6, 16), std::nullopt, "bad size 65542x6"},
      {"Astc16Bytes", kAstc, Astc(6, 6, 0), std::nullopt, "16 bytes is too short"},
      {"AstcShortImage", kAstc, Astc(12, 6, 31), std::nullopt, "31 bytes is shorter than the 32 bytes"},
      // DDS
      {"Dds", kDds, Dds(8, 4, 16), Made{8, 4, TextureFormat::BC1, true, 128, 16}},
      {"DdsTrailingBytesNotUploaded", kDds, Dds(4, 4, 20), Made{4, 4, TextureFormat::BC1, true, 128, 8}},
      // Half a byte per pixel would be 18 here; the partial blocks need 32.
      {"DdsPartialBlocks", kDds, Dds(6, 6, 32), Made{6, 6, TextureFormat::BC1, true, 128, 32}},
      {"DdsPartialBlocksShort", kDds, Dds(6, 6, 18), std::nullopt, "points past the end"},
      {"Dds128Bytes", kDds, Dds(4, 4, 0), std::nullopt, "128 bytes is too short"},
      {"DdsZeroHeight", kDds, Dds(4, 0, 8), std::nullopt, "bad size 4x0"},
      // Alpha8
      {"Alpha8Exact", Alpha8(3, 2), Filled(6), Made{3, 2, TextureFormat::Alpha8, false, 0, 6}},
      {"Alpha8LongerKeepsAll", Alpha8(3, 2), Filled(9), Made{3, 2, TextureFormat::Alpha8, false, 0, 9}},
      {"Alpha8Short", Alpha8(3, 2), Filled(5), std::nullopt, "5 bytes is shorter than the 6 bytes"},
      {"Alpha8Empty", Alpha8(1, 1), Bytes{}, std::nullopt, "shorter"},
      {"Alpha8ZeroWidth", Alpha8(0, 2), Filled(4), std::nullopt, "bad size 0x2"},
      {"Alpha8NegativeHeight", Alpha8(2, -1), Filled(4), std::nullopt, "bad size 2x-1"},
      {"Alpha8AboveTheLimit", Alpha8(16385, 1), Filled(16385), std::nullopt, "bad size 16385x1"},
  };
}

class TextureLoaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextureLoaderTest, LoadsOrRefusesWithTheReason) {
  const Case& c = GetParam();
  QuonTest::LogCapture log;
  auto tex = c.load(c.file);
  // A refusal must give a null texture together with a warning that names the reason, so a case
  // refused for another cause still fails.
  if (!c.made) {
    EXPECT_EQ(tex, nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, c.reason)) << "expected a warning with: " << c.reason;
    return;
  }
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->width(), c.made->width);
  EXPECT_EQ(tex->height(), c.made->height);
  EXPECT_EQ(tex->format(), c.made->format);
  EXPECT_EQ(tex->linear(), c.made->linear);
  EXPECT_FALSE(tex->mipChain());
  // The pixels must be applied exactly once.
  EXPECT_EQ(tex->applyCount(), 1);
  // The expected bytes are cut from the input file, so a wrong offset or length in the loader
  // shows up as a mismatch.
  const Bytes expected(c.file.begin() + static_cast<ptrdiff_t>(c.made->imageAt),
                       c.file.begin() + static_cast<ptrdiff_t>(c.made->imageAt + c.made->imageBytes));
  EXPECT_EQ(tex->GetRawTextureData(), expected);
  EXPECT_TRUE(log.Messages().empty());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Containers, TextureLoaderTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(TextureLoaderReadersTest, LittleAndBigEndianValues) {
  const Bytes d = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(TextureLoader::ToUInt16(d, 0, false), 0x0201);
  EXPECT_EQ(TextureLoader::ToUInt16(d, 0, true), 0x0102);
  // Bytes FE FF read low byte first give 0xFFFE, which is -2 as a signed value. Read the other way
  // they give 0xFEFF, or -257.
  EXPECT_EQ(TextureLoader::ToInt16(d, 8, false), -2);
  EXPECT_EQ(TextureLoader::ToInt16(d, 8, true), static_cast<int16_t>(0xFEFF));
  EXPECT_EQ(TextureLoader::ToUInt24(d, 0, false), 0x030201u);
  // Three bytes in a zeroed four-byte value, all four reversed.
  EXPECT_EQ(TextureLoader::ToUInt24(d, 0, true), 0x01020300u);
  // Three FF bytes give 16777215 and not -1, because the top byte of the result stays zero.
  EXPECT_EQ(TextureLoader::ToInt24(d, 9, false), 0xFFFFFF);  // no sign extension
  // Offset 1 shows that a value need not be aligned.
  EXPECT_EQ(TextureLoader::ToUInt32(d, 1, false), 0x05040302u);
  EXPECT_EQ(TextureLoader::ToUInt32(d, 1, true), 0x02030405u);
  EXPECT_EQ(TextureLoader::ToInt32(d, 8, false), -2);
  EXPECT_EQ(TextureLoader::ToUInt64(d, 0, false), 0x0807060504030201ull);
  EXPECT_EQ(TextureLoader::ToUInt64(d, 0, true), 0x0102030405060708ull);
  EXPECT_EQ(TextureLoader::ToInt64(d, 8, false), -2);
  EXPECT_EQ(TextureLoader::ToInt64(d, 8, true), static_cast<int64_t>(0xFEFFFFFFFFFFFFFFull));
}

TEST(TextureLoaderReadersTest, OutOfRangeThrows) {
  // With eight bytes the last valid start is 8 minus the value's width: 6 for two bytes, 5 for
  // three, 4 for four and 0 for eight. The throwing calls with a positive offset start one past
  // that.
  const Bytes d(8, 0);
  EXPECT_THROW(TextureLoader::ToUInt16(d, -1, false), std::out_of_range);
  EXPECT_THROW(TextureLoader::ToUInt16(d, 7, false), std::out_of_range);
  EXPECT_THROW(TextureLoader::ToUInt24(d, 6, true), std::out_of_range);
  EXPECT_THROW(TextureLoader::ToUInt32(d, 5, false), std::out_of_range);
  EXPECT_THROW(TextureLoader::ToUInt64(d, 1, false), std::out_of_range);
  EXPECT_THROW(TextureLoader::ToInt64(Bytes{}, 0, false), std::out_of_range);
  EXPECT_NO_THROW(TextureLoader::ToUInt64(d, 0, false));
  EXPECT_NO_THROW(TextureLoader::ToUInt24(d, 5, false));
}

}  // namespace
