// AMR-NB files from outside bytes: the decoder must stay inside the data, produce only
// whole frames of 160 samples within its limit, and give finite samples in -1..1.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/AmrDecodeTask.h"

using QuonCore::Audio::AmrDecodeTask;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's own magic is rare: half the inputs get it in front.
  static auto task = std::make_shared<AmrDecodeTask>();
  const bool withMagic = size > 0 && (data[0] & 1);
  std::unique_ptr<uint8_t[]> file(new uint8_t[size + 6]);
  size_t length = 0;
  if (withMagic) {
    const uint8_t magic[] = {'#', '!', 'A', 'M', 'R', '\n'};
    std::copy(magic, magic + 6, file.get());
    length = 6;
    std::copy(data + 1, data + size, file.get() + length);
    length += size - 1;
  } else {
    std::copy(data, data + size, file.get());
    length = size;
  }
  const int32_t n = task->Decode(std::span<const uint8_t>(file.get(), length));
  Check(n >= 0 && n % 160 == 0 && n <= AmrDecodeTask::MAX_SAMPLES);
  Check(n == 0 || static_cast<size_t>(n / 160) <= length - 6);  // at least one byte per frame
  for (int32_t i = 0; i < n; ++i) {
    const float s = task->samples()[static_cast<size_t>(i)];
    Check(std::isfinite(s) && s >= -1.0f && s < 1.0f);
  }
  return 0;
}
