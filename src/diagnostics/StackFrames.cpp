/*
 * Turns the text of a call stack into scope and method pairs. ParseStackText cuts the text into
 * lines, ParseStackLine takes the symbol out of each and demangles it, and SplitFunctionName
 * divides the readable name by counting brackets. Whatever cannot be resolved falls back to rawer
 * text, so a non-empty line still yields a frame.
 */
#include "StackFrames.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace QuonCore::Util {
namespace {

std::string Demangle(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                              std::free);
  // A plain C name such as "main" is not a mangled name, so the demangler reports an error and the
  // symbol is returned as it came.
  return status == 0 && name ? std::string(name.get()) : symbol;
}

// Index of the '(' that opens the ')' at `close`, or npos.
size_t MatchingParen(std::string_view s, size_t close) {
  int depth = 0;
  for (size_t i = close + 1; i-- > 0;) {
    if (s[i] == ')') ++depth;
    if (s[i] == '(' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

bool IsOpen(char c) { return c == '(' || c == '<' || c == '{' || c == '['; }
bool IsClose(char c) { return c == ')' || c == '>' || c == '}' || c == ']'; }

void EraseAll(std::string& s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

}  // namespace

StackFrame SplitFunctionName(std::string_view demangled) {
  std::string name(demangled);
  if (size_t clone = name.find(" [clone "); clone != std::string::npos) name.erase(clone);
  EraseAll(name, "[abi:cxx11]");
  // Cut the parameter list: the last parenthesised group, with what follows it.
  if (size_t close = name.rfind(')'); close != std::string::npos) {
    // With open > 0 a name that begins with its only group, such as "(anonymous namespace)::f", is
    // not erased whole.
    if (size_t open = MatchingParen(name, close); open != std::string::npos && open > 0) name.erase(open);
  }
  // An operator's own characters ("<", "()", "->") would upset the bracket count.
  std::string method;
  if (size_t op = name.rfind("operator");
      op != std::string::npos && (op == 0 || name[op - 1] == ':' || name[op - 1] == ' ')) {
    // "ns::V::operator<" becomes method "operator<" and scope "ns::V"; the loop below then sees
    // the scope alone.
    method = name.substr(op);
    name.erase(op);
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "::") == 0) name.erase(name.size() - 2);
  }
  // A template function's return type ends at the last space outside brackets; the
  // scope ends at the last "::" outside brackets.
  int depth = 0;
  size_t start = 0;
  size_t scopeEnd = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (IsOpen(c)) {
      ++depth;
    } else if (IsClose(c)) {
      --depth;
    } else if (depth == 0 && c == ' ') {
      // In "std::string ns::f<int>" the space discards the "::" found in the return type, leaving
      // "ns" and "f<int>".
      start = i + 1;
      scopeEnd = std::string::npos;
    } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      scopeEnd = i++;
    }
  }
  if (!method.empty()) return {name.substr(start), method};
  if (scopeEnd == std::string::npos) return {"", name.substr(start)};
  return {name.substr(start, scopeEnd - start), name.substr(scopeEnd + 2)};
}

StackFrame ParseStackLine(std::string_view line) {
  // glibc: "module(symbol+offset) [address]"; symbol may be empty.
  size_t open = line.find('(');
  size_t close = open == std::string_view::npos ? std::string_view::npos : line.find(')', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {"", std::string(line)};
  std::string_view module = line.substr(0, open);
  if (size_t slash = module.rfind('/'); slash != std::string_view::npos) module = module.substr(slash + 1);
  std::string_view inner = line.substr(open + 1, close - open - 1);
  size_t plus = inner.rfind('+');
  std::string_view symbol = plus == std::string_view::npos ? inner : inner.substr(0, plus);
  // "/lib/libx.so(+0x1f) [0x7f]" has no symbol and gives "libx.so" and "+0x1f".
  if (symbol.empty()) return {std::string(module), std::string(inner)};
  return SplitFunctionName(Demangle(std::string(symbol)));
}

std::vector<StackFrame> ParseStackText(std::string_view text) {
  std::vector<StackFrame> frames;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty()) frames.push_back(ParseStackLine(line));
    // Without this break npos + 1 would wrap to 0, remove nothing and repeat the last line
    // forever.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return frames;
}

}  // namespace QuonCore::Util
