#pragma once
#include <cstdint>
#include <vector>

namespace QuonCore::Util {

// Big-endian integer writers. Nothing is written for a missing array, a negative
// offset or too few bytes left at the offset.
class BitTool {
 public:
  static void GetBytes(uint16_t value, std::vector<uint8_t>* bytes, int32_t offset);
  static void GetBytes(int32_t value, std::vector<uint8_t>* bytes, int32_t offset);
};

}  // namespace QuonCore::Util
