#include "SysApi.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "core/CommandLine.h"
#include "core/GlobalDefine.h"
#include "core/ReadFileTask.h"
#include "core/ThreadMgr.h"
#include "diagnostics/LogHandler.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Screen.h"
#include "engine/render/ScreenCapture.h"
#include "native/binding/AndroidPlugin.h"
#include "native/binding/NativeConverter.h"
#include "native/binding/Utf8.h"
#include "storage/IOUtils.h"
#include "storage/TextureLoader.h"

namespace QuonCore::Api {
namespace {

using Native::AndroidPlugin;
using Native::CString;
using Native::NativeApi;
using Native::NativeConverter;
using Util::IOUtils;

// Empty until SetProtobufferSource installs a function; LoadProtobuffer tests for that, since
// calling an empty std::function throws.
SysApi::ProtobufferSource s_protobuffers;

bool Empty(const SysApi::Text& text) { return !text || text->empty(); }

std::string Abs(const std::string& path) { return IOUtils::GetAbsolutePath(path, GlobalDefine::persistentDataPath()); }
// An empty path stays empty and does not become the data folder itself. CreateQRCode relies on
// this for its optional image path.
std::string Abs(const SysApi::Text& path) { return Empty(path) ? std::string() : Abs(*path); }

using Native::TakeJavaString;
using Native::WithCString;

// One generator is shared by all draws and created on the first one, so each draw moves the
// sequence on for the next caller.
std::mt19937& Generator() {
  // Seeded once with the low 32 bits of the clock in 100-nanosecond ticks.
  static std::mt19937 generator([] {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() /
        100;
    return static_cast<uint32_t>(ticks);
  }());
  return generator;
}

}  // namespace

// The && stops before Abs and the file call when the path is empty, so the answer is false without
// touching storage. The other boolean file methods below work the same way.
bool SysApi::CreateFolder(const Text& path) { return !Empty(path) && IOUtils::CreateFolder(Abs(path)); }
bool SysApi::Exists(const Text& path) { return !Empty(path) && IOUtils::Exists(Abs(path)); }
bool SysApi::Delete(const Text& path) { return !Empty(path) && IOUtils::Delete(Abs(path)); }
// Returns -1 for an empty path, so that it differs from a real file of length 0.
int64_t SysApi::GetFileLength(const Text& path) { return Empty(path) ? -1 : IOUtils::GetFileLength(Abs(path)); }
bool SysApi::Copy(const Text& src, const Text& dst) {
  return !Empty(src) && !Empty(dst) && IOUtils::CopyFile(Abs(src), Abs(dst));
}
bool SysApi::CopyDirectory(const Text& src, const Text& dst) {
  return !Empty(src) && !Empty(dst) && IOUtils::CopyDirectory(Abs(src), Abs(dst));
}
bool SysApi::Move(const Text& src, const Text& dst) {
  return !Empty(src) && !Empty(dst) && IOUtils::MoveFile(Abs(src), Abs(dst));
}

// The one name is used for both the SysApi method and the FileHandler factory it calls, so the two
// must stay identical. The explicit shared_ptr takes ownership of the factory's result, and an
// empty path gives null without opening anything.
#define QUON_SYSAPI_HANDLER(name)                                                  \
  std::shared_ptr<Util::FileHandler> SysApi::name(const Text& path) {              \
    if (Empty(path)) return nullptr;                                               \
    return std::shared_ptr<Util::FileHandler>(Util::FileHandler::name(Abs(path))); \
  }
QUON_SYSAPI_HANDLER(CreateText)
QUON_SYSAPI_HANDLER(CreateBinary)
QUON_SYSAPI_HANDLER(OpenRead)
QUON_SYSAPI_HANDLER(AppendText)
QUON_SYSAPI_HANDLER(OpenBinary)
#undef QUON_SYSAPI_HANDLER

void SysApi::ReadAsync(const Text& path, std::function<void(std::string, std::optional<Bytes>)> action) {
  // Without a callback the data would have nowhere to go, so no read is started. The write methods
  // differ: there the callback is optional and is tested when the write finishes.
  if (Empty(path) || !action) return;
  IOUtils::ReadAsync(Abs(path), [action = std::move(action)](const std::string& p, const std::optional<Bytes>& data) {
    action(p, data);
  });
}

void SysApi::WriteAsync(const Text& path, const std::optional<ByteArray>& data,
                        std::function<void(std::string, bool)> action) {
  if (Empty(path) || !data) return;
  // Only the first length bytes count, held within the buffer: with 10 bytes stored, a length of 4
  // writes 4, 50 writes 10 and -1 writes none. The bytes are copied, so the script may change its
  // buffer after the call.
  Bytes bytes(data->data.begin(),
              data->data.begin() + std::clamp<int64_t>(data->length, 0, static_cast<int64_t>(data->data.size())));
  IOUtils::WriteAsync(Abs(path), std::move(bytes), [action = std::move(action)](const std::string& p, bool ok) {
    if (action) action(p, ok);
  });
}

void SysApi::ReadTextAsync(const Text& path, std::function<void(std::string, Text)> action) {
  if (Empty(path) || !action) return;
  IOUtils::ReadAsync(Abs(path), [action = std::move(action)](const std::string& p, const std::optional<Bytes>& data) {
    Text text;
    // An empty file leaves the text unset, so the callback cannot tell it from a read that gave no
    // data.
    if (data && !data->empty()) {
      text = Native::SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    action(p, std::move(text));
  });
}

void SysApi::WriteTextAsync(const Text& path, const Text& text, std::function<void(std::string, bool)> action) {
  // Tests for missing text and not for empty text, so "" is accepted and written as zero bytes.
  if (Empty(path) || !text) return;
  IOUtils::WriteAsync(Abs(path), Bytes(text->begin(), text->end()),
                      [action = std::move(action)](const std::string& p, bool ok) {
                        if (action) action(p, ok);
                      });
}

std::string SysApi::GetDocumentPath() { return GlobalDefine::persistentDataPath(); }
// Answers false whatever the path.
bool SysApi::ExistInAppDirectory(const Text&) { return false; }

std::optional<SysApi::Bytes> SysApi::LoadProtobuffer(const Text& name) {
  if (Empty(name) || !s_protobuffers) return std::nullopt;
  return s_protobuffers(*name);
}

std::shared_ptr<Engine::Texture2D> SysApi::LoadCompressedTexture(const Text& path) {
  if (Empty(path)) return nullptr;
  // The name goes through as given, without Abs, because it is looked up as an asset and not in
  // the data folder.
  const auto bytes = IOUtils::GetBinaryAsset(*path);
  if (!bytes) return nullptr;
  return Util::TextureLoader::LoadKTXTexture(*bytes);
}

SysApi::Text SysApi::GetZipEntryComment(const Text& path) {
  // The CString owns the characters that c_str() points to, so it must stay alive until the plugin
  // call returns.
  CString c = NativeConverter::String2CString(path ? std::optional<std::string>(Abs(*path)) : std::nullopt);
  return TakeJavaString(AndroidPlugin::GetZipEntryComment(c.c_str()));
}

bool SysApi::CreateQRCode(const Text& savePath, const Text& text, const Text& imagePath) {
  if (Empty(savePath) || Empty(text)) return false;
  // The save path and text are required, but the image path may be missing and is then passed as
  // an empty string.
  Data::QRCodeParam param{Abs(savePath), *text, Abs(imagePath)};
  bool ok = false;
  // The lambda writes to ok by reference, so the plugin's nonzero answer becomes true, and false
  // remains if nothing sets it.
  WithCString(param.ToJson(), [&](const char* json) { ok = AndroidPlugin::CreateQRCode(json) != 0; });
  return ok;
}

void SysApi::ScaneQRCode(TextAction action) { NativeApi::ScanQRCode(std::move(action)); }

bool SysApi::SaveThumbnail(const Text& savePath, const Text& sourcePath, int32_t width, int32_t height, bool crop,
                           bool circle, bool alpha) {
  if (Empty(savePath) || Empty(sourcePath) || width <= 0 || height <= 0) return false;
  Data::ThumbnailParam param{Abs(savePath), Abs(sourcePath), width, height, crop, circle, alpha};
  bool ok = false;
  WithCString(param.ToJson(), [&](const char* json) { ok = AndroidPlugin::SaveThumbnail(json) != 0; });
  return ok;
}

void SysApi::SaveImageToPhotoAlbum(const Text& path) {
  // An empty path is passed on unchanged, which keeps a missing one missing; a non-empty one is
  // made absolute first.
  WithCString(Empty(path) ? path : Text(Abs(*path)),
              [](const char* p) { (void)AndroidPlugin::SaveImageToPhotoAlbum(p); });
}

void SysApi::SelectImage(std::function<void(std::optional<Native::NativeApi::StringArray>)> action,
                         int32_t maxSelection) {
  if (!action || maxSelection <= 0) return;
  NativeApi::SelectImage(std::move(action), maxSelection);
}

void SysApi::CropImage(const Text& param, TextAction action) {
  // The parameter text is passed on as it is, with no path conversion, and a missing action does
  // not stop the call. Photograph follows the same rule.
  if (Empty(param)) return;
  NativeApi::CropImage(param, std::move(action));
}

void SysApi::Photograph(const Text& param, TextAction action) {
  if (Empty(param)) return;
  NativeApi::Photograph(param, std::move(action));
}

bool SysApi::CaptureScreenshot(const Text& path) {
  if (Empty(path)) return false;
  const std::string absolute = Abs(path);
  std::error_code ec;
  const auto folder = std::filesystem::path(absolute).parent_path();
  // The folder is created before the capture so that a new subfolder works. The error code
  // overload keeps a failure from throwing; ec is not read, so the result depends on the capture
  // call alone.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // The engine resolves a relative name against the persistent data folder.
  std::string prefix = GlobalDefine::persistentDataPath();
  // The trailing slash makes the prefix match whole folder names. With the data folder "/data/f",
  // "/data/f/shots/a.png" is passed as "shots/a.png", while "/data/f2/a.png" does not match and
  // stays absolute.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  const bool inside = !prefix.empty() && absolute.starts_with(prefix);
  return Engine::ScreenCapture::CaptureScreenshot(inside ? absolute.substr(prefix.size()) : absolute);
}

std::tuple<int32_t, int32_t> SysApi::GetScreenSize() {
  return {GlobalDefine::screenWidth(), GlobalDefine::screenHeight()};
}

void SysApi::SetScreenSize(int32_t width, int32_t height, bool) {
  if (!Engine::Screen::IsValidSize(width, height)) {
    throw std::invalid_argument("SysApi.SetScreenSize: " + std::to_string(width) + "x" + std::to_string(height) +
                                " is not a screen size (each side 1 to " + std::to_string(Engine::Screen::kMaxSide) +
                                " pixels)");
  }
  Engine::Screen::SetResolution(width, height);
  GlobalDefine::UpdateScreenSize(width, height);
}

std::tuple<int32_t, int32_t> SysApi::GetWindowsResolution() { return {0, 0}; }
SysApi::Text SysApi::GetScreenEdges() { return TakeJavaString(AndroidPlugin::GetScreenEdges()); }

std::optional<Native::DeviceInfo> SysApi::GetDeviceInfo() { return NativeApi::GetDeviceInfo(); }
std::optional<Native::NetworkInfo> SysApi::GetNetworkInfo() { return NativeApi::GetNetworkInfo(); }
SysApi::Text SysApi::GetDeviceState() { return TakeJavaString(AndroidPlugin::GetDeviceState()); }

std::tuple<int64_t, int64_t, int64_t> SysApi::GetMemoryInfo(int64_t usedMem, int64_t availMem, int64_t deviceMem) {
  // The parameters are local copies that the query fills by reference, so the caller's own
  // variables stay as they were and the values come back in the tuple.
  NativeApi::GetMemoryInfo(usedMem, availMem, deviceMem);
  return {usedMem, availMem, deviceMem};
}

SysApi::Text SysApi::GetPackageInfo() { return TakeJavaString(AndroidPlugin::GetPackageInfo()); }
SysApi::Text SysApi::GetAllPackageInfos() { return TakeJavaString(AndroidPlugin::GetAllPackageInfos()); }
SysApi::Text SysApi::GetProcessNames() { return TakeJavaString(AndroidPlugin::GetProcessNames()); }
SysApi::Text SysApi::GetAppLaunchInfo() { return TakeJavaString(AndroidPlugin::GetAppLaunchInfo()); }
SysApi::Text SysApi::GetAppMetaData(const Text& key) {
  return Empty(key) ? std::nullopt : NativeApi::GetAppMetaData(key);
}
SysApi::Text SysApi::GetAndroidUniqueID() { return TakeJavaString(AndroidPlugin::GetUniqueID()); }
SysApi::Text SysApi::GetAndroidExternalStoragePath() { return TakeJavaString(AndroidPlugin::GetExternalStoragePath()); }
std::optional<std::vector<std::string>> SysApi::GetCommandLineArgs() { return Util::CommandLine::GetCommandLineArgs(); }

void SysApi::SetStatusBarVisible(bool visible) { AndroidPlugin::SetStatusBarVisible(visible ? 1 : 0); }
void SysApi::SetStatusBarColor(const Text& color) { WithCString(color, AndroidPlugin::SetStatusBarColor); }
void SysApi::Vibrate() { AndroidPlugin::Vibrate(); }
void SysApi::SetClipboardText(const Text& text) { WithCString(text, AndroidPlugin::SetClipboardText); }
void SysApi::GetClipboardText(TextAction action) {
  if (!action) return;
  NativeApi::GetClipboardText(std::move(action));
}
void SysApi::OpenUrl(const Text& url) { WithCString(url, AndroidPlugin::OpenUrl); }
void SysApi::OpenWebView(const Text& url, const Text& headers) {
  // The address is required, but headers may be missing. Both converted strings are held in locals
  // so that their pointers remain valid during the plugin call.
  if (Empty(url)) return;
  CString u = NativeConverter::String2CString(url);
  CString h = NativeConverter::String2CString(headers);  // none passes a 0 pointer
  AndroidPlugin::OpenWebView(u.c_str(), h.c_str());
}
void SysApi::CloseWebView() { AndroidPlugin::CloseWebView(); }
bool SysApi::CheckPermission(const Text& key) {
  // Starts as false, so a permission counts as granted only when the plugin answers nonzero.
  bool granted = false;
  WithCString(key, [&](const char* name) { granted = AndroidPlugin::CheckPermission(name) != 0; });
  return granted;
}
void SysApi::RequestPermission(const Text& param, TextAction callback) {
  if (Empty(param)) return;
  NativeApi::RequestPermission(param, std::move(callback));
}
void SysApi::CheckPermissionAsync(const Text& key, TextAction action) {
  // Needs a callback because the answer has no other way back. RequestPermission goes ahead
  // without one, since the request has an effect of its own.
  if (Empty(key) || !action) return;
  NativeApi::CheckPermissionAsync(key, std::move(action));
}
void SysApi::CheckMute(std::function<void(bool)> action) {
  if (!action) return;
  NativeApi::CheckMute(std::move(action));
}
void SysApi::SetAppListener(std::function<void(int, int)> callback) { NativeApi::SetAppListener(std::move(callback)); }

void SysApi::StartLog() { Util::LogHandler::StartLog(); }
void SysApi::StopLog() { Util::LogHandler::StopLog(); }
void SysApi::SetErrorLogHandler(std::function<void(std::string, std::string)> handler) {
  // An empty handler has to be passed on as null. Wrapped in the lambda below it would look like a
  // set handler and throw when the first message arrived.
  if (!handler) {
    Util::LogHandler::SetErrorLogHandler(nullptr);
    return;
  }
  Util::LogHandler::SetErrorLogHandler(
      [handler = std::move(handler)](const std::string& message, const std::string& stack) {
        handler(message, stack);
      });
}

int32_t SysApi::GetRandomInt(int32_t minValue, int32_t maxValue) {
  if (minValue > maxValue) throw std::invalid_argument("GetRandomInt: minValue is greater than maxValue");
  // Equal bounds need their own answer, because the distribution below would otherwise get an
  // upper bound lower than its lower one.
  if (minValue == maxValue) return minValue;
  // The distribution includes both ends, so 1 is taken off the upper bound: (1, 4) yields 1, 2 or
  // 3.
  std::uniform_int_distribution<int64_t> range(minValue, static_cast<int64_t>(maxValue) - 1);
  return static_cast<int32_t>(range(Generator()));
}

void SysApi::GetMD5FromData(const std::optional<Bytes>& data, std::function<void(std::optional<Bytes>)> action) {
  if (!data || !action) return;
  // The hash is computed as a ThreadMgr task and the digest arrives through the callback as raw
  // bytes, not as hexadecimal text.
  Util::Thread::ThreadMgr::Run(std::make_shared<Util::Thread::CalcDataMD5Task>(
      data, [action = std::move(action)](const std::optional<Bytes>& md5) { action(md5); }));
}

SysApi::Text SysApi::EscapeUrl(const Text& url) {
  if (Empty(url)) return std::nullopt;
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: bytes of 0x80 and above would be negative where char is signed, and
  // would then index kHex out of range. Each byte is encoded alone, so "a b/é" becomes
  // "a+b%2F%C3%A9".
  for (unsigned char c : *url) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

SysApi::Text SysApi::UnEscapeUrl(const Text& url) {
  if (Empty(url)) return std::nullopt;
  // Returns -1 for a character that is not a hexadecimal digit, which lets the loop check both
  // digits before decoding.
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const std::string& s = *url;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      // For "%41" this gives 4 * 16 + 1 = 65, the letter A. The two digits are skipped here and
      // the percent sign by the loop's own step. An escape cut short at the end, such as "%4",
      // fails the length test and is copied unchanged.
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];  // a stray '%' stays as it is
    }
  }
  // Cleaning waits until the whole string is decoded, because one character may span several
  // escapes and its single bytes are not valid UTF-8.
  return Native::SanitizeUtf8(out);
}

std::string SysApi::ByteArrayToString(const std::optional<Bytes>& bytes) {
  // Missing bytes give an empty string and not a missing one, since the return type has no "none".
  if (!bytes) return std::string();
  return Native::SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

int32_t SysApi::GetByteArrayLength(const std::optional<Bytes>& bytes) {
  return bytes ? static_cast<int32_t>(bytes->size()) : 0;
}

int64_t SysApi::GetTimeS() {
  // Counts from the system clock, which can jump when the device time is changed, so differences
  // between two readings are not reliable durations. GetTimeMS uses the same clock.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t SysApi::GetTimeMS() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Replaces the earlier source; passing an empty function makes LoadProtobuffer answer none again.
void SysApi::SetProtobufferSource(ProtobufferSource source) { s_protobuffers = std::move(source); }

}  // namespace QuonCore::Api
