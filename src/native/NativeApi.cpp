#include "NativeApi.h"

#include <exception>
#include <string>

#include "NativeHandOff.h"
#include "core/CoroutineMgr.h"
#include "core/GlobalDefine.h"
#include "diagnostics/Debuger.h"
#include "engine/core/Log.h"
#include "input/NativeEditDialog.h"
#include "native/binding/AndroidPlugin.h"
#include "native/binding/NativeConverter.h"
#include "sdk/AlipaySDKPlugin.h"
#include "sdk/HSSDKPlugin.h"
#include "sdk/PlaySDKPlugin.h"
#include "sdk/PushSDKPlugin.h"
#include "sdk/QuickSDKPlugin.h"

namespace QuonCore::Native {

// Static, because the handlers are plain function pointers with no user-data argument and have to
// reach a target by name.
NativeTarget<void(int, int)> NativeApi::appListener;
NativeTarget<void(std::optional<NativeApi::StringArray>)> NativeApi::onSelectImage;
NativeTarget<void(std::optional<std::string>)> NativeApi::onGetClipboardText;
NativeTarget<void(std::optional<std::string>)> NativeApi::onScanQRCode;
NativeTarget<void(std::optional<std::string>)> NativeApi::onCropImage;
NativeTarget<void(std::optional<std::string>)> NativeApi::onPhotograph;
NativeTarget<void(std::optional<std::string>)> NativeApi::onCheckPermission;
NativeTarget<void(std::optional<std::string>)> NativeApi::onRequestPermission;
NativeTarget<void(std::optional<std::string>)> NativeApi::onOpenUrl;
NativeTarget<void(int)> NativeApi::onAlertClick;
NativeTarget<void(bool)> NativeApi::onCheckMute;
// Atomic pointers rather than NativeTarget, since the hooks are called on the library's thread,
// where a std::function can't be read while another thread replaces it.
std::atomic<NativeVoidCallback> NativeApi::onEnterBackgroundCallback{nullptr};
std::atomic<NativeIntCallback> NativeApi::onEnterForegroundCallback{nullptr};

namespace {

using TextTarget = NativeTarget<void(std::optional<std::string>)>;
using HandOff::Guarded;

// Android's KEYCODE_BACK and KEYCODE_MENU, the two keys OnKeyUp passes on.
constexpr int kKeyBack = 4;
constexpr int kKeyMenu = 82;

// Read twice for a queued event: by Guarded on the library's thread and again by the closure on
// the main thread, so a closure queued before Unload but run after it does nothing.
std::atomic<bool> s_loaded{false};

// The first test saves a queue entry when nobody listens. The listener itself is looked up when
// the closure runs, so one installed in between receives the event, and one cleared in between is
// skipped by the call operator.
void QueueListener(int event, int arg) {
  if (!NativeApi::appListener.IsSet()) return;
  CoroutineMgr::CallNextFrame([event, arg] {
    if (NativeApi::isLoaded()) NativeApi::appListener(event, arg);
  });
}

// The reference capture needs target to outlive the frame, which holds for the static targets
// passed here. If two answers are queued for one request, the first CallOnce clears the target and
// the second finds nothing to call, unless the first call installed a new one.
void QueueText(TextTarget& target, std::optional<std::string> text) {
  CoroutineMgr::CallNextFrame([&target, text = std::move(text)]() mutable {
    if (NativeApi::isLoaded()) target.CallOnce(std::move(text));
  });
}

// Java-string results (ids 32, 39): converted only when someone is waiting.
void DeliverJavaString(const char* what, TextTarget& target, intptr_t obj) {
  Guarded(what, [&] {
    if (!target.IsSet()) return;
    QueueText(target, NativeConverter::Native2String(obj));
  });
}

// C-string results (ids 42, 43, 44, 46).
void DeliverCString(const char* what, TextTarget& target, const char* str) {
  Guarded(what, [&] {
    if (!target.IsSet()) return;
    QueueText(target, NativeConverter::CString2String(str));
  });
}

// Turns a string handle from the library into a record. A missing or empty string gives none
// without calling parse, and so does text that parse rejects, so callers can't tell the two apart.
template <typename R>
std::optional<R> ReadRecord(intptr_t handle, std::optional<R> (*parse)(const std::string&)) {
  auto text = TakeJavaString(handle);
  if (!text || text->empty()) return std::nullopt;
  return parse(*text);
}

void OnEnterBackground() {
  Guarded("enter background", [] {
    // The hook runs before this callback returns to the library, while the listener waits for the
    // next frame. If the hook throws, Guarded logs it and the listener's event is not queued.
    if (auto hook = NativeApi::onEnterBackgroundCallback.load()) hook();
    QueueListener(NativeEvent::EVENT_ENTER_BACKGROUND, 0);
  });
}

void OnEnterForeground(int32_t duration) {
  Guarded("enter foreground", [duration] {
    if (auto hook = NativeApi::onEnterForegroundCallback.load()) hook(duration);
    QueueListener(NativeEvent::EVENT_ENTER_FOREGROUND, duration);
  });
}

void OnTerminate() {
  Guarded("terminate", [] { QueueListener(NativeEvent::EVENT_TERMINATE, 0); });
}

void OnMemoryWarning() {
  Guarded("memory warning", [] { QueueListener(NativeEvent::EVENT_MEMORY_WARNING, 0); });
}

void OnSelectImage(intptr_t array) {
  Guarded("images selected", [array] {
    // Converted and queued even with no pending target; the closure then finds none.
    std::optional<NativeApi::StringArray> images;
    // A length of zero or less leaves images unset, so the target receives none rather than an
    // empty array.
    const int32_t length = NativeConverter::GetArrayLength(array);
    if (length > 0) {
      // Starts as length empty optionals, so an element skipped below keeps its place: handles for
      // a, null and b give a, none, b.
      images.emplace(static_cast<size_t>(length));
      for (int32_t i = 0; i < length; ++i) {
        const intptr_t element = NativeConverter::GetObjectAtIndex(array, i);
        if (element == 0) continue;
        (*images)[static_cast<size_t>(i)] = NativeConverter::Native2String(element);
        AndroidPlugin::DeleteGlobalRef(element);
      }
    }
    CoroutineMgr::CallNextFrame([images = std::move(images)]() mutable {
      if (NativeApi::isLoaded()) NativeApi::onSelectImage.CallOnce(std::move(images));
    });
  });
}

void OnGetClipboardText(intptr_t obj) { DeliverJavaString("clipboard text", NativeApi::onGetClipboardText, obj); }
void OnScanQRCode(intptr_t obj) { DeliverJavaString("QR code scanned", NativeApi::onScanQRCode, obj); }

void OnAlertClick(int32_t index) {
  Guarded("alert button", [index] {
    if (!NativeApi::onAlertClick.IsSet()) return;
    CoroutineMgr::CallNextFrame([index] {
      if (NativeApi::isLoaded()) NativeApi::onAlertClick.CallOnce(index);
    });
  });
}

void OnKeyboardHeight(int32_t height) {
  // On the calling thread: a single atomic write.
  if (!NativeApi::isLoaded()) return;
  // Heights up to a quarter of the screen leave the earlier value in place. With a screen height
  // of 2400, 600 is ignored and 601 is stored; a report of 0 doesn't reset the value either.
  if (height > GlobalDefine::screenHeight() / 4) GlobalDefine::set_keyboardHeight(height);
}

void OnNetworkChanged() {
  // On the calling thread: re-read and replace the stored facts (none when the library gave none).
  Guarded("network changed", [] {
    auto info = NativeApi::GetNetworkInfo();
    GlobalDefine::set_networkInfo(info ? std::make_shared<const NetworkInfo>(std::move(*info)) : nullptr);
  });
}

void OnNativeLog(const char* line) {
  Guarded("native log line", [line] {
    if (!line) return;
    Util::Debuger::LogInMainThread(NativeConverter::CString2String(line).value_or(""));
  });
}

void OnCropImage(const char* path) { DeliverCString("image cropped", NativeApi::onCropImage, path); }
void OnPhotograph(const char* path) { DeliverCString("photo taken", NativeApi::onPhotograph, path); }
void OnCheckPermission(const char* state) { DeliverCString("permission state", NativeApi::onCheckPermission, state); }
void OnRequestPermission(const char* state) {
  DeliverCString("permission request answered", NativeApi::onRequestPermission, state);
}

void OnKeyUp(int32_t keyCode) {
  Guarded("key released", [keyCode] {
    // Key code 4 becomes event 51 and 82 becomes event 52; other keys are ignored. These event
    // codes are separate from the callback ids 51 and 52 in Load, which stand for key releases and
    // log lines.
    if (keyCode == kKeyBack) QueueListener(NativeEvent::EVENT_ANDROID_BACK, 0);
    if (keyCode == kKeyMenu) QueueListener(NativeEvent::EVENT_ANDROID_MENU, 0);
  });
}

}  // namespace

void NativeApi::Load() {
  AndroidPlugin::Load();
  // Set before the first registration: Guarded drops calls while this is false, so a callback
  // arriving right after its id was registered would be lost.
  s_loaded.store(true);
  Android::QuickSDKPlugin::RegisterCallbacks();
  Android::HSSDKPlugin::RegisterCallbacks();
  Android::PlaySDKPlugin::RegisterCallbacks();
  Android::AlipaySDKPlugin::RegisterCallbacks();
  Android::PushSDKPlugin::RegisterCallbacks();
  // The framework's own ids, in the library's documented order.
  RegisterIntCallback(51, OnKeyUp);
  RegisterStringCallback(52, OnNativeLog);
  RegisterVoidCallback(1, OnEnterBackground);
  RegisterIntCallback(2, OnEnterForeground);
  RegisterVoidCallback(3, OnTerminate);
  RegisterVoidCallback(4, OnMemoryWarning);
  RegisterObjectCallback(31, OnSelectImage);
  RegisterObjectCallback(32, OnGetClipboardText);
  RegisterObjectCallback(33, Input::NativeEditDialog::OnInputTextChanged);
  RegisterVoidCallback(34, Input::NativeEditDialog::OnDialogShow);
  RegisterVoidCallback(35, Input::NativeEditDialog::OnDialogHide);
  RegisterVoidCallback(36, Input::NativeEditDialog::OnInputReturn);
  RegisterFloat2Callback(37, Input::NativeEditDialog::OnDialogClick);
  RegisterObjectCallback(39, OnScanQRCode);
  RegisterIntCallback(40, OnAlertClick);
  RegisterIntCallback(41, OnKeyboardHeight);
  RegisterStringCallback(42, OnCropImage);
  RegisterStringCallback(43, OnPhotograph);
  RegisterStringCallback(44, OnCheckPermission);
  RegisterVoidCallback(45, OnNetworkChanged);
  RegisterStringCallback(46, OnRequestPermission);
  // Comes last, so the library hears that loading is complete with the handlers above already in
  // place.
  AndroidPlugin::NotifyLibraryLoaded();
}

void NativeApi::Unload() {
  // First, so that a callback racing the library's own Unload finds nothing to do.
  s_loaded.store(false);
  // Closures already in the next-frame queue also see the cleared flag, so the targets can be
  // emptied below without waiting for that queue to drain.
  AndroidPlugin::Unload();
  Android::QuickSDKPlugin::Release();
  Android::HSSDKPlugin::Release();
  Android::PlaySDKPlugin::Release();
  Android::AlipaySDKPlugin::onPay = nullptr;
  Android::PushSDKPlugin::onCallback = nullptr;
  // Assigning null also raises the target's generation, so if Unload is called from inside a
  // result handler, the CallOnce around it sees the change and leaves the target alone.
  appListener = nullptr;
  onSelectImage = nullptr;
  onGetClipboardText = nullptr;
  onScanQRCode = nullptr;
  onCropImage = nullptr;
  onPhotograph = nullptr;
  onCheckPermission = nullptr;
  onRequestPermission = nullptr;
  onOpenUrl = nullptr;
  onAlertClick = nullptr;
  onCheckMute = nullptr;
}

void NativeApi::RegisterVoidCallback(int id, NativeVoidCallback c) { AndroidPlugin::RegisterVoidCallback(id, c); }
void NativeApi::RegisterBoolCallback(int id, NativeBoolCallback c) { AndroidPlugin::RegisterBoolCallback(id, c); }
void NativeApi::RegisterIntCallback(int id, NativeIntCallback c) { AndroidPlugin::RegisterIntCallback(id, c); }
void NativeApi::RegisterInt2Callback(int id, NativeInt2Callback c) { AndroidPlugin::RegisterInt2Callback(id, c); }
void NativeApi::RegisterFloatCallback(int id, NativeFloatCallback c) { AndroidPlugin::RegisterFloatCallback(id, c); }
void NativeApi::RegisterFloat2Callback(int id, NativeFloat2Callback c) {
  AndroidPlugin::RegisterFloat2Callback(id, c);
}
void NativeApi::RegisterDoubleCallback(int id, NativeDoubleCallback c) {
  AndroidPlugin::RegisterDoubleCallback(id, c);
}
void NativeApi::RegisterStringCallback(int id, NativeStringCallback c) {
  AndroidPlugin::RegisterStringCallback(id, c);
}
void NativeApi::RegisterObjectCallback(int id, NativeObjectCallback c) {
  AndroidPlugin::RegisterObjectCallback(id, c);
}
void NativeApi::RegisterObject2StringCallback(int id, NativeObject2StringCallback c) {
  AndroidPlugin::RegisterObject2StringCallback(id, c);
}
void NativeApi::RegisterIntStringCallback(int id, NativeIntStringCallback c) {
  AndroidPlugin::RegisterIntStringCallback(id, c);
}
void NativeApi::RegisterString2Callback(int id, NativeString2Callback c) {
  AndroidPlugin::RegisterString2Callback(id, c);
}
void NativeApi::RegisterString2BoolCallback(int id, NativeString2BoolCallback c) {
  AndroidPlugin::RegisterString2BoolCallback(id, c);
}
void NativeApi::RegisterString3Callback(int id, NativeString3Callback c) {
  AndroidPlugin::RegisterString3Callback(id, c);
}
void NativeApi::UnregisterCallback(int id) { AndroidPlugin::UnregisterCallback(id); }
void NativeApi::NotifyLibraryLoaded() { AndroidPlugin::NotifyLibraryLoaded(); }

void NativeApi::SetAppListener(AppListener listener) { appListener = std::move(listener); }

// The acquire load pairs with the stores in Load and Unload, so a thread that reads true also sees
// what the main thread wrote before setting it.
bool NativeApi::isLoaded() { return s_loaded.load(std::memory_order_acquire); }

std::optional<DeviceInfo> NativeApi::GetDeviceInfo() {
  return ReadRecord(AndroidPlugin::GetDeviceInfo(), &ParseDeviceInfo);
}

std::optional<NetworkInfo> NativeApi::GetNetworkInfo() {
  return ReadRecord(AndroidPlugin::GetNetworkInfo(), &ParseNetworkInfo);
}

std::optional<DeviceState> NativeApi::GetDeviceState() {
  return ReadRecord(AndroidPlugin::GetDeviceState(), &ParseDeviceState);
}

std::optional<ScreenEdge> NativeApi::GetScreenEdge() { return std::nullopt; }

void NativeApi::GetMemoryInfo(int64_t& usedMem, int64_t& availMem, int64_t& deviceMem) {
  const auto info = ReadRecord(AndroidPlugin::GetMemoryInfo(), &ParseMemoryInfo);
  // The three values change together or not at all. A key missing from valid JSON still writes its
  // default, so {"usedMem":5} gives 5, 0 and 0.
  if (!info) return;
  usedMem = info->usedMem;
  availMem = info->availMem;
  deviceMem = info->totalMem;
}

std::optional<std::string> NativeApi::GetAppMetaData(const std::optional<std::string>& key) {
  if (!key || key->empty()) return std::nullopt;
  // text must stay alive while the library reads its buffer, so it is disposed after the call.
  CString text = NativeConverter::String2CString(key);
  auto value = TakeJavaString(AndroidPlugin::GetAppMetaData(text.c_str()));
  text.Dispose();
  return value;
}

void NativeApi::SelectImage(std::function<void(std::optional<StringArray>)> callback, int32_t maxSelection) {
  // Read before the move, because a moved-from std::function has no specified state. An empty
  // callback cancels: it clears the pending target and asks the library for nothing.
  const bool given = static_cast<bool>(callback);
  onSelectImage = std::move(callback);
  if (given) AndroidPlugin::SelectImage(maxSelection);
}

void NativeApi::GetClipboardText(TextCallback callback) {
  const bool given = static_cast<bool>(callback);
  // Stored before the request goes out, since the handler drops an answer that finds no target
  // set.
  onGetClipboardText = std::move(callback);
  if (given) AndroidPlugin::GetClipboardText();
}

void NativeApi::ScanQRCode(TextCallback callback) {
  // Unlike the clipboard request, this one starts the scan even with an empty callback; the result
  // is then dropped in DeliverJavaString.
  onScanQRCode = std::move(callback);
  AndroidPlugin::ScanQRCode();
}

void NativeApi::CropImage(const std::optional<std::string>& param, TextCallback callback) {
  onCropImage = std::move(callback);
  CString text = NativeConverter::String2CString(param);
  AndroidPlugin::CropImage(text.c_str());
}

void NativeApi::Photograph(const std::optional<std::string>& param, TextCallback callback) {
  onPhotograph = std::move(callback);
  CString text = NativeConverter::String2CString(param);
  AndroidPlugin::Photograph(text.c_str());
}

void NativeApi::RequestPermission(const std::optional<std::string>& param, TextCallback callback) {
  // Returns before the target is touched: an earlier pending request keeps its callback, and the
  // one passed here is not called.
  if (!param || param->empty()) return;
  onRequestPermission = std::move(callback);
  CString text = NativeConverter::String2CString(param);
  AndroidPlugin::RequestPermission(text.c_str());
}

bool NativeApi::Alert(const std::optional<std::string>&, const std::optional<std::string>&,
                      const std::vector<std::string>&, std::function<void(int)>) {
  return false;
}

void NativeApi::CheckMute(std::function<void(bool)>) {}

void NativeApi::CheckPermissionAsync(const std::optional<std::string>&, TextCallback) {}

}  // namespace QuonCore::Native
