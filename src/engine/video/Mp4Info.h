#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Engine {

// The length of an ISO base-media (MP4) file, read from its movie header: the 'moov'
// box's 'mvhd' (version 0 or 1), or, when that gives no duration (a fragmented file),
// 'moov'/'mvex'/'mehd'. Every box size is checked against its container: a size of 0
// means "to the end of the container", 1 means a 64-bit size follows, anything else
// smaller than the box header, or reaching past the container, refuses the file.
// Only the path moov > mvhd | mvex > mehd is descended, so nesting is bounded.
// Thread-safe (no shared state).
struct Mp4Info {
  uint32_t timescale = 0;  // units per second, > 0
  uint64_t duration = 0;   // in timescale units, > 0

  double seconds() const { return static_cast<double>(duration) / static_cast<double>(timescale); }

  // From the whole file in memory; none, with the reason in `error`, when refused.
  static std::optional<Mp4Info> ReadDuration(std::span<const uint8_t> bytes, std::string* error = nullptr);
  // From a file, reading box headers and only the 'moov' box (at most kMaxMoovSize)
  // rather than the whole file.
  static std::optional<Mp4Info> ReadFile(const std::string& path, std::string* error = nullptr);

  static constexpr uint64_t kMaxMoovSize = 64ull << 20;
};

}  // namespace Engine
