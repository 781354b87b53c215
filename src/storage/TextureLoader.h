#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/assets/Texture2D.h"

namespace QuonCore::Util {

// Reads GPU-compressed image files (KTX 1, PVR 3, ASTC, DDS with DXT1, raw Alpha8)
// from memory and makes a texture of the first image level, without a mip chain,
// with the image bytes uploaded as they are. Every loader returns none, with a warning
// in the engine log naming the reason, for data that is too short, of an unsupported
// kind, or whose header points past the data or asks for a size of 0 or above
// Engine::kMaxTextureSize. Nothing is read outside the array. Main thread only
// (textures are engine objects); the integer readers may run on any thread.
class TextureLoader {
 public:
  // KTX 1, ETC1 RGB, linear: mip-level count 1; the image after the key/value block
  // must hold at least the bytes ETC1 needs for width x height.
  static std::shared_ptr<Engine::Texture2D> LoadKTXTexture(std::span<const uint8_t> rawData);
  static std::shared_ptr<Engine::Texture2D> LoadKTXTexture(const std::vector<uint8_t>& rawData);
  // PVR 3, pixel format 0..3 = PVRTC 2 bpp RGB, 2 bpp RGBA, 4 bpp RGB, 4 bpp RGBA;
  // linear when the colour-space value is 0, sRGB otherwise.
  static std::shared_ptr<Engine::Texture2D> LoadPVRTexture(std::span<const uint8_t> rawData);
  static std::shared_ptr<Engine::Texture2D> LoadPVRTexture(const std::vector<uint8_t>& rawData);
  // ASTC file, 6x6 blocks, RGB, sRGB (the engine default); image from byte 16.
  static std::shared_ptr<Engine::Texture2D> LoadASTCTexture(std::span<const uint8_t> rawData);
  static std::shared_ptr<Engine::Texture2D> LoadASTCTexture(const std::vector<uint8_t>& rawData);
  // DDS with DXT1 (BC1) data, linear; width x height / 2 bytes from byte 128.
  static std::shared_ptr<Engine::Texture2D> LoadDXT1Texture(std::span<const uint8_t> rawData);
  static std::shared_ptr<Engine::Texture2D> LoadDXT1Texture(const std::vector<uint8_t>& rawData);
  // The whole array as 8-bit alpha of the given size (sRGB, the engine default).
  static std::shared_ptr<Engine::Texture2D> LoadAlpha8Texture(std::span<const uint8_t> rawData, int32_t width,
                                                              int32_t height);
  static std::shared_ptr<Engine::Texture2D> LoadAlpha8Texture(const std::vector<uint8_t>& rawData, int32_t width,
                                                              int32_t height);

  // Little-endian integers at `start`; with `convert` the bytes are reversed first
  // (big-endian). The 24-bit readers take 3 bytes into a zeroed 4-byte value and, when
  // converting, reverse all four (so the value lands in the upper three bytes, as the
  // containers' readers always did). A negative `start` or too few bytes from it throw
  // std::out_of_range naming `start`; the loaders check their bounds first and never
  // let that happen.
  static int16_t ToInt16(std::span<const uint8_t> data, int32_t start, bool convert);
  static uint16_t ToUInt16(std::span<const uint8_t> data, int32_t start, bool convert);
  static int32_t ToInt24(std::span<const uint8_t> data, int32_t start, bool convert);
  static uint32_t ToUInt24(std::span<const uint8_t> data, int32_t start, bool convert);
  static int32_t ToInt32(std::span<const uint8_t> data, int32_t start, bool convert);
  static uint32_t ToUInt32(std::span<const uint8_t> data, int32_t start, bool convert);
  static int64_t ToInt64(std::span<const uint8_t> data, int32_t start, bool convert);
  static uint64_t ToUInt64(std::span<const uint8_t> data, int32_t start, bool convert);
};

}  // namespace QuonCore::Util
