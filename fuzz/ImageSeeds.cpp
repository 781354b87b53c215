// Writes the seed corpus of fuzz_ImageDecoder into the folder given: small PNG and JPEG
// files of each colour model, made by the reference libraries.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFixtures.h"

namespace {

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Ramp(int w, int h, int channels) {
  std::vector<uint8_t> out(static_cast<size_t>(w * h * channels));
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  using namespace QuonTest;
  Write(dir / "rgba.png", EncodePng(7, 5, Ramp(7, 5, 4), PngKind::Rgba));
  Write(dir / "gray.png", EncodePng(9, 3, Ramp(9, 3, 1), PngKind::Gray));
  // Written byte by byte: 16-bit and interlaced samples, a palette with transparency.
  std::vector<uint16_t> samples(6 * 5 * 4);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 2311);
  Write(dir / "rgba16-adam7.png", WritePng({6, 5, 4, 16, true, 4, samples, {}, {}}));
  Write(dir / "palette4.png",
        WritePng({3, 1, 1, 4, false, 0, {0, 1, 2}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 128}}));
  Write(dir / "rgb.jpg", EncodeJpeg(17, 9, Ramp(17, 9, 3), JpegKind::Rgb, 80));
  Write(dir / "progressive.jpg", EncodeJpeg(16, 16, Ramp(16, 16, 3), JpegKind::Rgb, 60, true));
  Write(dir / "gray.jpg", EncodeJpeg(8, 8, Ramp(8, 8, 1), JpegKind::Gray));
  Write(dir / "cmyk.jpg", EncodeJpeg(8, 8, Ramp(8, 8, 4), JpegKind::AdobeCmyk));
  return 0;
}
