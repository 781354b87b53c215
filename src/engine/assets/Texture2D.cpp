/*
 * Holds the format table, the size arithmetic built on it, and a texture's image bytes. Bytes
 * enter through LoadRawTextureData or LoadImage into data_; Apply can then hand them to uploaded_,
 * after which both loaders refuse new data. The format functions share one table, so a format
 * missing there has no name, no size and does not parse.
 */
#include "Texture2D.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ImageDecoder.h"
#include "engine/core/Log.h"

namespace Engine {
namespace {

// Block width and height are in pixels, blockBytes is the size of one block, and the minimums are
// block counts per axis. Uncompressed formats use 1x1 blocks.
struct FormatInfo {
  TextureFormat format;
  const char* name;
  int32_t blockW, blockH, blockBytes, minBlocksW, minBlocksH;
};

constexpr std::array<FormatInfo, 13> kFormats{{
    {TextureFormat::Alpha8, "Alpha8", 1, 1, 1, 1, 1},
    {TextureFormat::RGB24, "RGB24", 1, 1, 3, 1, 1},
    {TextureFormat::RGBA32, "RGBA32", 1, 1, 4, 1, 1},
    {TextureFormat::ETC1_RGB, "ETC1_RGB", 4, 4, 8, 1, 1},
    {TextureFormat::ETC2_RGB, "ETC2_RGB", 4, 4, 8, 1, 1},
    {TextureFormat::ETC2_RGBA, "ETC2_RGBA", 4, 4, 16, 1, 1},
    {TextureFormat::PVRTC_2BPP_RGB, "PVRTC_2BPP_RGB", 8, 4, 8, 2, 2},
    {TextureFormat::PVRTC_2BPP_RGBA, "PVRTC_2BPP_RGBA", 8, 4, 8, 2, 2},
    {TextureFormat::PVRTC_4BPP_RGB, "PVRTC_4BPP_RGB", 4, 4, 8, 2, 2},
    {TextureFormat::PVRTC_4BPP_RGBA, "PVRTC_4BPP_RGBA", 4, 4, 8, 2, 2},
    {TextureFormat::ASTC_6x6_RGB, "ASTC_6x6_RGB", 6, 6, 16, 1, 1},
    {TextureFormat::BC1, "BC1", 4, 4, 8, 1, 1},
    {TextureFormat::BC3, "BC3", 4, 4, 16, 1, 1},
}};

const FormatInfo* Info(TextureFormat format) {
  for (const auto& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

}  // namespace

const char* TextureFormatName(TextureFormat format) {
  const FormatInfo* f = Info(format);
  return f ? f->name : "Unknown";
}

std::optional<TextureFormat> ParseTextureFormat(std::string_view name) {
  for (const auto& f : kFormats) {
    if (name == f.name) return f.format;
  }
  return std::nullopt;
}

bool IsKnownTextureFormat(int32_t value) { return Info(static_cast<TextureFormat>(value)) != nullptr; }

uint64_t TextureDataSize(TextureFormat format, int32_t width, int32_t height) {
  const FormatInfo* f = Info(format);
  if (!f || width < 1 || height < 1 || width > kMaxTextureSize || height > kMaxTextureSize) return 0;
  // Partial blocks count as whole ones, then the format's minimum applies. ASTC_6x6_RGB at 10x10
  // needs 2x2 blocks, 64 bytes; PVRTC_2BPP_RGB at 8x8 covers 1x2 blocks, raised to 2x2, 32 bytes.
  const uint64_t bw = std::max<uint64_t>((static_cast<uint64_t>(width) + f->blockW - 1) / f->blockW, f->minBlocksW);
  const uint64_t bh = std::max<uint64_t>((static_cast<uint64_t>(height) + f->blockH - 1) / f->blockH, f->minBlocksH);
  return bw * bh * static_cast<uint64_t>(f->blockBytes);
}

Texture2D::Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear)
    : width_(std::clamp(width, 1, kMaxTextureSize)),
      height_(std::clamp(height, 1, kMaxTextureSize)),
      format_(format),
      mipChain_(mipChain),
      linear_(linear) {}

bool Texture2D::LoadRawTextureData(std::span<const uint8_t> data) {
  if (destroyed() || !readable_ || data.size() < TextureDataSize(format_, width_, height_)) return false;
  // Bytes beyond the first level's size are kept too, since TextureDataSize is only the lower
  // limit.
  data_.assign(data.begin(), data.end());
  return true;
}

void Texture2D::Apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
  if (destroyed()) return;
  ++applyCount_;
  // The readable_ test makes the handover happen once: a second call would otherwise replace
  // uploaded_ with the empty data_.
  if (makeNoLongerReadable && readable_) {
    readable_ = false;
    uploaded_ = std::move(data_);
    data_ = {};
  }
}

bool Texture2D::LoadImage(std::span<const uint8_t> data, bool markNonReadable) {
  if (destroyed() || !readable_) return false;
  std::string error;
  auto image = ImageDecoder::Decode(data, &error);
  if (!image) {
    Log::Warning("Texture2D.LoadImage: '" + name() + "': " + error);
    return false;
  }
  // Members change only from here on, so a failed decode leaves the old image intact.
  width_ = image->width;
  height_ = image->height;
  format_ = TextureFormat::RGBA32;
  const size_t stride = static_cast<size_t>(width_) * 4;
  data_.resize(image->rgba.size());
  // Flips the rows: with height 3, row 0 takes decoded row 2, row 1 takes row 1 and row 2 takes
  // row 0.
  for (int32_t y = 0; y < height_; ++y) {
    std::memcpy(&data_[static_cast<size_t>(y) * stride], &image->rgba[static_cast<size_t>(height_ - 1 - y) * stride],
                stride);
  }
  Apply(false, markNonReadable);
  return true;
}

void Texture2D::ReleaseData() {
  // Swapping with an empty temporary gives the memory back at once; clear() would keep the
  // capacity.
  std::vector<uint8_t>().swap(data_);
  std::vector<uint8_t>().swap(uploaded_);
}

}  // namespace Engine
