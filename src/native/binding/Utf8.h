#pragma once
#include <string>
#include <string_view>

namespace QuonCore::Native {

// The bytes as well-formed UTF-8: each maximal ill-formed subsequence (stray
// continuation bytes, overlongs, surrogates, code points past U+10FFFF, truncated
// sequences) becomes one U+FFFD, the way standard UTF-8 decoders replace them.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace QuonCore::Native
