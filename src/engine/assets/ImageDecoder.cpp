#include "ImageDecoder.h"

// jpeglib.h uses FILE and size_t without including their headers.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>

#include "Texture2D.h"

namespace Engine {
namespace {

bool SizeAllowed(uint64_t width, uint64_t height, uint64_t maxPixels, std::string& error) {
  if (width < 1 || height < 1 || width > static_cast<uint64_t>(kMaxTextureSize) ||
      height > static_cast<uint64_t>(kMaxTextureSize) || width * height > maxPixels) {
    error = "image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is too large";
    return false;
  }
  return true;
}

// libpng's classic reader ends a failing call through the error function, which must
// not return: it jumps back to ReadPngPixels, whose frame holds nothing that needs a
// destructor. (The simplified reader is not used: it applies a gamma curve to 16-bit
// files without a gAMA chunk and mangles 16-bit interlaced ones.)
struct PngSource {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  char message[256] = {};
};

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message ? message : "error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "file truncated");
  std::memcpy(data, source->bytes.data() + source->at, length);
  source->at += length;
}

enum class PngStep { Done, Failed, TooLarge };

// Reads the header, sets every expansion to 8-bit RGBA (palette, low bit depths, grey,
// transparency chunk, missing alpha; 16-bit samples scaled with rounding), then the
// pixels, de-interlaced. `rows` and `out` are the caller's, so a jump leaves them whole.
PngStep ReadPngPixels(png_structp png, png_infop info, uint64_t maxPixels, DecodedImage& out,
                      std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return PngStep::Failed;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  if (width > static_cast<uint64_t>(kMaxTextureSize) || height > static_cast<uint64_t>(kMaxTextureSize) ||
      static_cast<uint64_t>(width) * height > maxPixels) {
    return PngStep::TooLarge;
  }
  const int colorType = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) {
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
    png_set_scale_16(png);
#else
    png_set_strip_16(png);
#endif
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row layout");
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.rgba.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  return PngStep::Done;
}

bool DecodePng(std::span<const uint8_t> bytes, uint64_t maxPixels, DecodedImage& out, std::string& error) {
  PngSource source{bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngFail, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "PNG: out of memory";
    return false;
  }
  png_set_read_fn(png, &source, PngRead);
  std::vector<png_bytep> rows;
  const PngStep step = ReadPngPixels(png, info, maxPixels, out, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (step == PngStep::TooLarge) {
    SizeAllowed(static_cast<uint64_t>(out.width), static_cast<uint64_t>(out.height), maxPixels, error);
    return false;
  }
  if (step == PngStep::Failed) {
    error = std::string("PNG: ") + source.message;
    out.rgba.clear();
    return false;
  }
  return true;
}

// libjpeg ends a failing call through error_exit, which must not return: it jumps back
// to DecodeJpeg, whose frame holds nothing that needs a destructor between the jump
// point and the library calls.
struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings are tolerated (extraneous bytes between markers are common), except the
// end of the data before the image is complete: a truncated file is refused rather
// than shown half grey.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JpegFail(cinfo);
}

// CMYK (Adobe files store it inverted) to RGBA, in place.
void CmykToRgba(std::vector<uint8_t>& pixels, bool inverted) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    int c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    pixels[i] = static_cast<uint8_t>(c * k / 255);
    pixels[i + 1] = static_cast<uint8_t>(m * k / 255);
    pixels[i + 2] = static_cast<uint8_t>(y * k / 255);
    pixels[i + 3] = 255;
  }
}

bool DecodeJpeg(std::span<const uint8_t> bytes, uint64_t maxPixels, DecodedImage& out, std::string& error) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = &JpegFail;
  errors.pub.emit_message = &JpegMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = std::string("JPEG: ") + errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeAllowed(cinfo.image_width, cinfo.image_height, maxPixels, error)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int32_t>(cinfo.output_width);
  out.height = static_cast<int32_t>(cinfo.output_height);
  const size_t stride = static_cast<size_t>(out.width) * 4;
  out.rgba.resize(stride * static_cast<size_t>(out.height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgba.data() + static_cast<size_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  const bool inverted = cinfo.saw_Adobe_marker;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (cmyk) CmykToRgba(out.rgba, inverted);
  return true;
}

}  // namespace

ImageDecoder::Format ImageDecoder::Sniff(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return Format::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return Format::Jpeg;
  return Format::Unknown;
}

std::optional<DecodedImage> ImageDecoder::Decode(std::span<const uint8_t> bytes, std::string* error,
                                                 uint64_t maxPixels) {
  DecodedImage image;
  std::string reason;
  bool ok = false;
  switch (Sniff(bytes)) {
    case Format::Png: ok = DecodePng(bytes, maxPixels, image, reason); break;
    case Format::Jpeg: ok = DecodeJpeg(bytes, maxPixels, image, reason); break;
    case Format::Unknown: reason = bytes.empty() ? "no image data" : "not a PNG or JPEG image"; break;
  }
  if (!ok) {
    if (error) *error = reason;
    return std::nullopt;
  }
  return image;
}

}  // namespace Engine
