/*
 * Records the mix as a 16-bit WAV file that grows with each block. Create writes and flushes the
 * header of an empty file before it hands out the object, so Write can count on a header being
 * there. Write turns the floats into little-endian samples, appends them, and has PatchLengths
 * rewrite the two length fields in place. After a failed append the output ignores further blocks.
 */
#include "AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/core/Log.h"

namespace Engine {
namespace {
// A WAV data chunk's length is 32 bits; past it the file stops growing.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFll - 36;

void PutU32(std::FILE* f, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
}  // namespace

std::unique_ptr<WavFileOutput> WavFileOutput::Create(const std::string& path, int32_t channels, int32_t sampleRate,
                                                     std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return nullptr;
  }
  // The canonical header of an empty file; the lengths follow each write.
  const std::vector<uint8_t> header = WriteWav16({}, channels, sampleRate);
  if (std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fflush(f) != 0) {
    std::fclose(f);
    if (error) *error = "cannot write " + path;
    return nullptr;
  }
  return std::unique_ptr<WavFileOutput>(new WavFileOutput(f, path, channels));
}

WavFileOutput::~WavFileOutput() {
  if (file_) std::fclose(file_);
}

void WavFileOutput::Write(std::span<const float> interleaved) {
  if (failed_ || interleaved.empty()) return;
  // Counted in samples of two bytes. A block that does not fit is cut short; once the file is
  // full, n is 0 and nothing is appended.
  const int64_t room = (kMaxDataBytes - samples_ * 2) / 2;
  const size_t n = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(interleaved.size())));
  std::vector<uint8_t> pcm(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // NaN would pass through clamp and has no defined rounding, so it becomes silence, as
    // infinities do.
    const float s = std::isfinite(interleaved[i]) ? std::clamp(interleaved[i], -1.0f, 1.0f) : 0.0f;
    // -1.0 gives -32767, stored as the bytes 01 80.
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0f)));
    pcm[2 * i] = static_cast<uint8_t>(v);
    pcm[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  // PatchLengths leaves the file position inside the header, so each append must seek to the end
  // first.
  if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(pcm.data(), 1, pcm.size(), file_) != pcm.size()) {
    failed_ = true;
    Log::Error("audio output: writing " + path_ + " failed; the mix is no longer recorded");
    return;
  }
  samples_ += static_cast<int64_t>(n);
  PatchLengths();
}

void WavFileOutput::PatchLengths() {
  // The RIFF length leaves out its own first 8 bytes: 1000 samples give 2000 data bytes and 2036
  // here. kMaxDataBytes keeps the sum within 32 bits.
  const auto dataBytes = static_cast<uint32_t>(samples_ * 2);
  std::fseek(file_, 4, SEEK_SET);
  PutU32(file_, 36 + dataBytes);
  std::fseek(file_, 40, SEEK_SET);
  PutU32(file_, dataBytes);
  std::fflush(file_);
}

}  // namespace Engine
