/*
 * Writes 16- and 32-bit integers into a byte array, most significant byte first, through one
 * shared template.
 */
#include "BitTool.h"

#include <cstddef>
#include <type_traits>

namespace QuonCore::Util {
namespace {

template <typename T>
void PutBigEndian(T value, std::vector<uint8_t>* bytes, int32_t offset) {
  constexpr size_t n = sizeof(T);
  // The size is compared with n first so that the subtraction cannot wrap; with 5 bytes, a 4-byte
  // value fits at offset 1 but not at 2.
  if (!bytes || offset < 0 || bytes->size() < n || static_cast<size_t>(offset) > bytes->size() - n) return;
  const auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < n; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(bits >> (8 * (n - 1 - i)));
}

}  // namespace

void BitTool::GetBytes(uint16_t value, std::vector<uint8_t>* bytes, int32_t offset) {
  PutBigEndian(value, bytes, offset);
}

void BitTool::GetBytes(int32_t value, std::vector<uint8_t>* bytes, int32_t offset) {
  PutBigEndian(value, bytes, offset);
}

}  // namespace QuonCore::Util
