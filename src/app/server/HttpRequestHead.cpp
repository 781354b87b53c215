/*
 * Turns the raw text of a request head into a method, a decoded path and a list of header fields,
 * then works out which bytes of a body the request asks for. Parse must run first, since
 * ByteRange::Of looks up its fields through Find in the headers Parse collected. Bad syntax in the
 * head makes Parse fail, while a range value that cannot be read just leaves the whole body
 * selected.
 */
#include "HttpRequestHead.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace QuonApp {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "%2e" and the like decoded; false for a bad escape or a NUL, encoded or not (the path
// becomes a file name).
bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\0') return false;
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // The length test comes first, so an escape cut short at the end, such as "%4", fails before
    // its digits are read.
    if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
      return false;
    const char hex[3] = {in[i + 1], in[i + 2], '\0'};
    const char c = static_cast<char>(std::strtol(hex, nullptr, 16));
    if (c == '\0') return false;
    out += c;
    i += 2;
  }
  return true;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool ParseDecimal(std::string_view text, uint64_t& out) {
  // 19 nines still fit in 64 bits, so the loop below cannot overflow. After a failure on a later
  // character, out holds the digits read so far.
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool HttpRequestHead::Parse(std::string_view head, HttpRequestHead& req) {
  size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces are allowed. A missing first space carries npos into sp2, so this one test
  // covers both.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return false;
  req.method = std::string(line.substr(0, sp1));
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  req.http10 = version == "HTTP/1.0";
  // The query is cut off before decoding, so an encoded "?" stays in the path: "/a%3Fb?x" gives
  // "/a?b".
  if (!PercentDecode(target.substr(0, target.find('?')), req.path)) return false;
  while (lineEnd != std::string_view::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string_view field = head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
    const size_t colon = field.find(':');
    // An empty field has no colon and fails before front() is called on it. A leading blank would
    // mark a continuation of the previous field, which is refused.
    if (colon == 0 || colon == std::string_view::npos || field.front() == ' ' || field.front() == '\t') return false;
    // Fields are appended and repeats kept in order, so req should start out empty.
    req.headers.emplace_back(std::string(field.substr(0, colon)), std::string(Trim(field.substr(colon + 1))));
  }
  return true;
}

ByteRange ByteRange::Of(const HttpRequestHead& req, uint64_t size) {
  ByteRange range;
  const std::string* header = req.Find("Range");
  if (!header || req.Find("If-Range")) return range;
  std::string_view value = Trim(*header);
  const size_t eq = value.find('=');
  if (eq == std::string_view::npos || !EqualsNoCase(Trim(value.substr(0, eq)), "bytes")) return range;
  value = Trim(value.substr(eq + 1));
  if (value.find(',') != std::string_view::npos) return range;
  const size_t dash = value.find('-');
  if (dash == std::string_view::npos) return range;
  const std::string_view from = Trim(value.substr(0, dash));
  const std::string_view to = Trim(value.substr(dash + 1));
  uint64_t a = 0, b = 0;
  if (from.empty()) {  // the last b bytes
    if (!ParseDecimal(to, b)) return range;
    if (b == 0 || size == 0) return {Kind::Unsatisfiable};
    // Of 1000 bytes, "-200" gives 800 to 999 and "-5000" gives 0 to 999. Size 0 was ruled out
    // above, as size - 1 would wrap.
    return {Kind::Part, size > b ? size - b : 0, size - 1};
  }
  if (!ParseDecimal(from, a) || (!to.empty() && (!ParseDecimal(to, b) || b < a))) return range;
  if (a >= size) return {Kind::Unsatisfiable};
  // The end is clamped to the body: "900-5000" of 1000 bytes gives 900 to 999.
  return {Kind::Part, a, to.empty() ? size - 1 : std::min(b, size - 1)};
}

const std::string* HttpRequestHead::Find(std::string_view name) const {
  // The result points into headers, so it lasts only until that list changes.
  for (const auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) return &v;
  return nullptr;
}

}  // namespace QuonApp
