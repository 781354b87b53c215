#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QuonPlugin {

// An 8-bit RGBA picture, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Image files for the device services: PNG and JPEG read by their signature, written
// by the target's extension (".jpg"/".jpeg" JPEG, anything else PNG). Failures return
// none/false and set `error`.
class ImageTools {
 public:
  static std::optional<Image> Read(const std::string& path, std::string& error);
  // alpha false writes RGB over white (JPEG never has alpha). Creates the folder.
  static bool Write(const std::string& path, const Image& image, bool alpha, std::string& error);

  // Box-filtered resampling of the source rectangle (sx, sy, sw, sh) to w x h.
  static Image Resample(const Image& source, double sx, double sy, double sw, double sh, int w, int h);

  // A thumbnail of at most width x height: with crop the picture covers the whole size
  // and is cut to it centred, otherwise it fits inside keeping its proportions; circle
  // keeps the inscribed disc (outside transparent, or white without alpha).
  static bool SaveThumbnail(const std::string& savePath, const std::string& sourcePath, int width, int height,
                            bool crop, bool circle, bool alpha, std::string& error);

  // The text as a QR code (8-bit mode, 4-module quiet zone, dark on white), at least 256
  // pixels wide; a readable logo image goes in the centre, with high error correction.
  static bool SaveQRCode(const std::string& savePath, const std::string& text, const std::string& logoPath,
                         std::string& error);
};

}  // namespace QuonPlugin
