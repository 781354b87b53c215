#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NativeRecords.h"
#include "native/binding/NativeCallbacks.h"

namespace QuonCore::Native {

// Event codes handed to the application listener.
class NativeEvent {
 public:
  static constexpr int EVENT_ENTER_BACKGROUND = 0;
  static constexpr int EVENT_ENTER_FOREGROUND = 1;  // second argument: the reported duration
  static constexpr int EVENT_TERMINATE = 2;
  static constexpr int EVENT_MEMORY_WARNING = 3;
  static constexpr int EVENT_ANDROID_BACK = 51;
  static constexpr int EVENT_ANDROID_MENU = 52;
};

template <typename Signature>
class NativeTarget;

// A callback target: a std::function written and called on the main thread only,
// whose set-or-not state any thread may read through IsSet. The native handlers use
// IsSet to decide, on the library's thread, whether a result is worth converting.
template <typename... Args>
class NativeTarget<void(Args...)> {
 public:
  using Function = std::function<void(Args...)>;

  NativeTarget() = default;
  NativeTarget(const NativeTarget&) = delete;
  NativeTarget& operator=(const NativeTarget&) = delete;

  NativeTarget& operator=(Function function) {
    function_ = std::move(function);
    ++generation_;
    isSet_.store(static_cast<bool>(function_), std::memory_order_release);
    return *this;
  }
  NativeTarget& operator=(std::nullptr_t) { return *this = Function(); }

  explicit operator bool() const { return static_cast<bool>(function_); }
  bool IsSet() const { return isSet_.load(std::memory_order_acquire); }
  const Function& function() const { return function_; }

  // Calls a copy, so the target may replace itself while it runs. Does nothing when unset.
  void operator()(Args... args) const {
    if (!function_) return;
    Function call = function_;
    call(std::forward<Args>(args)...);
  }

  // One-shot delivery: calls the target, then clears it unless the call installed a
  // new one (a follow-up request made from inside the result handler).
  void CallOnce(Args... args) {
    if (!function_) return;
    Function call = function_;
    const uint64_t generation = generation_;
    call(std::forward<Args>(args)...);
    if (generation_ == generation) *this = nullptr;
  }

 private:
  Function function_;
  uint64_t generation_ = 0;
  std::atomic<bool> isSet_{false};
};

// Start-up registration with the native plugin library, the handlers of the
// framework's callback ids, and the targets they deliver to. Handlers run on the
// library's threads: they copy their arguments and post to the next-frame queue;
// targets are written and called on the main thread only. Id 41 and the two
// synchronous hooks act on the calling thread.
class NativeApi {
 public:
  using StringArray = std::vector<std::optional<std::string>>;
  using AppListener = std::function<void(int event, int arg)>;
  using TextCallback = std::function<void(std::optional<std::string>)>;

  // Library Load, the SDK bridges' ids, the framework ids, NotifyLibraryLoaded. Main thread.
  static void Load();
  // Library Unload, the SDK targets dropped, the listener and the pending targets
  // cleared. From its start every native callback is dropped, never run. Main thread.
  static void Unload();
  // Between Load and Unload; any thread.
  static bool isLoaded();

  // Device services (main thread). Records come as JSON from the library; an empty
  // or unparsable text gives none (or leaves the memory values unchanged). Handles
  // are released in every case.
  static std::optional<DeviceInfo> GetDeviceInfo();
  // Any thread: id 45 calls it on the library's thread.
  static std::optional<NetworkInfo> GetNetworkInfo();
  static std::optional<DeviceState> GetDeviceState();
  // None on Android, without asking the library.
  static std::optional<ScreenEdge> GetScreenEdge();
  static void GetMemoryInfo(int64_t& usedMem, int64_t& availMem, int64_t& deviceMem);
  static std::optional<std::string> GetAppMetaData(const std::optional<std::string>& key);

  // Requests answered later through the ids of the callback table; each replaces the
  // pending target of its kind (even with none).
  static void SelectImage(std::function<void(std::optional<StringArray>)> callback, int32_t maxSelection);
  static void GetClipboardText(TextCallback callback);
  static void ScanQRCode(TextCallback callback);
  static void CropImage(const std::optional<std::string>& param, TextCallback callback);
  static void Photograph(const std::optional<std::string>& param, TextCallback callback);
  static void RequestPermission(const std::optional<std::string>& param, TextCallback callback);
  // Inert on Android.
  static bool Alert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                    const std::vector<std::string>& buttons, std::function<void(int)> callback);
  static void CheckMute(std::function<void(bool)> callback);
  static void CheckPermissionAsync(const std::optional<std::string>& param, TextCallback callback);

  // Pass-throughs to the library's entry points of the same names.
  static void RegisterVoidCallback(int id, NativeVoidCallback callback);
  static void RegisterBoolCallback(int id, NativeBoolCallback callback);
  static void RegisterIntCallback(int id, NativeIntCallback callback);
  static void RegisterInt2Callback(int id, NativeInt2Callback callback);
  static void RegisterFloatCallback(int id, NativeFloatCallback callback);
  static void RegisterFloat2Callback(int id, NativeFloat2Callback callback);
  static void RegisterDoubleCallback(int id, NativeDoubleCallback callback);
  static void RegisterStringCallback(int id, NativeStringCallback callback);
  static void RegisterObjectCallback(int id, NativeObjectCallback callback);
  static void RegisterObject2StringCallback(int id, NativeObject2StringCallback callback);
  static void RegisterIntStringCallback(int id, NativeIntStringCallback callback);
  static void RegisterString2Callback(int id, NativeString2Callback callback);
  static void RegisterString2BoolCallback(int id, NativeString2BoolCallback callback);
  static void RegisterString3Callback(int id, NativeString3Callback callback);
  static void UnregisterCallback(int id);
  static void NotifyLibraryLoaded();

  // Replaces the listener; an empty function clears it. Main thread.
  static void SetAppListener(AppListener listener);

  static NativeTarget<void(int, int)> appListener;

  // Pending one-shot results, each set by the request that expects it.
  static NativeTarget<void(std::optional<StringArray>)> onSelectImage;
  static NativeTarget<void(std::optional<std::string>)> onGetClipboardText;
  static NativeTarget<void(std::optional<std::string>)> onScanQRCode;
  static NativeTarget<void(std::optional<std::string>)> onCropImage;
  static NativeTarget<void(std::optional<std::string>)> onPhotograph;
  static NativeTarget<void(std::optional<std::string>)> onCheckPermission;
  static NativeTarget<void(std::optional<std::string>)> onRequestPermission;
  static NativeTarget<void(std::optional<std::string>)> onOpenUrl;  // no id reaches it on Android
  static NativeTarget<void(int)> onAlertClick;
  static NativeTarget<void(bool)> onCheckMute;  // no id reaches it on Android

  // Synchronous hooks, called on the library's thread before the listener is queued.
  // Never set by the framework; left alone by Unload.
  static std::atomic<NativeVoidCallback> onEnterBackgroundCallback;
  static std::atomic<NativeIntCallback> onEnterForegroundCallback;
};

}  // namespace QuonCore::Native
