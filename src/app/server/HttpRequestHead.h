#pragma once
// The head of one HTTP/1.x request as the content server reads it off a socket: the
// request line and header fields (bytes from any local client, so every form is checked),
// and the single byte range a "Range" field may ask for.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QuonApp {

struct HttpRequestHead {
  std::string method;
  std::string path;  // decoded, without the query
  bool http10 = false;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first field of that name, case ignored; nullptr when absent.
  const std::string* Find(std::string_view name) const;

  // `head` is the request line and fields without the blank line that ends them. False
  // for a malformed line, another protocol, a bad escape or a NUL (encoded or not) in the path,
  // or a malformed field; `out` may then hold part of the request.
  static bool Parse(std::string_view head, HttpRequestHead& out);
};

// One "Range: bytes=..." against a body of `size` bytes. Several ranges, other units,
// malformed values and If-Range (which this server's answers give nothing to match) are
// answered with the whole body, as a server may.
struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive

  static ByteRange Of(const HttpRequestHead& req, uint64_t size);
};

bool EqualsNoCase(std::string_view a, std::string_view b);
// Up to 19 decimal digits and nothing else.
bool ParseDecimal(std::string_view text, uint64_t& out);

}  // namespace QuonApp
