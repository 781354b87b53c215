#include "ScreenCapture.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"

namespace Engine {
namespace {
ScreenCapture::FrameSource s_source;
}

void ScreenCapture::SetFrameSource(FrameSource source) { s_source = std::move(source); }

bool ScreenCapture::CaptureScreenshot(const std::string& filename) {
  if (filename.empty()) return false;
  std::filesystem::path path(filename);
  if (path.is_relative()) path = std::filesystem::path(Application::persistentDataPath()) / path;
  const int width = std::max(1, Screen::width()), height = std::max(1, Screen::height());
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  if (s_source) {
    s_source(width, height, rgba);
    rgba.resize(static_cast<size_t>(width) * height * 4, 0);
  } else {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    Log::Warning("ScreenCapture: no renderer is attached; " + path.string() + " holds a cleared " +
                 std::to_string(width) + "x" + std::to_string(height) + " frame");
  }
  std::string error;
  if (!WritePng(path.string(), width, height, rgba, &error)) {
    Log::Error("ScreenCapture: cannot write " + path.string() + ": " + error);
    return false;
  }
  return true;
}

bool ScreenCapture::WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                             std::string* error) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    if (error) *error = "the frame holds fewer pixels than its size";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  // Errors of libpng long-jump back here with their message.
  struct Failure {
    std::string message;
  } failure;
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, &failure,
      [](png_structp p, png_const_charp message) {
        static_cast<Failure*>(png_get_error_ptr(p))->message = message;
        png_longjmp(p, 1);
      },
      [](png_structp, png_const_charp) {});
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    if (error) *error = "out of memory";
    return false;
  }
  // A frame is opaque: then its alpha is left out, a quarter less to compress.
  bool opaque = true;
  for (size_t i = 3; i < static_cast<size_t>(width) * height * 4 && opaque; i += 4) opaque = rgba[i] == 255;
  std::vector<png_const_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = &rgba[static_cast<size_t>(y) * width * 4];
  volatile bool written = false;  // set between setjmp and a long jump
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Screens are flat areas, gradients and text: one cheap filter and zlib's fastest
    // level make them about as small as the slow defaults, several times faster.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0 && written) {
    failure.message = std::string("cannot write the file: ") + std::strerror(errno);
    written = false;
  }
  if (!written && error) *error = failure.message;
  return written;
}

}  // namespace Engine
