#include "LuaSysApi.h"

#include "LuaByteArray.h"
#include "SysApi.h"
#include "engine/assets/Texture2D.h"
#include "lua/LuaBind.h"

namespace QuonLua {

namespace detail {
inline void SetField(lua_State* L, const char* key, const std::string& value) {
  lua_pushstring(L, key);
  lua_pushlstring(L, value.data(), value.size());
  lua_rawset(L, -3);
}
inline void SetField(lua_State* L, const char* key, lua_Integer value) {
  lua_pushstring(L, key);
  lua_pushinteger(L, value);
  lua_rawset(L, -3);
}
inline void SetField(lua_State* L, const char* key, bool value) {
  lua_pushstring(L, key);
  lua_pushboolean(L, value);
  lua_rawset(L, -3);
}
}  // namespace detail

// Device records reach Lua as tables keyed by their field names.
template <>
struct LuaType<QuonCore::Native::DeviceInfo> {
  static constexpr const char* kLuaName = "table<string, string|integer>";
  static int Push(lua_State* L, const QuonCore::Native::DeviceInfo& r) {
    detail::EnsureStack(L, 4);
    lua_createtable(L, 0, 17);
    using detail::SetField;
    SetField(L, "device", r.device);
    SetField(L, "display", r.display);
    SetField(L, "manufacturer", r.manufacturer);
    SetField(L, "model", r.model);
    SetField(L, "product", r.product);
    SetField(L, "sdkVersion", r.sdkVersion);
    SetField(L, "sdk", lua_Integer{r.sdk});
    SetField(L, "deviceId", r.deviceId);
    SetField(L, "deviceSoftwareVersion", r.deviceSoftwareVersion);
    SetField(L, "lineNumber", r.lineNumber);
    SetField(L, "networkType", lua_Integer{r.networkType});
    SetField(L, "networkClass", lua_Integer{r.networkClass});
    SetField(L, "networkOperator", r.networkOperator);
    SetField(L, "networkOperatorName", r.networkOperatorName);
    SetField(L, "simOperator", r.simOperator);
    SetField(L, "simOperatorName", r.simOperatorName);
    SetField(L, "phoneType", lua_Integer{r.phoneType});
    return 1;
  }
};

template <>
struct LuaType<QuonCore::Native::NetworkInfo> {
  static constexpr const char* kLuaName = "table<string, string|integer|boolean>";
  static int Push(lua_State* L, const QuonCore::Native::NetworkInfo& r) {
    detail::EnsureStack(L, 4);
    lua_createtable(L, 0, 6);
    using detail::SetField;
    SetField(L, "wifiState", lua_Integer{r.wifiState});
    SetField(L, "networkType", lua_Integer{r.networkType});
    SetField(L, "available", r.available);
    SetField(L, "rssiLevel", lua_Integer{r.rssiLevel});
    SetField(L, "deviceIp", r.deviceIp);
    SetField(L, "dnsIp", r.dnsIp);
    return 1;
  }
};

}  // namespace QuonLua

