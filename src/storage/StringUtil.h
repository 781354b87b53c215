#pragma once
#include <string_view>

namespace QuonCore::Util {

// Ordinal (byte by byte) tests used for path checks. Symmetric: true when either text
// is a prefix (suffix) of the other, so an empty text matches anything.
class StringUtil {
 public:
  static bool StartsWith(std::string_view a, std::string_view b);
  static bool EndsWith(std::string_view a, std::string_view b);
};

}  // namespace QuonCore::Util
