/*
 * Paints pictures in memory, stores them as image files and reads PNG files back for comparison.
 * Everything passes through Picture, whose rows are packed without padding at four bytes a pixel,
 * and the writers trust its width and height to match its buffer. Failures to open a file come
 * back as false or an empty optional, but an error inside libjpeg ends the process, as its
 * standard handler does.
 */
#pragma once
// PNG and JPEG files for the image service tests, written and read with the same
// Debian libraries the plugin uses, independently of the plugin's own code.
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QuonPluginTest {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The point must lie inside the picture. In one 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4
  // = 92.
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

using PixelFn = std::function<void(int x, int y, uint8_t* rgba)>;

// The buffer starts zeroed, so bytes that fill leaves alone stay 0.
inline Picture Make(int w, int h, const PixelFn& fill) {
  Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fill(x, y, &p.rgba[(static_cast<size_t>(y) * w + x) * 4]);
  return p;
}

inline bool WritePng(const std::string& path, const Picture& p) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(p.width);
  png.height = static_cast<png_uint_32>(p.height);
  png.format = PNG_FORMAT_RGBA;
  // The second 0 is the row stride and stands for tightly packed rows.
  return png_image_write_to_file(&png, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

// The file's pixels and whether it has an alpha channel.
inline std::optional<Picture> ReadPng(const std::string& path, bool* hasAlpha = nullptr) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Has to be read before the next line replaces the file's own format with the requested one.
  if (hasAlpha) *hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE depends on the format, so RGBA must be set by now to get four bytes a pixel.
  Picture p{static_cast<int>(png.width), static_cast<int>(png.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, p.rgba.data(), 0, nullptr)) return std::nullopt;
  return p;
}

inline bool WriteJpeg(const std::string& path, const Picture& p) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(p.width);
  info.image_height = static_cast<JDIMENSION>(p.height);
  info.input_components = 4;
  // A libjpeg-turbo extension that takes the four-byte pixels as they are; JPEG stores no alpha.
  // It must be set before jpeg_set_defaults, which derives its settings from it.
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPROW>(&p.rgba[static_cast<size_t>(info.next_scanline) * p.width * 4]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
  return true;
}

inline bool IsJpeg(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char m[3] = {};
  // A file shorter than three bytes fails the read count and is not a JPEG.
  const bool ok = std::fread(m, 1, 3, f) == 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF;
  std::fclose(f);
  return ok;
}

}  // namespace QuonPluginTest
