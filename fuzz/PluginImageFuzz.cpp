// The plugin's image reader (PNG and JPEG files from the host) and the thumbnail made
// from what it read. Built from the plugin's own source file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "plugin/ImageTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char pattern[] = "/tmp/quon-fuzz-image-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  const std::string source = dir + "/in.img", target = dir + "/out.png";
  std::FILE* f = std::fopen(source.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string error;
  if (auto image = QuonPlugin::ImageTools::Read(source, error)) {
    if (image->width * image->height <= 1 << 20) {
      QuonPlugin::ImageTools::SaveThumbnail(target, source, 16, 9, true, true, false, error);
    }
  }
  return 0;
}
