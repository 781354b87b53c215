#include "Utf8.h"

#include <cstdint>

namespace QuonCore::Native {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Allowed range of the second byte for a lead byte; later bytes are always 80..BF.
struct Lead {
  int length;
  uint8_t low;
  uint8_t high;
};

Lead Classify(uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const Lead lead = Classify(b);
    if (lead.length == 1) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (lead.length == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a sequence cut short is one replacement and
    // the offending byte starts over.
    size_t n = 1;
    while (n < static_cast<size_t>(lead.length) && i + n < bytes.size()) {
      const auto c = static_cast<uint8_t>(bytes[i + n]);
      const uint8_t low = n == 1 ? lead.low : 0x80;
      const uint8_t high = n == 1 ? lead.high : 0xBF;
      if (c < low || c > high) break;
      ++n;
    }
    if (n == static_cast<size_t>(lead.length)) {
      out.append(bytes.substr(i, n));
    } else {
      out.append(kReplacement);
    }
    i += n;
  }
  return out;
}

}  // namespace QuonCore::Native
