/*
 * Reads PNG and JPEG files into RGBA pixels, scales them, and writes thumbnails and QR codes as
 * image files. Image is the common form between the steps: Read picks a decoder by the file's
 * first bytes, Resample makes a new Image, and Write picks an encoder by the extension of the
 * target path. Pixels are four bytes each in packed rows from the top, with colour not
 * premultiplied by alpha. No state is kept between calls.
 */
#include "ImageTools.h"

#include <jpeglib.h>
#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace QuonPlugin {
namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed fopen needs no test here.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool EndsWithJpeg(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // Lower-cases first, so "photo.JPG" counts as JPEG. The unsigned char parameter matters because
  // tolower is undefined for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".jpg" || ext == ".jpeg";
}

// Limits each side of decoded images and requested thumbnails. A full 16384 x 16384 RGBA image
// takes 2^30 bytes, which still fits a 32-bit size.
constexpr int kMaxSide = 16384;

// begin reads the header alone, so the size can be checked before pixel memory is allocated. Once
// it has succeeded, png holds libpng state that must be released by finish or by png_image_free.
std::optional<Image> ReadPng(const std::string& path, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = std::string("not a readable PNG: ") + png.message;
    return std::nullopt;
  }
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    error = "PNG size out of range";
    return std::nullopt;
  }
  // Asking for RGBA makes libpng convert grey, palette and 16-bit files, so the rest of the code
  // deals with one layout.
  png.format = PNG_FORMAT_RGBA;
  Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    error = std::string("damaged PNG: ") + png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

struct JpegError {
  // mgr must stay the first member: libjpeg hands back a pointer to it, and OnJpegError casts that
  // to the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's default handler ends the process. This one formats the message and jumps back to the
// setjmp of the running decoder or encoder, since error_exit must not return.
void OnJpegError(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool DecodeJpeg(std::FILE* file, Image& image, char* message) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  // Errors from the libjpeg calls below land here. message must have room for JMSG_LENGTH_MAX
  // bytes. After a failure image may be partly filled, and Read discards it.
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, sizeof(err.message));
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // An extension of libjpeg-turbo that writes four bytes a pixel with alpha at 255. It has to be
  // set between reading the header and starting.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  // The output size is final once decompression has started, and it is checked before the pixel
  // buffer is sized from it.
  if (info.output_width == 0 || info.output_height == 0 || info.output_width > kMaxSide ||
      info.output_height > kMaxSide) {
    std::snprintf(message, JMSG_LENGTH_MAX, "JPEG size out of range");
    jpeg_destroy_decompress(&info);
    return false;
  }
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the target
  // row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.rgba.data() + static_cast<size_t>(info.output_scanline) * image.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Mirrors DecodeJpeg's error handling. JPEG has no alpha and the fourth byte is ignored, so the
// caller flattens the image first.
bool EncodeJpeg(std::FILE* file, const Image& image, char* message) {
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, sizeof(err.message));
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  // The defaults depend on the input colour space, so that is set above, while the quality follows
  // because the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast is needed because libjpeg takes non-const rows, though it just reads them when
    // compressing.
    auto* row = const_cast<JSAMPROW>(image.rgba.data() + static_cast<size_t>(info.next_scanline) * image.width * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// Over white, alpha made opaque.
Image Flatten(const Image& image) {
  // Blends each colour as (c * a + 255 * (255 - a)) / 255, with 127 added to round to nearest.
  // Black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
  Image out = image;
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    const unsigned a = out.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      out.rgba[i + c] = static_cast<uint8_t>((out.rgba[i + c] * a + 255 * (255 - a) + 127) / 255);
    out.rgba[i + 3] = 255;
  }
  return out;
}

}  // namespace

// Goes by content, so a JPEG named .png still loads. Files too short to hold a signature end in
// the last error.
std::optional<Image> ImageTools::Read(const std::string& path, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  unsigned char magic[8] = {};
  const size_t n = std::fread(magic, 1, sizeof(magic), file.get());
  if (n == 8 && png_sig_cmp(magic, 0, 8) == 0) {
    // Closed here because ReadPng opens the file again by its path.
    file.reset();
    return ReadPng(path, error);
  }
  if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    // The signature bytes were already consumed, and the decoder needs the stream from its start.
    std::rewind(file.get());
    Image image;
    char message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpeg(file.get(), image, message)) {
      error = std::string("damaged JPEG: ") + message;
      return std::nullopt;
    }
    return image;
  }
  error = path + " is neither PNG nor JPEG";
  return std::nullopt;
}

