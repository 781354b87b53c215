#include "ScreenCapture.h"

#include <png.h>

#include <algorithm>
#include <filesystem>

#include "Log.h"
#include "Player.h"

namespace Engine {
namespace {
ScreenCapture::FrameSource s_source;
}

void ScreenCapture::SetFrameSource(FrameSource source) { s_source = std::move(source); }

bool ScreenCapture::CaptureScreenshot(const std::string& filename) {
  if (filename.empty()) return false;
  std::filesystem::path path(filename);
  if (path.is_relative()) path = std::filesystem::path(Application::persistentDataPath()) / path;
  // At least one pixel each way, because WritePng refuses an empty frame.
  const int width = std::max(1, Screen::width()), height = std::max(1, Screen::height());
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  if (s_source) {
    s_source(width, height, rgba);
    // The source gets the vector by reference and may change its size; this restores the length
    // WritePng expects, padding with zeros.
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
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    if (error) *error = png.message;
    return false;
  }
  return true;
}

}  // namespace Engine
