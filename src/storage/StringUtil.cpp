/*
 * Tests the shorter text against the longer one's start or end; equal lengths compare for
 * equality.
 */
#include "StringUtil.h"

namespace QuonCore::Util {

bool StringUtil::StartsWith(std::string_view a, std::string_view b) {
  return a.size() >= b.size() ? a.starts_with(b) : b.starts_with(a);
}

bool StringUtil::EndsWith(std::string_view a, std::string_view b) {
  return a.size() >= b.size() ? a.ends_with(b) : b.ends_with(a);
}

}  // namespace QuonCore::Util
