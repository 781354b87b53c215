/*
 * Opens the plugin once, looks up its entry points by name and gives the tests typed access to
 * them through P(). The helpers send host commands and queries as JSON text, and the fixture
 * resets the library around each test, so that objects, events and registrations do not carry over
 * from one test to the next.
 */
#pragma once
// The plugin under test, opened directly with dlopen so these tests depend on
// nothing of the framework.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "plugin/PluginExports.h"

namespace QuonPluginTest {

inline void* Handle() {
  // Opened on first use and never closed. RTLD_NOW makes an unresolved symbol fail here and not in
  // the middle of a test, and RTLD_LOCAL keeps the plugin's symbols out of the lookups of other
  // libraries.
  static void* handle = dlopen(QUON_PLUGIN_PATH_FOR_TESTS, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename F>
F Resolve(const char* name) {
  // The handle is checked first because dlsym with a null handle searches the whole program on
  // Linux and could find a symbol from elsewhere.
  void* address = Handle() ? dlsym(Handle(), name) : nullptr;
  if (!address) ADD_FAILURE() << "plugin entry point missing: " << name;
  // A missing entry point is reported as a test failure and comes back as a null pointer, so
  // calling it would still crash.
  return reinterpret_cast<F>(address);
}

// Every entry point, typed from the plugin's own declarations.
struct Plugin {
// The type comes from the header's declaration, so a changed signature reaches the tests at
// compile time. The leading :: picks the global function over the member of the same name.
#define QUON_TEST_ENTRY(name) decltype(&::name) name = Resolve<decltype(&::name)>(#name)
  QUON_TEST_ENTRY(Load);
  QUON_TEST_ENTRY(NotifyLibraryLoaded);
  QUON_TEST_ENTRY(Unload);
  QUON_TEST_ENTRY(Quit);
  QUON_TEST_ENTRY(RegisterVoidCallback);
  QUON_TEST_ENTRY(RegisterBoolCallback);
  QUON_TEST_ENTRY(RegisterIntCallback);
  QUON_TEST_ENTRY(RegisterInt2Callback);
  QUON_TEST_ENTRY(RegisterFloatCallback);
  QUON_TEST_ENTRY(RegisterFloat2Callback);
  QUON_TEST_ENTRY(RegisterDoubleCallback);
  QUON_TEST_ENTRY(RegisterStringCallback);
  QUON_TEST_ENTRY(RegisterObjectCallback);
  QUON_TEST_ENTRY(RegisterObject2StringCallback);
  QUON_TEST_ENTRY(RegisterIntStringCallback);
  QUON_TEST_ENTRY(RegisterString2Callback);
  QUON_TEST_ENTRY(RegisterString2BoolCallback);
  QUON_TEST_ENTRY(RegisterString3Callback);
  QUON_TEST_ENTRY(UnregisterCallback);
  QUON_TEST_ENTRY(NewStringUTF);
  QUON_TEST_ENTRY(GetStringUTFChars);
  QUON_TEST_ENTRY(ReleaseStringUTFChars);
  QUON_TEST_ENTRY(GetCStringLength);
  QUON_TEST_ENTRY(NewObjectArray);
  QUON_TEST_ENTRY(SetObjectArrayElement);
  QUON_TEST_ENTRY(GetArrayLength);
  QUON_TEST_ENTRY(GetObjectArrayElement);
  QUON_TEST_ENTRY(NewGlobalRef);
  QUON_TEST_ENTRY(DeleteGlobalRef);
  QUON_TEST_ENTRY(DeleteLocalRef);
  QUON_TEST_ENTRY(GetInternalStoragePath);
  QUON_TEST_ENTRY(GetKeyboardHeight);
  QUON_TEST_ENTRY(FindClass);
  QUON_TEST_ENTRY(NewObject);
  QUON_TEST_ENTRY(GetIntField);
  QUON_TEST_ENTRY(SetIntField);
  QUON_TEST_ENTRY(GetStaticLongField);
  QUON_TEST_ENTRY(SetStaticLongField);
  QUON_TEST_ENTRY(GetBoolField);
  QUON_TEST_ENTRY(SetBoolField);
  QUON_TEST_ENTRY(GetFloatField);
  QUON_TEST_ENTRY(GetObjectField);
  QUON_TEST_ENTRY(SetObjectField);
  QUON_TEST_ENTRY(NewIntArray);
  QUON_TEST_ENTRY(GetIntArrayElements);
  QUON_TEST_ENTRY(ReleaseIntArrayElements);
  QUON_TEST_ENTRY(GetDeviceInfo);
  QUON_TEST_ENTRY(GetNetworkInfo);
  QUON_TEST_ENTRY(GetDeviceState);
  QUON_TEST_ENTRY(GetMemoryInfo);
  QUON_TEST_ENTRY(GetAppMetaData);
  QUON_TEST_ENTRY(GetZipEntryComment);
  QUON_TEST_ENTRY(SetClipboardText);
  QUON_TEST_ENTRY(GetClipboardText);
  QUON_TEST_ENTRY(SelectImage);
  QUON_TEST_ENTRY(CheckPermission);
  QUON_TEST_ENTRY(RequestPermission);
  QUON_TEST_ENTRY(CreateQRCode);
  QUON_TEST_ENTRY(SaveThumbnail);
  QUON_TEST_ENTRY(SaveImageToPhotoAlbum);
  QUON_TEST_ENTRY(ShowEditDialog);
  QUON_TEST_ENTRY(HideEditDialog);
  QUON_TEST_ENTRY(NewEditTextStyle);
  QUON_TEST_ENTRY(SetEditText);
  QUON_TEST_ENTRY(HostQueryText);
  QUON_TEST_ENTRY(HostControl);
  QUON_TEST_ENTRY(HostQuery);
  QUON_TEST_ENTRY(HostLastError);
#undef QUON_TEST_ENTRY
};

// Built on the first call, so a missing entry point is reported in whichever test runs first.
// Initialisation of a function static is thread-safe, which lets tests call P() from several
// threads.
inline const Plugin& P() {
  static const Plugin plugin;
  return plugin;
}

// The text from dump lives until the call returns. dump throws on strings that are not valid
// UTF-8, so such input cannot be sent this way.
inline int32_t Control(const char* command, const nlohmann::json& args = nlohmann::json::object()) {
  return P().HostControl(command, args.dump().c_str());
}

inline int64_t Query(const char* name, const nlohmann::json& args = nlohmann::json::object()) {
  return P().HostQuery(name, args.dump().c_str());
}

// Gives -1 for a handle whose object is gone, and otherwise the number of references, which may be
// 0.
inline int64_t GlobalRefs(intptr_t h) { return Query("globalRefs", {{"handle", h}}); }
inline int64_t LocalRefs(intptr_t h) { return Query("localRefs", {{"handle", h}}); }

// Starts and ends every test with an empty library.
struct PluginTest : ::testing::Test {
  void SetUp() override {
    // Must come before the first use of P(), which would otherwise report each entry point as
    // missing instead of the one real cause.
    ASSERT_NE(Handle(), nullptr) << dlerror();
    ASSERT_EQ(Control("reset"), 1) << P().HostLastError();
  }
  void TearDown() override { EXPECT_EQ(Control("reset"), 1) << P().HostLastError(); }
};

}  // namespace QuonPluginTest
