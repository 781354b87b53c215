/*
 * Builds PNG and JPEG files in memory from raw pixels, as input for decoder tests. EncodePng and
 * EncodeJpeg leave the format to libpng and libjpeg, while WritePng assembles the file itself and
 * takes only compression and checksums from zlib. In WritePng the samples pass through AppendPass,
 * which packs and filters them into scanlines, once for a plain image or seven times for an
 * interlaced one; the result is compressed as a single stream and framed by PutChunk. Failures
 * reported by libpng or zlib and a wrong sample count are thrown as exceptions.
 */
#include "ImageFixtures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

namespace QuonTest {

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& pixels, PngKind kind) {
  png_image image;
  // libpng's simplified API requires the structure to be zeroed, its opaque pointer above all,
  // before the version and the other fields are set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = kind == PngKind::Rgba ? PNG_FORMAT_RGBA : kind == PngKind::Rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // This is a macro that takes the address of image and size itself, hence no ampersands. It runs
  // the encoder without a buffer to learn the size. The row stride of 0 means tightly packed rows.
  if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  out.resize(size);
  return out;
}

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // Most significant byte first, as PNG stores its integers: 0x00000102 becomes 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutU32(out, static_cast<uint32_t>(body.size()));
  // Taken after the length field, because a chunk's checksum covers its type and body but not its
  // length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutU32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

uint8_t Paeth(int a, int b, int c) {
  // Signed integers are needed because p can leave the byte range. With a = 10, b = 20 and c = 15,
  // p is 15, the distances are 5, 5 and 0, and c is returned. Ties go to a, then b, as a decoder
  // resolves them.
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered scanlines of the sub-image of pixels (x0 + i·dx, y0 + j·dy).
void AppendPass(const HandPng& image, int x0, int y0, int dx, int dy, std::vector<uint8_t>& raw) {
  // Rounds up to count the columns the pass touches. For width 5, a pass with x0 = 4 and dx = 8
  // has (5 - 4 + 7) / 8 = 1 column; for width 4 it has none.
  const int w = image.width > x0 ? (image.width - x0 + dx - 1) / dx : 0;
  const int h = image.height > y0 ? (image.height - y0 + dy - 1) / dy : 0;
  // An empty pass adds nothing at all, not even filter type bytes; a decoder would take those for
  // the start of the next pass.
  if (w == 0 || h == 0) return;
  const int bitsPerPixel = image.channels * image.bitDepth;
  const size_t rowBytes = (static_cast<size_t>(w) * bitsPerPixel + 7) / 8;
  const size_t bpp = std::max(1, bitsPerPixel / 8);  // the filters' byte distance
  // Starts as zeros for every pass, since the first row of each pass is filtered as if a row of
  // zeros lay above it.
  std::vector<uint8_t> previous(rowBytes, 0);
  for (int j = 0; j < h; ++j) {
    std::vector<uint8_t> row(rowBytes, 0);
    size_t bit = 0;
    for (int i = 0; i < w; ++i) {
      const size_t pixel = static_cast<size_t>(y0 + j * dy) * image.width + static_cast<size_t>(x0 + i * dx);
      for (int c = 0; c < image.channels; ++c) {
        const uint16_t v = image.samples[pixel * image.channels + c];
        if (image.bitDepth == 16) {
          row[bit / 8] = static_cast<uint8_t>(v >> 8);
          row[bit / 8 + 1] = static_cast<uint8_t>(v);
        } else if (image.bitDepth == 8) {
          row[bit / 8] = static_cast<uint8_t>(v);
        } else {
          // Fills the byte from its high end. At a depth of 2, the second sample has bit = 2 and
          // is shifted left by 8 - 2 - 2 = 4.
          row[bit / 8] |= static_cast<uint8_t>(v << (8 - image.bitDepth - bit % 8));
        }
        bit += image.bitDepth;
      }
    }
    raw.push_back(static_cast<uint8_t>(image.filter));
    for (size_t k = 0; k < rowBytes; ++k) {
      const int a = k >= bpp ? row[k - bpp] : 0, b = previous[k], c = k >= bpp ? previous[k - bpp] : 0;
      const int predicted = image.filter == 1   ? a
                            : image.filter == 2 ? b
                            : image.filter == 3 ? (a + b) / 2
                            : image.filter == 4 ? Paeth(a, b, c)
                                                : 0;
      // The difference wraps modulo 256, which the decoder's addition undoes: 5 - 10 is stored as
      // 251.
      raw.push_back(static_cast<uint8_t>(row[k] - predicted));
    }
    // Keeps the unfiltered row, because the predictions use the values a decoder has already
    // restored.
    previous = row;
  }
}

}  // namespace

std::vector<uint8_t> WritePng(const HandPng& image) {
  // AppendPass indexes the samples without checks of its own, so a short vector has to be stopped
  // here.
  if (image.samples.size() != static_cast<size_t>(image.width) * image.height * image.channels)
    throw std::invalid_argument("WritePng: sample count does not match the size");
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Indexed by channel count: 1 gives 0, 2 gives 4, 3 gives 2 and 4 gives 6. A palette overrides
  // this with 3.
  const int colorType = !image.palette.empty() ? 3 : std::array{0, 0, 4, 2, 6}[image.channels];
  std::vector<uint8_t> header;
  PutU32(header, static_cast<uint32_t>(image.width));
  PutU32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {static_cast<uint8_t>(image.bitDepth), static_cast<uint8_t>(colorType), 0, 0,
                               static_cast<uint8_t>(image.adam7 ? 1 : 0)});
  PutChunk(out, "IHDR", header);
  // PNG requires PLTE before tRNS, and both before IDAT.
  if (!image.palette.empty()) PutChunk(out, "PLTE", image.palette);
  if (!image.trns.empty()) PutChunk(out, "tRNS", image.trns);
  std::vector<uint8_t> raw;
  if (image.adam7) {
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : kPasses) AppendPass(image, p[0], p[1], p[2], p[3], raw);
  } else {
    AppendPass(image, 0, 0, 1, 1, raw);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> compressed(size);
  // On input size is the buffer's capacity; on return it is the number of bytes used, to which the
  // vector is then cut.
  if (compress2(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("WritePng: compression failed");
  compressed.resize(size);
  PutChunk(out, "IDAT", compressed);
  PutChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& pixels, JpegKind kind, int quality,
                                bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);  // the fixtures are well formed: the default exit is fine
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = kind == JpegKind::Rgb ? 3 : kind == JpegKind::Gray ? 1 : 4;
  cinfo.in_color_space = kind == JpegKind::Rgb ? JCS_RGB : kind == JpegKind::Gray ? JCS_GRAYSCALE : JCS_CMYK;
  // Derives its settings from in_color_space, so that must be set before. It also resets the
  // parameters, so quality and progression have to follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(cinfo.input_components);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The library allocates the buffer, and the pointer and size are final only after
  // jpeg_finish_compress. Destroying the compressor does not release it, so it is copied here and
  // freed below.
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace QuonTest
