/*
 * Turns image containers held in memory into textures by reading a few header fields at fixed
 * offsets and handing the still-compressed image bytes to the engine. Each loader first checks a
 * minimum length that covers its fixed header reads, then works out size, format and image range.
 * All loaders end in Finish, which checks that range against the data and the format's need before
 * Make uploads it. Refusals go through Reject, so a caller sees a null pointer and the log holds
 * the reason. Nothing is kept between calls.
 */
#include "TextureLoader.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/Log.h"

namespace QuonCore::Util {
namespace {

using Engine::Texture2D;
using Engine::TextureFormat;

// Reads `n` bytes at `start` into the low bytes of a zeroed value, little-endian;
// `convert` reverses all `width` bytes of the value (the 24-bit readers reverse four).
uint64_t ReadRaw(std::span<const uint8_t> data, int32_t start, size_t n, size_t width, bool convert) {
  // The sign test has to come first: -1 cast to 64 bits plus 2 would wrap to 1 and pass the length
  // test.
  if (start < 0 || static_cast<uint64_t>(start) + n > data.size()) {
    throw std::out_of_range("start " + std::to_string(start) + " with " + std::to_string(n) + " bytes is outside " +
                            std::to_string(data.size()) + " bytes");
  }
  uint8_t bytes[8] = {};
  for (size_t i = 0; i < n; ++i) bytes[i] = data[static_cast<size_t>(start) + i];
  uint64_t v = 0;
  // Runs over `width`, not `n`, so padding zeros take part in the reversal. The bytes 01 02 03
  // with n 3 and width 4 give 0x030201 unconverted, and 0x01020300 converted.
  for (size_t i = 0; i < width; ++i) {
    const uint8_t b = convert ? bytes[width - 1 - i] : bytes[i];
    v |= static_cast<uint64_t>(b) << (8 * i);
  }
  return v;
}

// Returns the null texture itself, so a failed check can log and leave its loader in one
// statement.
std::shared_ptr<Texture2D> Reject(const char* container, const std::string& why) {
  Engine::Log::Warning(std::string("TextureLoader: ") + container + ": " + why);
  return nullptr;
}

// Compares in 64 bits before anything is narrowed to int32_t, so a header value of 0xFFFFFFFF is
// judged as 4294967295 and not as -1.
bool SizeOk(uint64_t width, uint64_t height) {
  return width >= 1 && height >= 1 && width <= static_cast<uint64_t>(Engine::kMaxTextureSize) &&
         height <= static_cast<uint64_t>(Engine::kMaxTextureSize);
}

std::string SizeText(uint64_t width, uint64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// Makes the texture from `image`, which the caller has checked holds at least what
// the format needs for the size.
std::shared_ptr<Texture2D> Make(uint64_t width, uint64_t height, TextureFormat format, bool linear,
                                std::span<const uint8_t> image) {
  auto tex =
      std::make_shared<Texture2D>(static_cast<int32_t>(width), static_cast<int32_t>(height), format, false, linear);
  // Apply runs only after the engine has accepted the bytes; on a refusal the new texture is
  // dropped and the warning names the format, since the container is not known here.
  if (!tex->LoadRawTextureData(image)) return Reject(Engine::TextureFormatName(format), "upload refused");
  tex->Apply();
  return tex;
}

// Checks the image [offset, offset + length) against the data and the format's need.
// `length` is what the container says; the format's size for width x height must fit.
std::shared_ptr<Texture2D> Finish(const char* container, std::span<const uint8_t> data, uint64_t width, uint64_t height,
                                  TextureFormat format, bool linear, uint64_t offset, uint64_t length) {
  // Must precede the TextureDataSize call below, which takes the size as int32_t.
  if (!SizeOk(width, height)) return Reject(container, "bad size " + SizeText(width, height));
  // Testing `offset` first keeps the subtraction from wrapping, and comparing with the remainder
  // avoids a sum that could overflow. With 100 bytes and offset 80, a length of 30 is refused
  // because only 20 remain.
  if (offset > data.size() || length > data.size() - offset) {
    return Reject(container, "image at " + std::to_string(offset) + " of " + std::to_string(length) +
                                 " bytes points past the end of " + std::to_string(data.size()) + " bytes");
  }
  const uint64_t need = Engine::TextureDataSize(format, static_cast<int32_t>(width), static_cast<int32_t>(height));
  // Only a shortfall is refused; a longer image passes, and its surplus bytes go to the upload
  // with the rest.
  if (length < need) {
    return Reject(container, "image of " + std::to_string(length) + " bytes is shorter than the " +
                                 std::to_string(need) + " bytes " + Engine::TextureFormatName(format) + " needs for " +
                                 SizeText(width, height));
  }
  return Make(width, height, format, linear, data.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
}

}  // namespace

int16_t TextureLoader::ToInt16(std::span<const uint8_t> data, int32_t start, bool convert) {
  return static_cast<int16_t>(ToUInt16(data, start, convert));
}
uint16_t TextureLoader::ToUInt16(std::span<const uint8_t> data, int32_t start, bool convert) {
  return static_cast<uint16_t>(ReadRaw(data, start, 2, 2, convert));
}
// There is no sign extension from bit 23: FF FF FF gives 16777215 unconverted, while converted it
// becomes 0xFFFFFF00, which is -256.
int32_t TextureLoader::ToInt24(std::span<const uint8_t> data, int32_t start, bool convert) {
  return static_cast<int32_t>(ToUInt24(data, start, convert));
}
// Only three bytes have to exist at `start`, so a field in the last three bytes of the data can
// still be read.
uint32_t TextureLoader::ToUInt24(std::span<const uint8_t> data, int32_t start, bool convert) {
  return static_cast<uint32_t>(ReadRaw(data, start, 3, 4, convert));
}
int32_t TextureLoader::ToInt32(std::span<const uint8_t> data, int32_t start, bool convert) {
  return static_cast<int32_t>(ToUInt32(data, start, convert));
}
uint32_t TextureLoader::ToUInt32(std::span<const uint8_t> data, int32_t start, bool convert) {
  return static_cast<uint32_t>(ReadRaw(data, start, 4, 4, convert));
}
int64_t TextureLoader::ToInt64(std::span<const uint8_t> data, int32_t start, bool convert) {
  return static_cast<int64_t>(ToUInt64(data, start, convert));
}
uint64_t TextureLoader::ToUInt64(std::span<const uint8_t> data, int32_t start, bool convert) {
  return ReadRaw(data, start, 8, 8, convert);
}

std::shared_ptr<Texture2D> TextureLoader::LoadKTXTexture(std::span<const uint8_t> rawData) {
  static constexpr char kName[] = "KTX";
  // More than 64 bytes guarantees the fixed header reads below, the last of which covers bytes 60
  // to 63.
  if (rawData.size() <= 64) return Reject(kName, "file of " + std::to_string(rawData.size()) + " bytes is too short");
  // The marker is read unconverted to learn the file's byte order, so this must come before the
  // other fields. Bytes 01 02 03 04 mean little-endian; any other value turns conversion on.
  const bool convert = ToUInt32(rawData, 12, false) != 0x04030201u;
  const uint32_t width = ToUInt32(rawData, 36, convert);
  const uint32_t height = ToUInt32(rawData, 40, convert);
  const uint32_t levels = ToUInt32(rawData, 56, convert);
  if (levels != 1) return Reject(kName, std::to_string(levels) + " mip levels, only 1 is supported");
  const uint64_t keyValueBytes = ToUInt32(rawData, 60, convert);
  // Summed in 64 bits, so a huge block length cannot wrap round to a small offset. A block of 28
  // bytes puts the image size at 92 and the image at 96.
  const uint64_t sizeAt = 64 + keyValueBytes;
  // Leaves room for the four-byte size field and keeps its position within the int32_t that the
  // reader takes.
  if (sizeAt + 4 > rawData.size() || sizeAt > static_cast<uint64_t>(INT32_MAX)) {
    return Reject(kName, "key/value block of " + std::to_string(keyValueBytes) + " bytes points past the end");
  }
  const uint64_t imageSize = ToUInt32(rawData, static_cast<int32_t>(sizeAt), convert);
  return Finish(kName, rawData, width, height, TextureFormat::ETC1_RGB, true, sizeAt + 4, imageSize);
}

std::shared_ptr<Texture2D> TextureLoader::LoadPVRTexture(std::span<const uint8_t> rawData) {
  static constexpr char kName[] = "PVR";
  if (rawData.size() <= 64) return Reject(kName, "file of " + std::to_string(rawData.size()) + " bytes is too short");
  // All eight bytes are read as one number, so anything set in the upper half makes it exceed 3
  // and be refused.
  const uint64_t pixelFormat = ToUInt64(rawData, 8, false);
  static constexpr TextureFormat kFormats[] = {TextureFormat::PVRTC_2BPP_RGB, TextureFormat::PVRTC_2BPP_RGBA,
                                               TextureFormat::PVRTC_4BPP_RGB, TextureFormat::PVRTC_4BPP_RGBA};
  // Guards the index into kFormats, whose order must match the values 0 to 3.
  if (pixelFormat > 3) return Reject(kName, "unsupported pixel format " + std::to_string(pixelFormat));
  const bool linear = ToUInt32(rawData, 16, false) == 0;
  const uint32_t height = ToUInt32(rawData, 24, false);
  const uint32_t width = ToUInt32(rawData, 28, false);
  const uint32_t levels = ToUInt32(rawData, 44, false);
  if (levels != 1) return Reject(kName, std::to_string(levels) + " mip levels, only 1 is supported");
  // One metadata entry follows the 52-byte header; its data size is the last field of
  // the entry's 12-byte head.
  const uint64_t offset = 64 + static_cast<uint64_t>(ToUInt32(rawData, 60, false));
  // Keeps the subtraction in the next statement from wrapping. Metadata of 15 bytes puts the image
  // at 79, and everything from there to the end counts as the image.
  if (offset > rawData.size()) return Reject(kName, "metadata points past the end");
  return Finish(kName, rawData, width, height, kFormats[pixelFormat], linear, offset, rawData.size() - offset);
}

std::shared_ptr<Texture2D> TextureLoader::LoadASTCTexture(std::span<const uint8_t> rawData) {
  static constexpr char kName[] = "ASTC";
  if (rawData.size() <= 16) return Reject(kName, "file of " + std::to_string(rawData.size()) + " bytes is too short");
  // Width bytes 00 02 00 read as 512.
  const uint32_t width = ToUInt24(rawData, 7, false);
  const uint32_t height = ToUInt24(rawData, 10, false);
  return Finish(kName, rawData, width, height, TextureFormat::ASTC_6x6_RGB, false, 16, rawData.size() - 16);
}

std::shared_ptr<Texture2D> TextureLoader::LoadDXT1Texture(std::span<const uint8_t> rawData) {
  static constexpr char kName[] = "DDS";
  if (rawData.size() <= 128) return Reject(kName, "file of " + std::to_string(rawData.size()) + " bytes is too short");
  const uint32_t height = ToUInt32(rawData, 12, false);
  const uint32_t width = ToUInt32(rawData, 16, false);
  // Finish repeats this test, but the size is already narrowed to int32_t for the length
  // calculation below.
  if (!SizeOk(width, height)) return Reject(kName, "bad size " + SizeText(width, height));
  // Half a byte per pixel, in whole 4x4 blocks: sizes that are not multiples of 4
  // still need their partial blocks.
  const uint64_t length =
      Engine::TextureDataSize(TextureFormat::BC1, static_cast<int32_t>(width), static_cast<int32_t>(height));
  // The length is the computed need, so a truncated file fails Finish's range test, and bytes
  // after the first image are left out of the upload. A 5x5 image takes 2x2 blocks of 8 bytes, 32
  // in all.
  return Finish(kName, rawData, width, height, TextureFormat::BC1, true, 128, length);
}

std::shared_ptr<Texture2D> TextureLoader::LoadAlpha8Texture(std::span<const uint8_t> rawData, int32_t width,
                                                            int32_t height) {
  static constexpr char kName[] = "Alpha8";
  // Tested while still signed, so the warning shows -1 as given and not as a huge unsigned number.
  if (width < 1 || height < 1) return Reject(kName, "bad size " + std::to_string(width) + "x" + std::to_string(height));
  return Finish(kName, rawData, static_cast<uint64_t>(width), static_cast<uint64_t>(height), TextureFormat::Alpha8,
                false, 0, rawData.size());
}

// The explicit span here and in the overloads below selects the span version; passing the vector
// on as it is would call the same overload again without end. The span only borrows the vector's
// bytes.
std::shared_ptr<Texture2D> TextureLoader::LoadKTXTexture(const std::vector<uint8_t>& rawData) {
  return LoadKTXTexture(std::span<const uint8_t>(rawData));
}
std::shared_ptr<Texture2D> TextureLoader::LoadPVRTexture(const std::vector<uint8_t>& rawData) {
  return LoadPVRTexture(std::span<const uint8_t>(rawData));
}
std::shared_ptr<Texture2D> TextureLoader::LoadASTCTexture(const std::vector<uint8_t>& rawData) {
  return LoadASTCTexture(std::span<const uint8_t>(rawData));
}
std::shared_ptr<Texture2D> TextureLoader::LoadDXT1Texture(const std::vector<uint8_t>& rawData) {
  return LoadDXT1Texture(std::span<const uint8_t>(rawData));
}
std::shared_ptr<Texture2D> TextureLoader::LoadAlpha8Texture(const std::vector<uint8_t>& rawData, int32_t width,
                                                            int32_t height) {
  return LoadAlpha8Texture(std::span<const uint8_t>(rawData), width, height);
}

}  // namespace QuonCore::Util