bool ImageTools::Write(const std::string& path, const Image& image, bool alpha, std::string& error) {
  if (image.width <= 0 || image.height <= 0) {
    error = "empty image";
    return false;
  }
  std::error_code ec;
  const auto folder = std::filesystem::path(path).parent_path();
  // A failure is not reported here; if the folder is really missing, opening the target fails and
  // gives the error.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (EndsWithJpeg(path)) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
      error = "cannot write " + path;
      return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    // A JPEG is flattened whatever alpha says.
    if (!EncodeJpeg(file.get(), Flatten(image), message)) {
      error = std::string("JPEG encoding failed: ") + message;
      return false;
    }
    return std::fflush(file.get()) == 0;
  }
  // With alpha the caller's image is used by reference and flat stays empty; without it the pixels
  // are put over white first.
  const Image flat = alpha ? Image() : Flatten(image);
  const Image& source = alpha ? image : flat;
  std::vector<uint8_t> rgb;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const void* pixels = source.rgba.data();
  if (!alpha) {
    rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
    // Copies three bytes of every four, because PNG_FORMAT_RGB expects rows without the alpha
    // byte.
    for (size_t i = 0; i < source.rgba.size(); i += 4) rgb.insert(rgb.end(), &source.rgba[i], &source.rgba[i] + 3);
    pixels = rgb.data();
  }
  if (!png_image_write_to_file(&png, path.c_str(), 0, pixels, 0, nullptr)) {
    error = std::string("PNG writing failed: ") + png.message;
    return false;
  }
  return true;
}

// Scales the source rectangle at (sx, sy), sw by sh, to w by h by averaging the source pixels each
// output pixel touches. w, h and both source sides must be positive, or the divisions and clamps
// below have no valid range.
Image ImageTools::Resample(const Image& src, double sx, double sy, double sw, double sh, int w, int h) {
  Image out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  const double fx = sw / w, fy = sh / h;
  for (int y = 0; y < h; ++y) {
    const double y0 = sy + y * fy, y1 = y0 + fy;
    const int iy0 = std::clamp(static_cast<int>(std::floor(y0)), 0, src.height - 1);
    const int iy1 = std::clamp(static_cast<int>(std::ceil(y1)) - 1, iy0, src.height - 1);
    for (int x = 0; x < w; ++x) {
      const double x0 = sx + x * fx, x1 = x0 + fx;
      const int ix0 = std::clamp(static_cast<int>(std::floor(x0)), 0, src.width - 1);
      // ceil minus one leaves out a pixel that is merely touched at its edge. Halving 4 columns, x
      // = 1 spans 2 to 4 and takes columns 2 and 3. Doubling 2 columns, x = 1 spans 0.5 to 1 and
      // takes column 0 alone, so enlarging repeats pixels. The lower bound ix0 keeps at least one
      // pixel, so count is never zero.
      const int ix1 = std::clamp(static_cast<int>(std::ceil(x1)) - 1, ix0, src.width - 1);
      // Premultiplied sums, so transparent pixels lend no colour.
      double r = 0, g = 0, b = 0, a = 0;
      int count = 0;
      for (int iy = iy0; iy <= iy1; ++iy) {
        const uint8_t* row = &src.rgba[(static_cast<size_t>(iy) * src.width) * 4];
        for (int ix = ix0; ix <= ix1; ++ix) {
          const uint8_t* p = row + static_cast<size_t>(ix) * 4;
          const double pa = p[3] / 255.0;
          r += p[0] * pa;
          g += p[1] * pa;
          b += p[2] * pa;
          a += pa;
          ++count;
        }
      }
      uint8_t* o = &out.rgba[(static_cast<size_t>(y) * w + x) * 4];
      // Dividing by the alpha sum undoes the premultiplication. An opaque red and a clear green
      // pixel give r = 255 and a = 1, so the colour stays pure red and alpha becomes 255 * 1 / 2,
      // rounded to 128. A fully clear area keeps the zeros the buffer started with.
      if (a > 0) {
        o[0] = static_cast<uint8_t>(std::lround(r / a));
        o[1] = static_cast<uint8_t>(std::lround(g / a));
        o[2] = static_cast<uint8_t>(std::lround(b / a));
      }
      o[3] = static_cast<uint8_t>(std::lround(255.0 * a / count));
    }
  }
  return out;
}