namespace QuonCore::Api {

void RegisterLuaSysApi(QuonLua::LuaEnv& env) {
  // The codes SysApi.SetAppListener's callback receives first.
  using Native::NativeEvent;
  QuonLua::LuaStaticClass(env, "QuonCore.Native.NativeEvent")
      .Constant("EVENT_ENTER_BACKGROUND", NativeEvent::EVENT_ENTER_BACKGROUND)
      .Constant("EVENT_ENTER_FOREGROUND", NativeEvent::EVENT_ENTER_FOREGROUND)
      .Constant("EVENT_TERMINATE", NativeEvent::EVENT_TERMINATE)
      .Constant("EVENT_MEMORY_WARNING", NativeEvent::EVENT_MEMORY_WARNING)
      .Constant("EVENT_ANDROID_BACK", NativeEvent::EVENT_ANDROID_BACK)
      .Constant("EVENT_ANDROID_MENU", NativeEvent::EVENT_ANDROID_MENU);
  using Util::FileHandler;
  QuonLua::LuaClass<FileHandler>(env, "QuonCore.Util.FileHandler")
      .Method("ReadToEnd", &FileHandler::ReadToEnd)
      .Method("ReadLine", &FileHandler::ReadLine)
      .Method("ReadAllByte", &FileHandler::ReadAllByte)
      .Method("Write", &FileHandler::Write)
      .Method("WriteLine", &FileHandler::WriteLine)
      .Method("WriteAllByte", &FileHandler::WriteAllByte)
      .Method("Close", &FileHandler::Close);
  QuonLua::LuaClass<Engine::Texture2D>(env, "QuonCore.Api.Texture2D")
      .Property("width", &Engine::Texture2D::width)
      .Property("height", &Engine::Texture2D::height)
      // New(width, height): an empty RGBA32 texture, e.g. to decode an image into.
      .Function("New",
                [](int32_t width, int32_t height) {
                  return std::make_shared<Engine::Texture2D>(width, height, Engine::TextureFormat::RGBA32, false,
                                                             false);
                })
      .Property("format", [](const Engine::Texture2D& t) { return static_cast<int32_t>(t.format()); })
      .Property("isReadable", &Engine::Texture2D::isReadable)
      // LoadImage(bytes, [markNonReadable]) -> whether the PNG or JPEG bytes decoded.
      .Method("LoadImage", [](Engine::Texture2D& t, std::vector<uint8_t> data, std::optional<bool> markNonReadable) {
        return t.LoadImage(data, markNonReadable.value_or(false));
      });

  using S = SysApi;
  using Text = SysApi::Text;
  QuonLua::LuaStaticClass(env, "QuonCore.Api.SysApi")
      // Files.
      .Function("CreateFolder", &S::CreateFolder)
      .Function("Exists", &S::Exists)
      .Function("Delete", &S::Delete)
      .Function("GetFileLength", &S::GetFileLength)
      .Function("Copy", &S::Copy)
      .Function("CopyDirectory", &S::CopyDirectory)
      .Function("Move", &S::Move)
      .Function("CreateText", &S::CreateText)
      .Function("CreateBinary", &S::CreateBinary)
      .Function("OpenRead", &S::OpenRead)
      .Function("AppendText", &S::AppendText)
      .Function("OpenBinary", &S::OpenBinary)
      .Function("ReadAsync", &S::ReadAsync)
      .Function("WriteAsync", &S::WriteAsync)
      .Function("ReadTextAsync", &S::ReadTextAsync)
      .Function("WriteTextAsync", &S::WriteTextAsync)
      .Function("GetDocumentPath", &S::GetDocumentPath)
      .Function("ExistInAppDirectory", &S::ExistInAppDirectory)
      .Function("LoadProtobuffer", &S::LoadProtobuffer)
      .Function("LoadCompressedTexture", &S::LoadCompressedTexture)
      .Function("GetZipEntryComment", &S::GetZipEntryComment)
      // Images, QR codes and screen.
      .Function("CreateQRCode", &S::CreateQRCode)
      .Function("ScaneQRCode", &S::ScaneQRCode)
      .Function("SaveThumbnail", &S::SaveThumbnail)
      .Function("SaveImageToPhotoAlbum", &S::SaveImageToPhotoAlbum)
      .Function("SelectImage", &S::SelectImage)
      .Function("CropImage", &S::CropImage)
      .Function("Photograph", &S::Photograph)
      .Function("CaptureScreenshot", &S::CaptureScreenshot)
      .Function("GetScreenSize", &S::GetScreenSize)
      .Function("SetScreenSize", &S::SetScreenSize)
      .Function("GetWindowsResolution", &S::GetWindowsResolution)
      .Function("GetScreenEdges", &S::GetScreenEdges)
      // Device and application information.
      .Function("GetDeviceInfo", &S::GetDeviceInfo)
      .Function("GetNetworkInfo", &S::GetNetworkInfo)
      .Function("GetDeviceState", &S::GetDeviceState)
      // (usedMem, availMem, DeviceMem) in, the three values out; omitted values are 0.
      .Function("GetMemoryInfo",
                [](std::optional<int64_t> used, std::optional<int64_t> avail, std::optional<int64_t> device) {
                  return S::GetMemoryInfo(used.value_or(0), avail.value_or(0), device.value_or(0));
                })
      .Function("GetPackageInfo", &S::GetPackageInfo)
      .Function("GetAllPackageInfos", &S::GetAllPackageInfos)
      .Function("GetProcessNames", &S::GetProcessNames)
      .Function("GetAppLaunchInfo", &S::GetAppLaunchInfo)
      .Function("GetAppMetaData", &S::GetAppMetaData)
      .Function("GetAndroidUniqueID", &S::GetAndroidUniqueID)
      .Function("GetAndroidExternalStoragePath", &S::GetAndroidExternalStoragePath)
      .Function("GetCommandLineArgs", &S::GetCommandLineArgs)
      .Function("GetMac", &S::GetMac)
      .Function("GetAdId", [] { return Text(); })
      .Function("GetIDFV", [] { return Text(); })
      .Function("IsJailBreak", [] { return false; })
      .Function("IsProfilerEnabled", [] { return false; })
      // System UI, permissions and application events.
      .Function("SetStatusBarVisible", &S::SetStatusBarVisible)
      .Function("SetStatusBarColor", &S::SetStatusBarColor)
      .Function("Vibrate", &S::Vibrate)
      .Function("SetClipboardText", &S::SetClipboardText)
      .Function("GetClipboardText", &S::GetClipboardText)
      .Function("Alert",
                [](const Text& title, const Text& message, std::optional<std::vector<std::string>> buttons,
                   std::function<void(int)> action) {
                  return Native::NativeApi::Alert(title, message, buttons.value_or(std::vector<std::string>{}),
                                                  std::move(action));
                })
      .Function("OpenUrl", &S::OpenUrl)
      .Function("OpenWebView", &S::OpenWebView)
      .Function("CloseWebView", &S::CloseWebView)
      .Function("CheckPermission", &S::CheckPermission)
      .Function("RequestPermission", &S::RequestPermission)
      .Function("CheckPermissionAsync", &S::CheckPermissionAsync)
      .Function("CheckMute", &S::CheckMute)
      .Function("SetAudioCategory", [](const Text&) { return false; })
      .Function("SetAppListener", &S::SetAppListener)
      // Logging.
      .Function("StartLog", &S::StartLog)
      .Function("StopLog", &S::StopLog)
      .Function("SetErrorLogHandler", &S::SetErrorLogHandler)
      // Utilities.
      .Function("GetRandomInt", &S::GetRandomInt)
      .Function("GetMD5FromString", [](const Text&, QuonLua::LuaFunction) {})
      .Function("GetMD5FromData", &S::GetMD5FromData)
      // A small step of the Lua collector: the scripts' own heap.
      .Function("CauseGC", [](lua_State* L) { lua_gc(L, LUA_GCSTEP, 0); })
      .Function("EscapeUrl", &S::EscapeUrl)
      .Function("UnEscapeUrl", &S::UnEscapeUrl)
      .Function("ByteArrayToString", &S::ByteArrayToString)
      .Function("GetByteArrayLength", &S::GetByteArrayLength)
      .Function("GetTimeS", &S::GetTimeS)
      .Function("GetTimeMS", &S::GetTimeMS)
      // Other platforms' operations, inert here.
      .Function("SendMessage", [](int64_t, int64_t) {})
      .Function("HookMessage", [](QuonLua::LuaFunction) {})
      .Function("SetWinFormCallback", [](QuonLua::LuaFunction) {})
      .Function("DisableCloseButton", [] {})
      .Function("SetCaption", [](const Text&) {})
      .Function("HideForms", [](const Text&) {})
      .Function("StartProcess", [](const Text&, const Text&) {})
      .Function("AddSearchItems", [](const Text&) {})
      .Function("ClearSearchItems", [] {})
      .Function("GetWindowsSpecialFolder", [](int32_t) { return Text(); })
      .Function("InitShareMemory", [](const Text&, int64_t) { return int32_t{-1}; })
      .Function("WriteShareMemory", [](const Text&, const Text&) { return int32_t{-1}; })
      .Function("ReadShareMemory", [](const Text&) { return std::tuple<Text, int32_t>(std::nullopt, -1); })
      .Function("InitKeychain", [](const Text&) { return false; })
      .Function("SetKeychain", [](const Text&, const Text&) { return false; })
      .Function("DelKeychain", [](const Text&) { return false; })
      .Function("ResetKeychain", [] { return false; })
      .Function("GetKeyChain", [](const Text&) { return Text(); });
}

}  // namespace QuonCore::Api
