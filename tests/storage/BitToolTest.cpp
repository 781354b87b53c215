/*
 * Checks that BitTool::GetBytes writes an integer high byte first, and leaves the array unchanged
 * when the value does not fit at the offset. One table covers 16-bit values and one 32-bit values;
 * each row starts from an array filled with 0xEE, so a byte written by mistake shows up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "storage/BitTool.h"

using QuonCore::Util::BitTool;
using Bytes = std::vector<uint8_t>;

TEST(BitTool, WritesBigEndianOnlyWhereTheValueFits) {
  struct Case {
    const char* what;
    size_t size;
    int32_t offset;
    Bytes expected;
  };
  const Case shorts[] = {
      {"at the start", 4, 0, {0xAB, 0xCD, 0xEE, 0xEE}},
      {"exactly the last two bytes", 4, 2, {0xEE, 0xEE, 0xAB, 0xCD}},
      {"one byte short", 4, 3, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"offset past the end", 4, 9, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"negative offset", 4, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"array too small", 1, 0, {0xEE}},
  };
  for (const Case& c : shorts) {
    SCOPED_TRACE(c.what);
    Bytes bytes(c.size, 0xEE);
    BitTool::GetBytes(uint16_t{0xABCD}, &bytes, c.offset);
    EXPECT_EQ(bytes, c.expected);
  }
  const Case ints[] = {
      {"at an offset", 6, 1, {0xEE, 0xFF, 0xFF, 0xFF, 0xFE, 0xEE}},
      {"exactly the last four bytes", 4, 0, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"one byte short", 6, 3, Bytes(6, 0xEE)},
      {"array too small", 3, 0, Bytes(3, 0xEE)},
  };
  for (const Case& c : ints) {
    SCOPED_TRACE(c.what);
    Bytes bytes(c.size, 0xEE);
    // -2 is 0xFFFFFFFE in two's complement, so the expected bytes are FF FF FF FE.
    BitTool::GetBytes(int32_t{-2}, &bytes, c.offset);
    EXPECT_EQ(bytes, c.expected);
  }
  BitTool::GetBytes(int32_t{1}, nullptr, 0);  // a missing array is ignored
}
