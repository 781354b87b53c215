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

// libpng's simplified reader keeps its error handling (and its longjmp) inside libpng.
bool DecodePng(std::span<const uint8_t> bytes, uint64_t maxPixels, DecodedImage& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  if (!SizeAllowed(image.width, image.height, maxPixels, error)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int32_t>(image.width);
  out.height = static_cast<int32_t>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    error = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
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
