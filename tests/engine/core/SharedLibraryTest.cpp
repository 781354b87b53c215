#include <gtest/gtest.h>

#include <string>

#include "engine/core/SharedLibrary.h"

TEST(SharedLibrary, BindsWhatItFindsAndNamesWhatIsMissing) {
  Engine::SharedLibrary libc("libc.so.6");
  size_t (*length)(const char*) = nullptr;
  libc.Bind(length, "strlen");
  ASSERT_TRUE(libc.failure().empty()) << libc.failure();
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);

  // The first missing symbol is the failure; what was found stays usable.
  void (*none)() = nullptr;
  libc.Bind(none, "quon_no_such_symbol");
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(libc.failure(), "libc.so.6 has no quon_no_such_symbol");

  Engine::SharedLibrary missing("libquon-no-such-library.so.0");
  libc.Bind(none, "strlen");  // set, so the failed Bind below must clear it
  missing.Bind(none, "strlen");
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(missing.failure().find("libquon-no-such-library.so.0"), std::string::npos) << missing.failure();
}
