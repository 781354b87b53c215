// MP4 movie headers from outside bytes: the in-memory and the file reader must agree,
// and an accepted file must give a usable length.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "engine/video/Mp4Info.h"

using Engine::Mp4Info;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The file reader reads the same bytes from an in-memory file, which is far quicker
// than a file on disk for each input.
int ScratchFd() {
  static const int fd = memfd_create("mp4info_fuzz", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto info = Mp4Info::ReadDuration(std::span<const uint8_t>(data, size), &error);
  if (info) {
    Check(info->timescale > 0 && info->duration > 0);
    Check(std::isfinite(info->seconds()) && info->seconds() > 0);
  } else {
    Check(!error.empty());
  }

  const int fd = ScratchFd();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const auto fromFile = Mp4Info::ReadFile("/proc/self/fd/" + std::to_string(fd));
  Check(fromFile.has_value() == info.has_value());
  if (info) Check(fromFile->timescale == info->timescale && fromFile->duration == info->duration);
  return 0;
}
