#include <gtest/gtest.h>

#include "storage/StringUtil.h"

using QuonCore::Util::StringUtil;

namespace {

struct Case {
  const char* a;
  const char* b;
  bool startsWith;
  bool endsWith;
};

// Each case holds in both argument orders: the tests are symmetric.
const Case kCases[] = {
    {"", "abc", true, true},
    {"ab", "abc", true, false},
    {"c", "abc", false, true},
    {"bc", "abc", false, true},
    {"abc", "abc", true, true},
    {"abd", "abc", false, false},
    {"A", "a", false, false},  // ordinal: no case folding
    {"/data/pkg", "/data/pkg/x.txt", true, false},
    {"\xE4\xB8\xAD", "\xE4\xB8\xAD\xE6\x96\x87", true, false},  // multi-byte text compares byte by byte
};

}  // namespace

TEST(StringUtil, PrefixAndSuffixTestsAreSymmetricAndOrdinal) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(StringUtil::StartsWith(c.a, c.b), c.startsWith);
    EXPECT_EQ(StringUtil::StartsWith(c.b, c.a), c.startsWith);
    EXPECT_EQ(StringUtil::EndsWith(c.a, c.b), c.endsWith);
    EXPECT_EQ(StringUtil::EndsWith(c.b, c.a), c.endsWith);
  }
}
