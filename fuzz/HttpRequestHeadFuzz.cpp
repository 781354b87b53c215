// Request heads from outside bytes, as the content server reads them: parsing must never
// crash, a parsed path holds no NUL (it becomes a file name), and a range always lies
// inside the body it was asked against.
//
// Input: bytes 0-7 = the body size (little-endian), then the head.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "HttpRequestHead.h"

using QuonApp::ByteRange;
using QuonApp::HttpRequestHead;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint64_t bodySize = 0;
  std::memcpy(&bodySize, data, 8);
  const std::string_view head(reinterpret_cast<const char*>(data + 8), size - 8);
  HttpRequestHead req;
  if (!HttpRequestHead::Parse(head, req)) return 0;
  Check(req.path.find('\0') == std::string::npos);
  const ByteRange range = ByteRange::Of(req, bodySize);
  if (range.kind == ByteRange::Kind::Part) Check(range.first <= range.last && range.last < bodySize);
  return 0;
}
