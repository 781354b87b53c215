#include "LuaSysApi.h"

#include "LuaByteArray.h"
#include "SysApi.h"
#include "engine/assets/Texture2D.h"
#include "lua/LuaBind.h"

namespace QuonLua {

namespace detail {
// Expects the table on top of the stack. After the key and value are pushed the table sits at
// index -3, and lua_rawset pops both, leaving the stack as it was for the next field. The value is
// pushed with its length, so zero bytes inside it survive. Pass a std::string, not a C string: a
// const char* argument would choose the bool overload, because that conversion ranks above
// building a std::string.
inline void SetField(lua_State* L, const char* key, const std::string& value) {
  lua_pushstring(L, key);
  lua_pushlstring(L, value.data(), value.size());
  lua_rawset(L, -3);
}
// Callers convert to lua_Integer explicitly. A plain int would convert equally well to lua_Integer
// and to bool, which makes the call ambiguous.
inline void SetField(lua_State* L, const char* key, lua_Integer value) {
  lua_pushstring(L, key);
  lua_pushinteger(L, value);
  lua_rawset(L, -3);
}
// Keeps flags as real Lua booleans. Stored as the integer 0, a false flag would count as true in a
// Lua condition.
inline void SetField(lua_State* L, const char* key, bool value) {
  lua_pushstring(L, key);
  lua_pushboolean(L, value);
  lua_rawset(L, -3);
}
}  // namespace detail

// Device records reach Lua as tables keyed by their field names.
template <>
struct LuaType<QuonCore::Native::DeviceInfo> {
  static constexpr const char* kLuaName =
      "{device: string, display: string, manufacturer: string, model: string, product: string, sdkVersion: string, "
      "sdk: integer, deviceId: string, deviceSoftwareVersion: string, lineNumber: string, networkType: integer, "
      "networkClass: integer, networkOperator: string, networkOperatorName: string, simOperator: string, "
      "simOperatorName: string, phoneType: integer}";
  // Leaves one new table on the stack and returns 1, the number of values pushed. Only this
  // direction is defined here, from C++ to Lua.
  static int Push(lua_State* L, const QuonCore::Native::DeviceInfo& r) {
    // The table, a key and a value are on the stack together at the deepest point, so three slots
    // are used and four are requested.
    detail::EnsureStack(L, 4);
    // Reserves room for the 17 named fields set below and none for a sequence part. The number is
    // a size hint: a field added without raising it still works, at the cost of the table growing.
    lua_createtable(L, 0, 17);
    using detail::SetField;
    SetField(L, "device", r.device);
    SetField(L, "display", r.display);
    SetField(L, "manufacturer", r.manufacturer);
    SetField(L, "model", r.model);
    SetField(L, "product", r.product);
    SetField(L, "sdkVersion", r.sdkVersion);
    // The braces also reject a narrowing conversion at compile time, should the field's type ever
    // become one that lua_Integer may not hold.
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
  static constexpr const char* kLuaName =
      "{wifiState: integer, networkType: integer, available: boolean, rssiLevel: integer, deviceIp: string, "
      "dnsIp: string}";
  static int Push(lua_State* L, const QuonCore::Native::NetworkInfo& r) {
    detail::EnsureStack(L, 4);
    // Six named fields follow, so the table is sized for six.
    lua_createtable(L, 0, 6);
    using detail::SetField;
    SetField(L, "wifiState", lua_Integer{r.wifiState});
    SetField(L, "networkType", lua_Integer{r.networkType});
    // Passed without a cast, unlike its integer neighbours, so that the bool overload is chosen.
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
  QuonLua::LuaStaticClass(env, "QuonCore.Native.NativeEvent", "The event codes SysApi.SetAppListener's callback gets")
      .Constant("EVENT_ENTER_BACKGROUND", NativeEvent::EVENT_ENTER_BACKGROUND,
                {"The application went to the background"})
      .Constant("EVENT_ENTER_FOREGROUND", NativeEvent::EVENT_ENTER_FOREGROUND,
                {"The application came back; the second argument is the reported duration"})
      .Constant("EVENT_TERMINATE", NativeEvent::EVENT_TERMINATE, {"The application is ending"})
      .Constant("EVENT_MEMORY_WARNING", NativeEvent::EVENT_MEMORY_WARNING, {"The system is low on memory"})
      .Constant("EVENT_ANDROID_BACK", NativeEvent::EVENT_ANDROID_BACK, {"The back key was pressed"})
      .Constant("EVENT_ANDROID_MENU", NativeEvent::EVENT_ANDROID_MENU, {"The menu key was pressed"});
  using Util::FileHandler;
  QuonLua::LuaClass<FileHandler>(env, "QuonCore.Util.FileHandler",
                                 "An open text or binary file from SysApi's CreateText, AppendText, OpenRead, "
                                 "CreateBinary or OpenBinary")
      .Method("ReadToEnd", &FileHandler::ReadToEnd,
              {"The rest of a text file; invalid UTF-8 becomes U+FFFD; nil unless opened by OpenRead"})
      .Method("ReadLine", &FileHandler::ReadLine,
              {"The next line without its end; nil at the end or unless opened by OpenRead"})
      .Method("ReadAllByte", &FileHandler::ReadAllByte, {"The rest of a binary file; nil unless opened by OpenBinary"})
      .Method("Write", &FileHandler::Write, {"Writes text and flushes; an empty text writes nothing", {{"str"}}})
      .Method("WriteLine", &FileHandler::WriteLine, {"Writes text and a line end, and flushes", {{"str"}}})
      .Method("WriteAllByte", &FileHandler::WriteAllByte, {"Writes bytes and flushes", {{"data"}}})
      .Method("Close", &FileHandler::Close, {"Closes the file; later calls do nothing"});
  using Engine::TextureFormat;
  QuonLua::LuaEnum<TextureFormat>(env, "Engine.TextureFormat", "The pixel format of a texture")
      .Value("Alpha8", TextureFormat::Alpha8, "8-bit alpha")
      .Value("RGB24", TextureFormat::RGB24, "8 bits per channel, no alpha")
      .Value("RGBA32", TextureFormat::RGBA32, "8 bits per channel")
      .Value("ETC1_RGB", TextureFormat::ETC1_RGB, "ETC1: 4x4 blocks of 8 bytes")
      .Value("ETC2_RGB", TextureFormat::ETC2_RGB, "ETC2: 4x4 blocks of 8 bytes")
      .Value("ETC2_RGBA", TextureFormat::ETC2_RGBA, "ETC2 with alpha: 4x4 blocks of 16 bytes")
      .Value("PVRTC_2BPP_RGB", TextureFormat::PVRTC_2BPP_RGB, "PVRTC 2 bits per pixel: 8x4 blocks of 8 bytes")
      .Value("PVRTC_2BPP_RGBA", TextureFormat::PVRTC_2BPP_RGBA, "PVRTC 2 bits per pixel with alpha")
      .Value("PVRTC_4BPP_RGB", TextureFormat::PVRTC_4BPP_RGB, "PVRTC 4 bits per pixel: 4x4 blocks of 8 bytes")
      .Value("PVRTC_4BPP_RGBA", TextureFormat::PVRTC_4BPP_RGBA, "PVRTC 4 bits per pixel with alpha")
      .Value("ASTC_6x6_RGB", TextureFormat::ASTC_6x6_RGB, "ASTC: 6x6 blocks of 16 bytes")
      .Value("BC1", TextureFormat::BC1, "BC1: 4x4 blocks of 8 bytes")
      .Value("BC3", TextureFormat::BC3, "BC3: 4x4 blocks of 16 bytes, alpha then BC1 colours");
  QuonLua::LuaClass<Engine::Texture2D>(env, "QuonCore.Api.Texture2D", "A texture in memory")
      .Property("width", &Engine::Texture2D::width, {"Width in pixels"})
      .Property("height", &Engine::Texture2D::height, {"Height in pixels"})
      .Function("New",
                [](int32_t width, int32_t height) {
                  return std::make_shared<Engine::Texture2D>(width, height, Engine::TextureFormat::RGBA32, false,
                                                             false);
                },
                {.text = "An empty RGBA32 texture, e.g. to decode an image into",
                 .params = {{"width", "pixels"}, {"height", "pixels"}},
                 .notNil = true})
      .Property("format", &Engine::Texture2D::format, {"The pixel format"})
      .Property("isReadable", &Engine::Texture2D::isReadable, {"Whether the pixels are kept in memory"})
      .Method("LoadImage",
              [](Engine::Texture2D& t, std::vector<uint8_t> data, std::optional<bool> markNonReadable) {
                return t.LoadImage(data, markNonReadable.value_or(false));
              },
              {.text = "Decodes PNG or JPEG bytes into the texture, resizing it",
               .params = {{"data", "the encoded image"},
                          {"markNonReadable", "drop the pixel copy afterwards; false for nil"}},
               .returns = "whether the bytes decoded"});

  using S = SysApi;
  using Text = SysApi::Text;
  using QuonLua::LuaParam;
  // Relative file paths are taken under the persistent data folder; "/" and "jar:" paths stay.
  const LuaParam path{"path", "relative to the data folder"};
  const LuaParam srcPath{"srcPath", "relative to the data folder"};
  const LuaParam dstPath{"dstPath", "relative to the data folder"};
  const char* const kEmptyFalse = "; false for an empty path";
  const char* const kOpen = "; nil for an empty path or when it cannot be opened";
  const char* const kText = "The native library's text; nil when it gives none";
  const char* const kInert = "Another platform's operation: does nothing here";
  const auto textAction = [](const char* text, const char* arg) { return LuaParam{"action", text, {}, {arg}}; };
  QuonLua::LuaStaticClass(env, "QuonCore.Api.SysApi",
                          "Files, device services, system UI, logging and utilities; bad arguments give the neutral "
                          "result (false, -1, nil, no callback); callbacks run once, on the main thread")
      // Files.
      .Function(
          "CreateFolder", &S::CreateFolder,
          {std::string("Creates a folder and its parents") + kEmptyFalse, {path}, "whether the folder exists now"})
      .Function("Exists", &S::Exists, {std::string("Whether a file or folder exists") + kEmptyFalse, {path}})
      .Function("Delete", &S::Delete,
                {std::string("Deletes a file or a folder with its content") + kEmptyFalse,
                 {path},
                 "whether nothing is left there (true for a missing path)"})
      .Function("GetFileLength", &S::GetFileLength,
                {"A plain file's size", {path}, "bytes; -1 for an empty path, 0 for a missing file"})
      .Function("Copy", &S::Copy,
                {"Copies a file, replacing the destination; false if either path is empty",
                 {srcPath, dstPath},
                 "whether it was copied"})
      .Function(
          "CopyDirectory", &S::CopyDirectory,
          {"Copies every file below a folder to the same place below another, overwriting same-named files; false "
           "if either path is empty",
           {srcPath, dstPath},
           "true once every file was tried (single failures are logged)"})
      .Function("Move", &S::Move,
                {"Moves a file (replacing the destination) or a folder; false if either path is empty",
                 {srcPath, dstPath},
                 "whether it was moved; true for a missing source"})
      .Function("CreateText", &S::CreateText, {std::string("A new, empty text file for writing") + kOpen, {path}})
      .Function("CreateBinary", &S::CreateBinary,
                {std::string("A binary file for writing, created or emptied") + kOpen, {path}})
      .Function("OpenRead", &S::OpenRead, {std::string("A text file for reading") + kOpen, {path}})
      .Function("AppendText", &S::AppendText,
                {std::string("A text file for appending, created when missing") + kOpen, {path}})
      .Function("OpenBinary", &S::OpenBinary, {std::string("A binary file for reading") + kOpen, {path}})
      .Function(
          "ReadAsync", &S::ReadAsync,
          {"Reads a file's bytes on a worker; nothing without a path and an action",
           {path, {"action", "told the absolute path and the bytes (nil when unreadable)", {}, {"path", "data"}}}})
      .Function("WriteAsync", &S::WriteAsync,
                {"Writes bytes to a file on a worker; nothing without a path and data",
                 {path,
                  {"data"},
                  {"action", "told the absolute path and whether it was written; nil for none", {}, {"path", "ok"}}}})
      .Function(
          "ReadTextAsync", &S::ReadTextAsync,
          {"Reads a file as UTF-8 text on a worker; nothing without a path and an action",
           {path,
            {"action", "told the absolute path and the text (nil when unreadable or empty)", {}, {"path", "text"}}}})
      .Function("WriteTextAsync", &S::WriteTextAsync,
                {"Writes text as UTF-8 to a file on a worker; nothing without a path and text",
                 {path,
                  {"text"},
                  {"action", "told the absolute path and whether it was written; nil for none", {}, {"path", "ok"}}}})
      .Function("GetDocumentPath", &S::GetDocumentPath, {"The persistent data folder"})
      .Function("ExistInAppDirectory", &S::ExistInAppDirectory,
                {.text = "Another platform's test for a file of the application folder",
                 .params = {{"path"}},
                 .returns = "always false here"})
      .Function("LoadProtobuffer", &S::LoadProtobuffer,
                {"A protobuf entry of the script archive",
                 {{"name", "the entry's name"}},
                 "its bytes; nil for an empty or unknown name"})
      .Function("LoadCompressedTexture", &S::LoadCompressedTexture,
                {"Loads a KTX texture file",
                 {{"path", "a file or package path"}},
                 "nil for an empty path or a file that does not load"})
      .Function("GetZipEntryComment", &S::GetZipEntryComment,
                {"The comment the native library reads from a zip file's entry", {path}, "nil when it gives none"})
      // Images, QR codes and screen.
      .Function("CreateQRCode", &S::CreateQRCode,
                {"Writes a QR code image through the native library",
                 {{"savePath", "the image to write, relative to the data folder"},
                  {"text", "the text to encode"},
                  {"imagePath", "an image for the code's middle, relative to the data folder; nil for none"}},
                 "whether it was written; false without a save path or text"})
      .Function("ScaneQRCode", &S::ScaneQRCode,
                {"Opens the native QR code scanner", {textAction("told the scanned text", "text")}})
      .Function("SaveThumbnail", &S::SaveThumbnail,
                {"Writes a resized copy of an image through the native library",
                 {{"savePath", "the image to write, relative to the data folder"},
                  {"sourcePath", "the image to read, relative to the data folder"},
                  {"width", "pixels, above 0"},
                  {"height", "pixels, above 0"},
                  {"crop", "cut to the aspect instead of fitting"},
                  {"circle", "cut to a circle"},
                  {"alpha", "keep transparency"}},
                 "whether it was written; false for a missing path or a size of 0 or less"})
      .Function("SaveImageToPhotoAlbum", &S::SaveImageToPhotoAlbum,
                {"Adds an image file to the device's photo album; nothing for an empty path", {path}})
      .Function("SelectImage", &S::SelectImage,
                {"Lets the player pick images from the album; nothing without an action or for maxSelection below 1",
                 {{"action", "told the picked files' paths", {}, {"paths"}}, {"maxSelection", "most images to pick"}}})
      .Function("CropImage", &S::CropImage,
                {"Lets the player crop an image; nothing for an empty param",
                 {{"param", "the request, as the native library reads it"}, textAction("told the result", "result")}})
      .Function("Photograph", &S::Photograph,
                {"Takes a photo with the camera; nothing for an empty param",
                 {{"param", "the request, as the native library reads it"}, textAction("told the result", "result")}})
      .Function("CaptureScreenshot", &S::CaptureScreenshot,
                {"Saves the current frame as a PNG image, creating its folder",
                 {path},
                 "whether it was written; false for an empty path"})
      .Function("GetScreenSize", &S::GetScreenSize, {.text = "The screen size in pixels", .returns = "width, height"})
      .Function("SetScreenSize", &S::SetScreenSize,
                {"Sets the resolution; a side outside 1 to 16384 pixels raises an error",
                 {{"width", "pixels"}, {"height", "pixels"}, {"fullscreen", "ignored"}}})
      .Function("GetWindowsResolution", &S::GetWindowsResolution,
                {.text = "Another platform's desktop resolution", .returns = "always 0, 0 here"})
      .Function(
          "GetScreenEdges", &S::GetScreenEdges,
          {.text = "The screen's unsafe edges as the native library's JSON text", .returns = "nil when it gives none"})
      // Device and application information.
      .Function("GetDeviceInfo", &S::GetDeviceInfo, {.text = "The device's facts", .returns = "nil when unavailable"})
      .Function("GetNetworkInfo", &S::GetNetworkInfo,
                {.text = "The network's state", .returns = "nil when unavailable"})
      .Function("GetDeviceState", &S::GetDeviceState,
                {.text = "The device state (battery level) as the native library's JSON text",
                 .returns = "nil when it gives none"})
      // (usedMem, availMem, DeviceMem) in, the three values out; omitted values are 0.
      .Function("GetMemoryInfo",
                [](std::optional<int64_t> used, std::optional<int64_t> avail, std::optional<int64_t> device) {
                  return S::GetMemoryInfo(used.value_or(0), avail.value_or(0), device.value_or(0));
                },
                {"The memory figures in bytes; the values given come back when the device gives none",
                 {{"usedMem", "nil for 0"}, {"availMem", "nil for 0"}, {"DeviceMem", "nil for 0"}},
                 "used, available and total memory"})
      .Function("GetPackageInfo", &S::GetPackageInfo, {"The application package's facts", {}, kText})
      .Function("GetAllPackageInfos", &S::GetAllPackageInfos, {"The installed packages", {}, kText})
      .Function("GetProcessNames", &S::GetProcessNames, {"The running processes", {}, kText})
      .Function("GetAppLaunchInfo", &S::GetAppLaunchInfo, {"How the application was launched", {}, kText})
      .Function("GetAppMetaData", &S::GetAppMetaData,
                {"A meta-data value of the application manifest", {{"key"}}, "nil for an empty or unknown key"})
      .Function("GetAndroidUniqueID", &S::GetAndroidUniqueID, {"The device's unique identifier", {}, kText})
      .Function("GetAndroidExternalStoragePath", &S::GetAndroidExternalStoragePath,
                {"The external storage folder", {}, kText})
      .Function("GetCommandLineArgs", &S::GetCommandLineArgs, {"The program's start-up arguments"})
      .Function("GetMac", &S::GetMac, {.text = "The network hardware address", .returns = "always \"unknown\""})
      .Function("GetAdId", [] { return Text(); },
                {.text = "Another platform's advertising id", .returns = "always nil here"})
      .Function("GetIDFV", [] { return Text(); },
                {.text = "Another platform's vendor id", .returns = "always nil here"})
      .Function("IsJailBreak", [] { return false; },
                {.text = "Another platform's jailbreak test", .returns = "always false"})
      .Function("IsProfilerEnabled", [] { return false; },
                {.text = "Whether a profiler is attached to the player", .returns = "always false"})
      // System UI, permissions and application events.
      .Function("SetStatusBarVisible", &S::SetStatusBarVisible, {"Shows or hides the status bar", {{"visible"}}})
      .Function(
          "SetStatusBarColor", &S::SetStatusBarColor,
          {"Sets the status bar's colour; nothing for an empty text", {{"color", "as the native library reads it"}}})
      .Function("Vibrate", &S::Vibrate, {"Vibrates the device"})
      .Function("SetClipboardText", &S::SetClipboardText,
                {"Puts text on the clipboard; nothing for an empty text", {{"text"}}})
      .Function("GetClipboardText", &S::GetClipboardText,
                {"Reads the clipboard; only the action of the latest call is told; nothing without an action",
                 {textAction("told the clipboard's text", "text")}})
      .Function("Alert",
                [](const Text& title, const Text& message, std::optional<std::vector<std::string>> buttons,
                   std::function<void(int)> action) {
                  return Native::NativeApi::Alert(title, message, buttons.value_or(std::vector<std::string>{}),
                                                  std::move(action));
                },
                {"Another platform's alert dialog; shows nothing here",
                 {{"title"},
                  {"message"},
                  {"buttons", "button labels; nil for none"},
                  {"action", "would be told the pressed button's index; never called here", {}, {"index"}}},
                 "always false here"})
      .Function("OpenUrl", &S::OpenUrl, {"Opens a link in the browser; nothing for an empty URL", {{"url"}}})
      .Function("OpenWebView", &S::OpenWebView,
                {"Opens a page in a web view over the game; nothing for an empty URL",
                 {{"url"}, {"headers", "request headers, as the native library reads them; nil for none"}}})
      .Function("CloseWebView", &S::CloseWebView, {"Closes the web view"})
      .Function("CheckPermission", &S::CheckPermission,
                {"Whether a permission is granted; false for an empty name", {{"key", "the permission's name"}}})
      .Function(
          "RequestPermission", &S::RequestPermission,
          {"Asks the player for permissions; nothing for an empty param",
           {{"param", "the request, as the native library reads it"}, {"callback", "told the answer", {}, {"result"}}}})
      .Function("CheckPermissionAsync", &S::CheckPermissionAsync,
                {"Another platform's permission check; does nothing here",
                 {{"key", "the permission's name"}, textAction("never called here", "result")}})
      .Function(
          "CheckMute", &S::CheckMute,
          {"Another platform's mute-switch check; does nothing here", {{"action", "never called here", {}, {"muted"}}}})
      .Function("SetAudioCategory", [](const Text&) { return false; },
                {"Another platform's audio session category", {{"category"}}, "always false here"})
      .Function("SetAppListener", &S::SetAppListener,
                {"Sets the function told the application's events",
                 {{"callback", "told a NativeEvent code and its argument; nil clears it", {}, {"event", "arg"}}}})
      // Logging.
      .Function("StartLog", &S::StartLog,
                {"Starts writing the hourly log file and the error log under Log/ in the data folder"})
      .Function("StopLog", &S::StopLog, {"Stops writing the log files"})
      .Function("SetErrorLogHandler", &S::SetErrorLogHandler,
                {"Sets the function told every error and exception the log files record",
                 {{"handler", "told the message and its stack; nil clears it", {}, {"message", "stack"}}}})
      // Utilities.
      .Function("GetRandomInt", &S::GetRandomInt,
                {"A random integer; minValue greater than maxValue raises an error",
                 {{"minValue", "the smallest result"}, {"maxValue", "above every result, unless equal to minValue"}},
                 "minValue <= result < maxValue; minValue when they are equal"})
      .Function("GetMD5FromString", [](const Text&, QuonLua::LuaFunction) {},
                {"Kept for older scripts; does nothing", {{"text"}, {"action", "never called"}}})
      .Function("GetMD5FromData", &S::GetMD5FromData,
                {"Digests bytes on a worker; nothing without data and an action",
                 {{"data"}, {"action", "told the 16 bytes of the MD5 digest", {}, {"md5"}}}})
      // A small step of the Lua collector: the scripts' own heap.
      .Function("CauseGC", [L = env.state()] { lua_gc(L, LUA_GCSTEP, 0); },
                {"Runs a small step of the scripts' garbage collector"})
      .Function("EscapeUrl", &S::EscapeUrl,
                {"Percent-escapes UTF-8 text, a space as \"+\"", {{"url"}}, "nil for an empty text"})
      .Function("UnEscapeUrl", &S::UnEscapeUrl, {"Reverses EscapeUrl", {{"url"}}, "nil for an empty text"})
      .Function("ByteArrayToString", &S::ByteArrayToString, {"Bytes as UTF-8 text", {{"bytes"}}})
      .Function("GetByteArrayLength", &S::GetByteArrayLength, {"The number of bytes; 0 for nil", {{"bytes"}}})
      .Function("GetTimeS", &S::GetTimeS, {"Whole seconds since 1970-01-01 00:00 UTC"})
      .Function("GetTimeMS", &S::GetTimeMS, {"Whole milliseconds since 1970-01-01 00:00 UTC"})
      // Other platforms' operations, inert here.
      .Function("SendMessage", [](int64_t, int64_t) {}, {kInert, {{"pid", "process id"}, {"msg", "message number"}}})
      .Function("HookMessage", [](QuonLua::LuaFunction) {}, {kInert, {{"action", "never called"}}})
      .Function("SetWinFormCallback", [](QuonLua::LuaFunction) {}, {kInert, {{"action", "never called"}}})
      .Function("DisableCloseButton", [] {}, {kInert})
      .Function("SetCaption", [](const Text&) {}, {kInert, {{"title"}}})
      .Function("HideForms", [](const Text&) {}, {kInert, {{"iconPath"}}})
      .Function("StartProcess", [](const Text&, const Text&) {}, {kInert, {{"filePath"}, {"arg"}}})
      .Function("AddSearchItems", [](const Text&) {}, {kInert, {{"param"}}})
      .Function("ClearSearchItems", [] {}, {kInert})
      .Function("GetWindowsSpecialFolder", [](int32_t) { return Text(); },
                {"Another platform's special folder", {{"type", "the folder's number"}}, "always nil here"})
      .Function("InitShareMemory", [](const Text&, int64_t) { return int32_t{-1}; },
                {"Another platform's shared memory", {{"name"}, {"size", "bytes"}}, "always -1 here"})
      .Function("WriteShareMemory", [](const Text&, const Text&) { return int32_t{-1}; },
                {"Another platform's shared memory", {{"name"}, {"text"}}, "always -1 here"})
      .Function("ReadShareMemory", [](const Text&) { return std::tuple<Text, int32_t>(std::nullopt, -1); },
                {"Another platform's shared memory", {{"name"}}, "always nil, -1 here"})
      .Function("InitKeychain", [](const Text&) { return false; },
                {"Another platform's keychain", {{"param"}}, "always false here"})
      .Function("SetKeychain", [](const Text&, const Text&) { return false; },
                {"Another platform's keychain", {{"key"}, {"value"}}, "always false here"})
      .Function("DelKeychain", [](const Text&) { return false; },
                {"Another platform's keychain", {{"key"}}, "always false here"})
      .Function("ResetKeychain", [] { return false; },
                {.text = "Another platform's keychain", .returns = "always false here"})
      .Function("GetKeyChain", [](const Text&) { return Text(); },
                {"Another platform's keychain", {{"key"}}, "always nil here"});
}

}  // namespace QuonCore::Api