bool ImageTools::SaveThumbnail(const std::string& savePath, const std::string& sourcePath, int width, int height,
                               bool crop, bool circle, bool alpha, std::string& error) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    error = "thumbnail size out of range";
    return false;
  }
  auto source = Read(sourcePath, error);
  if (!source) return false;
  const double sw = source->width, sh = source->height;
  Image thumb;
  if (crop) {
    // The larger ratio fills the whole target and cuts the excess evenly from both sides. 400 x
    // 200 to 100 x 100 gives scale 0.5 and a 200 x 200 source square starting at x = 100.
    const double scale = std::max(width / sw, height / sh);
    const double cw = width / scale, ch = height / scale;
    thumb = Resample(*source, (sw - cw) / 2, (sh - ch) / 2, cw, ch, width, height);
  } else {
    // The smaller ratio keeps the whole picture, so the result can be smaller than requested: 400
    // x 200 into 100 x 100 gives 100 x 50. The lower bound of 1 keeps very thin images from
    // rounding to nothing.
    const double scale = std::min(width / sw, height / sh);
    const int w = std::max(1, static_cast<int>(std::lround(sw * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(sh * scale)));
    thumb = Resample(*source, 0, 0, sw, sh, w, h);
  }
  if (circle) {
    const double cx = thumb.width / 2.0, cy = thumb.height / 2.0, radius = std::min(cx, cy);
    for (int y = 0; y < thumb.height; ++y) {
      for (int x = 0; x < thumb.width; ++x) {
        // Coverage of the pixel by the disc over a one-pixel edge, for a smooth rim.
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        // Distances are taken from pixel centres. A centre exactly on the rim gets 0.5, and half a
        // pixel further in gets 1. Multiplying the existing alpha keeps areas that were already
        // clear.
        const double cover = std::clamp(radius - d + 0.5, 0.0, 1.0);
        uint8_t& a = thumb.rgba[(static_cast<size_t>(y) * thumb.width + x) * 4 + 3];
        a = static_cast<uint8_t>(std::lround(a * cover));
      }
    }
  }
  return Write(savePath, thumb, alpha, error);
}

bool ImageTools::SaveQRCode(const std::string& savePath, const std::string& text, const std::string& logoPath,
                            std::string& error) {
  std::optional<Image> logo;
  if (!logoPath.empty()) {
    std::string logoError;
    // A logo that cannot be read is left out and its error dropped; the code is then made without
    // one.
    logo = Read(logoPath, logoError);
  }
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, logo ? QR_ECLEVEL_H : QR_ECLEVEL_M), &QRcode_free);
  if (!code) {
    error = "the text does not fit a QR code";
    return false;
  }
  constexpr int kQuiet = 4;
  const int modules = code->width + 2 * kQuiet;
  // Rounds up to reach about 256 pixels, with at least 4 per module. A 21-module symbol plus
  // margins is 29 wide, so scale is (256 + 28) / 29 = 9 and the side is 261.
  const int scale = std::max(4, (256 + modules - 1) / modules);
  const int side = modules * scale;
  Image image{side, side, std::vector<uint8_t>(static_cast<size_t>(side) * side * 4, 255)};
  for (int my = 0; my < code->width; ++my) {
    for (int mx = 0; mx < code->width; ++mx) {
      // Bit 0 of each byte marks a dark module; the other bits hold library flags. Light modules
      // keep the white fill.
      if (!(code->data[my * code->width + mx] & 1)) continue;
      for (int y = (my + kQuiet) * scale; y < (my + kQuiet + 1) * scale; ++y) {
        for (int x = (mx + kQuiet) * scale; x < (mx + kQuiet + 1) * scale; ++x) {
          uint8_t* p = &image.rgba[(static_cast<size_t>(y) * side + x) * 4];
          p[0] = p[1] = p[2] = 0;
        }
      }
    }
  }
  if (logo) {
    // A fifth of the symbol, well within what high error correction restores.
    const int box = code->width * scale / 5;
    // One factor for both sides keeps the logo's proportions. With 21 modules at scale 9 box is
    // 37, so a 74 x 37 logo gets 0.5 and becomes 37 x 18, placed at x = 112 and y = 121.
    const double fit = std::min(static_cast<double>(box) / logo->width, static_cast<double>(box) / logo->height);
    const int w = std::max(1, static_cast<int>(logo->width * fit)),
              h = std::max(1, static_cast<int>(logo->height * fit));
    const Image small = Resample(*logo, 0, 0, logo->width, logo->height, w, h);
    const int ox = (side - w) / 2, oy = (side - h) / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* s = &small.rgba[(static_cast<size_t>(y) * w + x) * 4];
        uint8_t* d = &image.rgba[(static_cast<size_t>(y + oy) * side + x + ox) * 4];
        // Blends the logo over the symbol by its own alpha, rounding to nearest, so clear parts
        // let the modules show. The target's alpha stays at 255.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * s[3] + d[c] * (255 - s[3]) + 127) / 255);
      }
    }
  }
  return Write(savePath, image, false, error);
}

}  // namespace QuonPlugin
