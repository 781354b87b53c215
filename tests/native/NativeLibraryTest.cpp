/*
 * Checks how the native binding finds the plugin library, binds entries by name and behaves when
 * the library or a symbol is absent. The tests switch libraries through SetPath and the
 * environment variable, then judge the binding by what AndroidPlugin's entries return. The chosen
 * path is shared by the whole process, so the fixture puts it back after each test.
 */
#include "native/binding/NativeLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "PluginHost.h"
#include "native/binding/AndroidPlugin.h"

using namespace QuonCore::Native;
using namespace QuonNativeTest;

namespace {

constexpr const char* kMissingPath = "/nonexistent/libandroidplugin.so";

struct NativeLibraryTest : ::testing::Test {
  void TearDown() override {
    // Both sources of the path outlive a test. A leftover variable would decide the path as soon
    // as a later test sets an empty one.
    unsetenv(NativeLibrary::kPathVariable);
    UseTestPlugin();
  }
};

TEST_F(NativeLibraryTest, WithoutTheLibraryEveryEntryReturnsZeroAndDoesNothing) {
  QuonTest::LogCapture log;
  NativeLibrary::SetPath(kMissingPath);
  EXPECT_FALSE(NativeLibrary::IsAvailable());
  AndroidPlugin::Load();
  AndroidPlugin::RegisterIntCallback(41, [](int32_t) {});
  AndroidPlugin::NotifyLibraryLoaded();
  EXPECT_EQ(AndroidPlugin::NewStringUTF("text"), 0);
  EXPECT_EQ(AndroidPlugin::GetStringUTFChars(0x10000), nullptr);
  EXPECT_EQ(AndroidPlugin::GetCStringLength("text"), 0);
  EXPECT_EQ(AndroidPlugin::GetInternalStoragePath(), 0);
  EXPECT_EQ(AndroidPlugin::GetKeyboardHeight(), 0);
  AndroidPlugin::DeleteGlobalRef(0x10000);
  AndroidPlugin::Unload();
  // Reported once, not per call.
  int reports = 0;
  for (const auto& m : log.Messages()) reports += m.text.find(kMissingPath) != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(NativeLibraryTest, AMissingSymbolReturnsZeroWhileOthersWork) {
  UseTestPlugin();
  static constinit NativeEntry<int32_t(int32_t)> missing{"NoSuchEntryPoint"};
  EXPECT_FALSE(missing.IsBound());
  EXPECT_EQ(missing(5), 0);
  // Four characters of three UTF-8 bytes each: the entry counts bytes, not characters.
  EXPECT_EQ(AndroidPlugin::GetCStringLength("四个字节"), 12);
}

TEST_F(NativeLibraryTest, PathComesFromSetPathThenEnvironmentThenDefaultName) {
  NativeLibrary::SetPath("/opt/a/libandroidplugin.so");
  setenv(NativeLibrary::kPathVariable, "/opt/b/libandroidplugin.so", 1);
  EXPECT_EQ(NativeLibrary::ResolvePath(), "/opt/a/libandroidplugin.so");
  // An empty path withdraws the explicit one, so the variable is looked at next. Set but empty, as
  // below, it counts as absent.
  NativeLibrary::SetPath("");
  EXPECT_EQ(NativeLibrary::ResolvePath(), "/opt/b/libandroidplugin.so");
  setenv(NativeLibrary::kPathVariable, "", 1);
  // The test program has no plugin beside it, so the loader's search is left.
  EXPECT_EQ(NativeLibrary::ResolvePath(), "libandroidplugin.so");
}

TEST_F(NativeLibraryTest, ChangingThePathRebindsEntriesThatWereAlreadyBound) {
  UseTestPlugin();
  EXPECT_EQ(AndroidPlugin::GetCStringLength("abc"), 3);
  NativeLibrary::SetPath(kMissingPath);
  // The same entry worked a moment ago; 0 shows it did not hold on to the earlier library's
  // function.
  EXPECT_EQ(AndroidPlugin::GetCStringLength("abc"), 0);
  setenv(NativeLibrary::kPathVariable, QUON_PLUGIN_PATH_FOR_TESTS, 1);
  NativeLibrary::SetPath("");
  EXPECT_EQ(AndroidPlugin::GetCStringLength("abc"), 3);
}

TEST_F(NativeLibraryTest, ConcurrentFirstCallsAllBind) {
  UseTestPlugin();
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Each right answer adds 1, so a single call that returned 0 while another thread was
      // binding would leave the sum below 1600.
      for (int n = 0; n < 200; ++n) good += AndroidPlugin::GetCStringLength("abcd") == 4;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 8 * 200);
}

}  // namespace
