#pragma once
#include <cstdint>

namespace QuonCore::Util {

// Log levels as the scripts name them.
enum class LOGLEVEL : int32_t { NO = 0, INFO = 1, WARN = 2, ERROR = 3 };

}  // namespace QuonCore::Util
