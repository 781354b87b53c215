#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small ISO base-media files made by code for the video tests.
namespace Mp4Fixtures {

using Bytes = std::vector<uint8_t>;

inline void Be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
inline void Be64(Bytes& b, uint64_t v) {
  Be32(b, static_cast<uint32_t>(v >> 32));
  Be32(b, static_cast<uint32_t>(v));
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A box with a 32-bit size that is right, or `size` when given.
inline Bytes Box(std::string_view type, const Bytes& payload, std::optional<uint32_t> size = std::nullopt) {
  Bytes b;
  Be32(b, size.value_or(static_cast<uint32_t>(8 + payload.size())));
  b.insert(b.end(), type.begin(), type.end());
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
// A box with a 64-bit size (size field 1), right or `largesize` when given.
inline Bytes LargeBox(std::string_view type, const Bytes& payload, std::optional<uint64_t> largesize = std::nullopt) {
  Bytes b;
  Be32(b, 1);
  b.insert(b.end(), type.begin(), type.end());
  Be64(b, largesize.value_or(16 + payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline Bytes Ftyp() {
  Bytes p = {'i', 's', 'o', 'm'};
  Be32(p, 0x200);
  p.insert(p.end(), {'i', 's', 'o', 'm', 'm', 'p', '4', '1'});
  return Box("ftyp", p);
}

// A movie header box; `version` 1 stores the times and the duration in 64 bits.
inline Bytes Mvhd(uint8_t version, uint32_t timescale, uint64_t duration) {
  Bytes p = {version, 0, 0, 0};
  if (version == 1) {
    Be64(p, 0);
    Be64(p, 0);
    Be32(p, timescale);
    Be64(p, duration);
  } else {
    Be32(p, 0);
    Be32(p, 0);
    Be32(p, timescale);
    Be32(p, static_cast<uint32_t>(duration));
  }
  Be32(p, 0x00010000);                    // rate
  p.insert(p.end(), {0x01, 0x00, 0, 0});  // volume, reserved
  p.resize(p.size() + 8 + 36 + 24, 0);    // reserved, matrix, pre-defined
  Be32(p, 2);                             // next track id
  return Box("mvhd", p);
}

inline Bytes Mehd(uint8_t version, uint64_t duration) {
  Bytes p = {version, 0, 0, 0};
  if (version == 1) {
    Be64(p, duration);
  } else {
    Be32(p, static_cast<uint32_t>(duration));
  }
  return Box("mehd", p);
}

inline Bytes Mdat(size_t n) { return Box("mdat", Bytes(n, 0x5A)); }

// ftyp, moov with one mvhd, and a little media data.
inline Bytes Movie(uint8_t version, uint32_t timescale, uint64_t duration) {
  return Cat({Ftyp(), Box("moov", Mvhd(version, timescale, duration)), Mdat(16)});
}

}  // namespace Mp4Fixtures
