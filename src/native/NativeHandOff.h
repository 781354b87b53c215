#pragma once
// The hand-off rule every native callback follows: on the library's thread check the
// target, copy the arguments, and post a closure to the next-frame queue; on the main
// thread the closure calls the target if it is still set. Used by NativeApi, the edit
// dialog and the SDK bridges.
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "NativeApi.h"
#include "core/CoroutineMgr.h"
#include "engine/core/Log.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore::Native::HandOff {

// Handlers are called from the library's C frames: nothing may unwind into them, and
// nothing runs once NativeApi.Unload has begun.
template <typename F>
void Guarded(const char* what, F&& body) {
  if (!NativeApi::isLoaded()) return;
  try {
    body();
  } catch (const std::exception& e) {
    Engine::Log::Error(std::string("native callback ") + what + ": " + e.what());
  } catch (...) {
    Engine::Log::Error(std::string("native callback ") + what + " failed");
  }
}

using TextTarget = NativeTarget<void(std::optional<std::string>)>;

// A String-kind result for a target kept after the call.
template <TextTarget* Target>
void KeptText(const char* str) {
  Guarded("result", [str] {
    if (!Target->IsSet()) return;
    CoroutineMgr::CallNextFrame([text = NativeConverter::CString2String(str)]() mutable {
      if (NativeApi::isLoaded()) (*Target)(std::move(text));
    });
  });
}

// A String-kind result for a one-shot target.
template <TextTarget* Target>
void OnceText(const char* str) {
  Guarded("result", [str] {
    if (!Target->IsSet()) return;
    CoroutineMgr::CallNextFrame([text = NativeConverter::CString2String(str)]() mutable {
      if (NativeApi::isLoaded()) Target->CallOnce(std::move(text));
    });
  });
}

template <NativeTarget<void(int)>* Target>
void KeptInt(int32_t num) {
  Guarded("result", [num] {
    if (!Target->IsSet()) return;
    CoroutineMgr::CallNextFrame([num] {
      if (NativeApi::isLoaded()) (*Target)(num);
    });
  });
}

template <NativeTarget<void(bool)>* Target>
void KeptBool(int32_t value) {
  Guarded("result", [value] {
    if (!Target->IsSet()) return;
    CoroutineMgr::CallNextFrame([truth = value != 0] {
      if (NativeApi::isLoaded()) (*Target)(truth);
    });
  });
}

template <NativeTarget<void()>* Target>
void KeptVoid() {
  Guarded("result", [] {
    if (!Target->IsSet()) return;
    CoroutineMgr::CallNextFrame([] {
      if (NativeApi::isLoaded()) (*Target)();
    });
  });
}

}  // namespace QuonCore::Native::HandOff
