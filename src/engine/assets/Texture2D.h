#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Asset.h"

namespace Engine {

// GPU formats a texture can hold, as uploaded; the software renderer decodes what it draws.
enum class TextureFormat : int32_t {
  Alpha8 = 1,          // 8-bit alpha
  RGB24 = 2,           // 8 bits per channel
  RGBA32 = 3,          // 8 bits per channel
  ETC1_RGB = 4,        // 4x4 blocks of 8 bytes
  ETC2_RGB = 5,        // 4x4 blocks of 8 bytes
  ETC2_RGBA = 6,       // 4x4 blocks of 16 bytes
  PVRTC_2BPP_RGB = 7,  // 8x4 blocks of 8 bytes, at least 2x2 blocks
  PVRTC_2BPP_RGBA = 8,
  PVRTC_4BPP_RGB = 9,  // 4x4 blocks of 8 bytes, at least 2x2 blocks
  PVRTC_4BPP_RGBA = 10,
  ASTC_6x6_RGB = 11,  // 6x6 blocks of 16 bytes
  BC1 = 12,           // 4x4 blocks of 8 bytes
  BC3 = 13,           // 4x4 blocks of 16 bytes: alpha, then BC1 colours
};

const char* TextureFormatName(TextureFormat format);
// Parses a TextureFormatName text; none when unknown.
std::optional<TextureFormat> ParseTextureFormat(std::string_view name);
bool IsKnownTextureFormat(int32_t value);
// Bytes of one image level of that size; 0 for a size outside 1..kMaxTextureSize.
uint64_t TextureDataSize(TextureFormat format, int32_t width, int32_t height);

constexpr int32_t kMaxTextureSize = 16384;

// A 2D texture of a fixed format. The raw image bytes are kept as uploaded; Apply
// marks them as sent and, when asked, drops the CPU copy (they stay as the drawn
// copy). Main thread only.
class Texture2D : public Asset {
 public:
  // Sizes are clamped to 1..kMaxTextureSize.
  Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  TextureFormat format() const { return format_; }
  bool mipChain() const { return mipChain_; }
  bool linear() const { return linear_; }
  bool isReadable() const { return readable_; }
  int32_t applyCount() const { return applyCount_; }

  // Replaces the image bytes, kept as given; false (nothing changed) when the texture
  // is destroyed or no longer readable, or holds fewer than TextureDataSize bytes.
  bool LoadRawTextureData(std::span<const uint8_t> data);
  // The kept bytes; empty once the texture is destroyed or made unreadable.
  const std::vector<uint8_t>& GetRawTextureData() const { return data_; }
  // What the GPU holds, for drawing: the kept bytes, or once made unreadable the bytes
  // last applied (an unreadable texture still draws).
  const std::vector<uint8_t>& drawnData() const { return readable_ ? data_ : uploaded_; }
  void Apply(bool updateMipmaps = false, bool makeNoLongerReadable = false);
  // Decodes a PNG or JPEG file (ImageDecoder) into this texture: its size and format
  // become the image's, RGBA32, its bytes the pixels with the rows bottom to top, and
  // it is applied (made unreadable, as Apply does, when `markNonReadable`). False, and
  // nothing changes, for data that does not decode (the reason is logged as a
  // warning) or a texture that is destroyed or no longer readable.
  bool LoadImage(std::span<const uint8_t> data, bool markNonReadable = false);

 protected:
  void ReleaseData() override;

 private:
  int32_t width_, height_;
  TextureFormat format_;
  bool mipChain_, linear_;
  bool readable_ = true;
  int32_t applyCount_ = 0;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> uploaded_;  // the CPU copy handed over when made unreadable
};

}  // namespace Engine
