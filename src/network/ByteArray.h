#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace QuonCore {

// Raw bytes handed between scripts and the framework without conversion to text;
// `length` counts the valid bytes of `data`, which may be longer.
class ByteArray {
 public:
  ByteArray() = default;
  ByteArray(std::vector<uint8_t> data, bool isString)
      : data(std::move(data)), isString(isString), length(static_cast<int32_t>(this->data.size())) {}
  ByteArray(std::vector<uint8_t> data, bool isString, int32_t length)
      : data(std::move(data)), isString(isString), length(length) {}

  std::vector<uint8_t> data;
  bool isString = false;
  int32_t length = 0;
};

}  // namespace QuonCore
