#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace QuonCore::Util {

// One call-stack frame as "class" and "method" (class is the enclosing scope: a class
// or a namespace, empty for a function at global scope).
struct StackFrame {
  std::string className;
  std::string methodName;
  friend bool operator==(const StackFrame&, const StackFrame&) = default;
};

// Splits a demangled function name such as "ns::Type::Method(int) const" into scope
// and name; templates, lambdas and anonymous namespaces are kept whole.
StackFrame SplitFunctionName(std::string_view demangled);

// Reads one line of the engine's stack text ("module(symbol+0x1f) [0x...]"). A frame
// without a symbol is named by its module and offset.
StackFrame ParseStackLine(std::string_view line);

// Every non-empty line of the engine's stack text, innermost first as given.
std::vector<StackFrame> ParseStackText(std::string_view text);

}  // namespace QuonCore::Util
