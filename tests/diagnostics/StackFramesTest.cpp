/*
 * Checks, from tables of inputs and expected StackFrame values, how a demangled function name is
 * split into scope and method and how a raw stack line becomes the same pair.
 */
#include <gtest/gtest.h>

#include "diagnostics/StackFrames.h"

using QuonCore::Util::ParseStackLine;
using QuonCore::Util::SplitFunctionName;
using QuonCore::Util::StackFrame;

namespace {

struct NameCase {
  const char* input;
  StackFrame expected;
};

TEST(StackFramesTest, SplitsDemangledNamesIntoScopeAndMethod) {
  // The split falls at the last :: outside brackets, so those within template arguments stay in
  // the method. Return types, parameters and trailing marks such as const or [abi:cxx11] are
  // dropped, and a name without a scope leaves it empty.
  const NameCase cases[] = {
      {"QuonCore::Util::Debuger::LogStack()", {"QuonCore::Util::Debuger", "LogStack"}},
      {"Foo::Bar(int, char const*) const", {"Foo", "Bar"}},
      {"void ns::Fn<std::vector<int, std::allocator<int> > >(int)",
       {"ns", "Fn<std::vector<int, std::allocator<int> > >"}},
      {"(anonymous namespace)::Helper::Run()", {"(anonymous namespace)::Helper", "Run"}},
      {"Foo::Bar()::{lambda()#1}::operator()() const", {"Foo::Bar()::{lambda()#1}", "operator()"}},
      {"std::function<void ()>::operator()() const", {"std::function<void ()>", "operator()"}},
      {"Foo::operator<(Foo const&) const", {"Foo", "operator<"}},
      {"Foo::Name[abi:cxx11]() [clone .cold]", {"Foo", "Name"}},
      {"Ns::Type<int>::Type()", {"Ns::Type<int>", "Type"}},
      {"main", {"", "main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(SplitFunctionName(c.input), c.expected);
  }
}

TEST(StackFramesTest, ReadsEngineStackLinesWithAndWithoutSymbols) {
  // Mangled symbols are demangled first. Without a symbol, the binary's file name and the offset
  // take the two places, and a line of another form is kept whole as the method.
  const NameCase cases[] = {
      {"./diagnostics_tests(_ZN8QuonCore4Util7Debuger8LogStackEv+0x2a) [0x55d0c]",
       {"QuonCore::Util::Debuger", "LogStack"}},
      {"/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85) [0x7f12]", {"", "__libc_start_main"}},
      {"/opt/game/diagnostics_tests(+0x1234) [0x55aa]", {"diagnostics_tests", "+0x1234"}},
      {"no frame here", {"", "no frame here"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ParseStackLine(c.input), c.expected);
  }
}

}  // namespace
