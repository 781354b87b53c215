/*
 * Checks the route from raw file bytes to engine assets and textures. Builders in the anonymous
 * namespace assemble small KTX and WAV files in memory, with parameters that introduce one
 * deliberate defect at a time. The readers under test return an empty optional on refusal and can
 * explain it through an error string, so tables of cases pair an input with a format, samples or a
 * refusal. The WAV round trip goes one step further and decodes a written file into a playable
 * clip. The last test covers texture storage, where the byte count must match the format's block
 * layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/ByteIO.h"
#include "engine/assets/Texture2D.h"

using namespace Engine;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A KTX 1 file with one level; `reversed` writes every header value byte-reversed.
Bytes Ktx(uint32_t internalFormat, uint32_t w, uint32_t h, uint32_t imageSize, uint32_t levels = 1,
          bool reversed = false, uint32_t kvBytes = 0) {
  // The 12-byte identifier is plain bytes and keeps its order even in a reversed file; only the
  // 32-bit values after it are swapped.
  Bytes out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  ByteWriter wr(out);
  auto put = [&](uint32_t v) { wr.U32(reversed ? __builtin_bswap32(v) : v); };
  // The endianness mark goes through the same swap as the rest, so a reversed file starts its
  // header with 01 02 03 04 reversed in turn, and that is what tells a reader to swap the
  // remaining values.
  put(0x04030201);
  // The order is fixed by KTX 1: type, type size, format, internal format, base format, width,
  // height, depth, array elements, faces, levels, key/value bytes. Zero type and format mark
  // compressed data.
  for (uint32_t v : {0u, 1u, 0u, internalFormat, 0u, w, h, 0u, 0u, 1u, levels, kvBytes}) put(v);
  out.insert(out.end(), kvBytes, 0);
  // The level's size follows the key/value block, so a reader that ignores kvBytes would take zero
  // padding for the image size.
  put(imageSize);
  out.insert(out.end(), imageSize, 0x5A);
  return out;
}

// riffDelta and dataDelta falsify only the declared sizes, never the bytes written, so a case can
// claim more data than the file holds. Odd-sized data gets no pad byte at the end, which means the
// reader must accept a file that stops right after its samples.
Bytes Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data, int32_t riffDelta = 0,
          int32_t dataDelta = 0, bool extensible = false) {
  Bytes out;
  ByteWriter w(out);
  const uint32_t fmtSize = extensible ? 40 : 16;
  w.Text("RIFF");
  // Provisional: this sum leaves out the 12 bytes of the LIST chunk (8 header, 3 text, 1 padding)
  // and is overwritten once the whole file is built.
  w.U32(static_cast<uint32_t>(4 + 8 + fmtSize + 8 + data.size() + riffDelta));
  w.Text("WAVE");
  w.Text("LIST");  // a chunk the reader skips, odd-sized to exercise the padding
  // The declared size is 3 without the pad byte. A reader that moves on by 3 instead of 4 lands
  // one byte early and misses the "fmt " tag.
  w.U32(3);
  w.Text("abc");
  w.U8(0);
  w.Text("fmt ");
  w.U32(fmtSize);
  // 0xFFFE says that the real format code sits in the extension below.
  w.U16(extensible ? 0xFFFE : format);
  w.U16(channels);
  w.U32(rate);
  w.U32(rate * channels * bits / 8);
  w.U16(static_cast<uint16_t>(channels * bits / 8));
  w.U16(bits);
  if (extensible) {
    // The extension is 22 bytes: valid bits (2), channel mask (4) and a 16-byte subformat whose
    // first two bytes are the format code. With the 2-byte size field this brings the chunk from
    // 16 to 40.
    w.U16(22);
    w.U16(bits);
    w.U32(0);
    w.U16(format);
    out.insert(out.end(), 14, 0);
  }
  w.Text("data");
  w.U32(static_cast<uint32_t>(data.size() + dataDelta));
  w.Bytes(data);
  // The outer length covers the skipped chunk too.
  const uint32_t riff = static_cast<uint32_t>(out.size() - 8 + riffDelta);
  w.PatchU32(4, riff);
  return out;
}

}  // namespace

TEST(AssetSourceTest, KtxFilesGiveTheirFirstLevelInTheMatchingFormat) {
  struct Case {
    const char* what;
    Bytes file;
    std::optional<TextureFormat> format;
  };
  // Sizes count whole blocks. ETC1 8x8 is 2x2 blocks of 8 bytes, 32; ASTC 6x6 rounds 7x7 up to 2x2
  // blocks of 16 bytes, 64; BC3 rounds 5x5 up the same way. PVRTC has a minimum of 2x2 blocks, so
  // a 4x4 image still takes 32 bytes. An absent format means the file must be refused.
  const std::vector<Case> cases = {
      {"ETC1 8x8", Ktx(0x8D64, 8, 8, 32), TextureFormat::ETC1_RGB},
      {"byte-reversed header", Ktx(0x8D64, 8, 8, 32, 1, true), TextureFormat::ETC1_RGB},
      {"key/value block skipped", Ktx(0x9278, 4, 4, 16, 1, false, 12), TextureFormat::ETC2_RGBA},
      {"ASTC 6x6 of 7x7", Ktx(0x93B4, 7, 7, 64), TextureFormat::ASTC_6x6_RGB},
      {"PVRTC minimum blocks", Ktx(0x8C01, 4, 4, 32), TextureFormat::PVRTC_2BPP_RGB},
      {"BC3 of 5x5", Ktx(0x83F3, 5, 5, 64), TextureFormat::BC3},
      {"two levels", Ktx(0x8D64, 8, 8, 32, 2), std::nullopt},
      {"image size off by one", Ktx(0x8D64, 8, 8, 31), std::nullopt},
      {"unknown format", Ktx(0x1234, 8, 8, 32), std::nullopt},
      {"zero width", Ktx(0x8D64, 0, 8, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    auto image = AssetSource::ReadKtx(c.file, &error);
    // Stops the test on a mismatch, so the format dereferenced below is known to be present.
    ASSERT_EQ(image.has_value(), c.format.has_value()) << c.what << ": " << error;
    if (image) {
      EXPECT_EQ(image->format, *c.format) << c.what;
    }
  }
  // The header still promises 32 bytes but 31 remain. Passing a null error pointer also checks
  // that the reason is optional.
  Bytes truncated = Ktx(0x8D64, 8, 8, 32);
  truncated.pop_back();
  EXPECT_FALSE(AssetSource::ReadKtx(truncated, nullptr));
}

TEST(AssetSourceTest, NetpbmFilesGiveRgbOrAlphaTextures) {
  auto rgb = AssetSource::ReadNetpbm(ToBytes("P6\n# a comment\n2 1\n255\n" + std::string(6, 'x')), nullptr);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->format, TextureFormat::RGB24);
  EXPECT_EQ(rgb->width, 2);
  auto gray = AssetSource::ReadNetpbm(ToBytes("P5 3 2 255 " + std::string(6, 'y')), nullptr);
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->format, TextureFormat::Alpha8);
  // In order: the text variant P3, a maximum value that needs two bytes per sample, 5 bytes of
  // pixels where 2x1 RGB needs 6, and a width of 99999.
  for (const char* bad : {"P3\n1 1\n255\n...", "P6\n2 1\n65535\n", "P6\n2 1\n255\nshort", "P6\n99999 1\n255\n"}) {
    EXPECT_FALSE(AssetSource::ReadNetpbm(ToBytes(bad), nullptr)) << bad;
  }
}

TEST(AssetSourceTest, JsonDescriptionsAndTheirReferences) {
  std::string error;
  auto asset = AssetSource::FromFile("ui/panel.prefab.json",
                                     ToBytes(R"({"$name":"Main","bg":{"$asset":"x.ppm","$bundle":"art.bundle"},
                                                 "self":{"$asset":"y.ppm"},"node":{"$object":"A/B"}})"),
                                     &error);
  ASSERT_TRUE(asset) << error;
  // Only the final .json is dropped from the name; the .prefab left behind is what supplies the
  // type when the text has no $type.
  EXPECT_EQ(asset->name, "ui/panel.prefab");
  EXPECT_EQ(asset->kind, AssetKind::Serialized);
  // Just the two $asset entries count as references. The $object entry points into a scene and
  // stays a field.
  ASSERT_EQ(asset->references.size(), 2u);
  EXPECT_EQ(asset->references[0].bundle, "art.bundle");
  EXPECT_EQ(asset->references[1].bundle, "");
  auto parts = AssetPayload::DecodeSerialized(asset->payload);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->typeName, "ObjectTemplate");  // from the extension
  EXPECT_EQ(parts->objectName, "Main");
  EXPECT_EQ(parts->fields["node"].objectRef()->path, "A/B");
  // $name has moved to objectName and must not show up a second time as an ordinary field.
  EXPECT_EQ(parts->fields.Find("$name"), nullptr);

  // The .asset extension implies no type, so the text itself must bring one; the root must be an
  // object, and an empty $type is no better than a missing one.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"x.asset", R"({"no":"type"})"},
      {"x.asset", "[1,2]"},
      {"x.asset", "{not json"},
      {"x.json", R"({"$type":""})"},
  };
  for (const auto& [name, text] : bad) EXPECT_FALSE(AssetSource::FromFile(name, ToBytes(text), &error)) << text;
  // Other files are raw bytes.
  auto raw = AssetSource::FromFile("a/b.lua", ToBytes("return 1"), &error);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->kind, AssetKind::Raw);
}

TEST(WavTest, SampleFormatsReadAsFloats) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<float> samples;
  };
  // Integers are little-endian and divided by half their range: 8-bit 0xC0 is (192 - 128) / 128 =
  // 0.5, 16-bit 0x4000 is 16384 / 32768 = 0.5, 24-bit 0x400000 is 0.5 of 2^23. In the last case a
  // stereo 16-bit frame takes 4 bytes, so the fifth byte is dropped.
  const std::vector<Case> cases = {
      {"8-bit unsigned", Wav(1, 1, 8000, 8, {0x80, 0xC0, 0x00}), {0.0f, 0.5f, -1.0f}},
      {"16-bit", Wav(1, 2, 44100, 16, {0x00, 0x40, 0x00, 0xC0}), {0.5f, -0.5f}},
      {"24-bit", Wav(1, 1, 48000, 24, {0x00, 0x00, 0x40}), {0.5f}},
      {"32-bit", Wav(1, 1, 48000, 32, {0x00, 0x00, 0x00, 0xC0}), {-0.5f}},
      {"float", Wav(3, 1, 48000, 32, {0x00, 0x00, 0x80, 0x3E}), {0.25f}},
      {"extensible 16-bit", Wav(1, 1, 8000, 16, {0xFF, 0x7F}, 0, 0, true), {32767.0f / 32768.0f}},
      {"half a frame ignored", Wav(1, 2, 8000, 16, {0x00, 0x40, 0x00, 0xC0, 0x11}), {0.5f, -0.5f}},
  };
  for (const auto& c : cases) {
    std::string error;
    auto wav = ReadWav(c.file, &error);
    ASSERT_TRUE(wav) << c.what << ": " << error;
    ASSERT_EQ(wav->samples.size(), c.samples.size()) << c.what;
    for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_NEAR(wav->samples[i], c.samples[i], 1e-6) << c.what;
  }
}

TEST(WavTest, MalformedFilesAreRefused) {
  const Bytes pcm = {0, 0, 0, 0};
  Bytes noData = Wav(1, 1, 8000, 16, pcm);
  // Counts back over 4 sample bytes, the 4-byte size and the 4-byte tag, so it depends on pcm
  // holding exactly 4 bytes.
  noData[noData.size() - 4 - 4 - 4] = 'x';  // "data" renamed: a chunk the reader skips
  struct Case {
    const char* what;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"RIFF longer than the file", Wav(1, 1, 8000, 16, pcm, 1)},
      {"data longer than the file", Wav(1, 1, 8000, 16, pcm, 0, 2)},
      {"no data chunk", noData},
      {"ADPCM", Wav(2, 1, 8000, 16, pcm)},
      {"12-bit", Wav(1, 1, 8000, 12, pcm)},
      {"no channels", Wav(1, 0, 8000, 16, pcm)},
      {"zero rate", Wav(1, 1, 0, 16, pcm)},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadWav(c.file, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(WavTest, WrittenFilesReadBackAndBecomeClips) {
  const std::vector<float> samples = {0.0f, 0.25f, -1.0f, 1.0f, 0.5f, -0.5f};
  // Six interleaved samples over 3 channels make 2 frames; samples() and length() count frames,
  // not single values.
  const Bytes file = WriteWav16(samples, 3, 22050);
  auto clip = AssetPayload::Decode("sfx/beep.wav", AssetKind::Audio, file, nullptr);
  auto audio = std::dynamic_pointer_cast<AudioClip>(clip);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->name(), "beep");
  EXPECT_EQ(audio->channels(), 3);
  EXPECT_EQ(audio->samples(), 2);
  EXPECT_FLOAT_EQ(audio->length(), 2.0f / 22050);
  std::vector<float> tail(3);
  // The offset is in frames too: frame 1 holds values 3 to 5, so the last one read is -0.5. The
  // tolerance leaves room for 16-bit rounding, a step of about 0.00003.
  ASSERT_TRUE(audio->GetData(tail, 1));
  EXPECT_NEAR(tail[2], -0.5f, 1e-4);
  // Frame 3 lies past the 2 frames of the clip.
  EXPECT_FALSE(audio->GetData(tail, 3));
}

TEST(TextureTest, DataSizesFollowTheBlockLayoutOfEachFormat) {
  struct Case {
    TextureFormat format;
    int32_t w, h;
    uint64_t bytes;
  };
  // Worked sizes: RGBA32 is 3 * 5 * 4 = 60, and RGB24 rows have no padding, 3 * 3 = 9. ASTC 6x6 of
  // 12x13 is 2x3 blocks of 16 bytes, 96. PVRTC 2bpp blocks are 8x4 pixels, so 16x8 is 4 blocks of
  // 8 bytes. A zero or oversized side gives 0 instead of a size.
  const std::vector<Case> cases = {
      {TextureFormat::RGBA32, 3, 5, 60},          {TextureFormat::RGB24, 3, 1, 9},
      {TextureFormat::ETC1_RGB, 5, 5, 32},        {TextureFormat::ETC2_RGBA, 4, 4, 16},
      {TextureFormat::PVRTC_4BPP_RGBA, 1, 1, 32}, {TextureFormat::PVRTC_2BPP_RGB, 16, 8, 32},
      {TextureFormat::ASTC_6x6_RGB, 12, 13, 96},  {TextureFormat::BC1, 8, 4, 16},
      {TextureFormat::Alpha8, 0, 4, 0},           {TextureFormat::Alpha8, kMaxTextureSize + 1, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextureDataSize(c.format, c.w, c.h), c.bytes) << TextureFormatName(c.format) << " " << c.w << "x" << c.h;
  }
  // A 4x4 ETC1 texture is a single 8-byte block, so 7 bytes are refused and 8 are taken.
  Texture2D tex(4, 4, TextureFormat::ETC1_RGB, false, true);
  EXPECT_FALSE(tex.LoadRawTextureData(Bytes(7)));
  EXPECT_TRUE(tex.LoadRawTextureData(Bytes(8, 1)));
  // The second argument gives up the readable copy: afterwards the data reads as empty and even a
  // correctly sized load is refused.
  tex.Apply(false, true);
  EXPECT_FALSE(tex.isReadable());
  EXPECT_TRUE(tex.GetRawTextureData().empty());
  EXPECT_FALSE(tex.LoadRawTextureData(Bytes(8, 1)));
}
