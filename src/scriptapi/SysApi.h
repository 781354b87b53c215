#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "native/NativeApi.h"
#include "network/ByteArray.h"
#include "storage/FileHandler.h"

namespace Engine {
class Texture2D;
}

namespace QuonCore::Api {

// The static class through which scripts reach files, device services, system UI,
// logging and small utilities. Arguments are checked first and answered with the
// neutral result (false, -1, none, no callback). File paths (and the paths handed to
// the image services) are made absolute against the persistent data folder. Main
// thread; callbacks are called once, on the main thread.
class SysApi {
 public:
  using Bytes = std::vector<uint8_t>;
  using Text = std::optional<std::string>;
  using TextAction = std::function<void(Text)>;

  // Files.
  static bool CreateFolder(const Text& path);
  static bool Exists(const Text& path);
  static bool Delete(const Text& path);
  static int64_t GetFileLength(const Text& path);
  static bool Copy(const Text& srcPath, const Text& dstPath);
  static bool CopyDirectory(const Text& srcPath, const Text& dstPath);
  static bool Move(const Text& srcPath, const Text& dstPath);
  static std::shared_ptr<Util::FileHandler> CreateText(const Text& path);
  static std::shared_ptr<Util::FileHandler> CreateBinary(const Text& path);
  static std::shared_ptr<Util::FileHandler> OpenRead(const Text& path);
  static std::shared_ptr<Util::FileHandler> AppendText(const Text& path);
  static std::shared_ptr<Util::FileHandler> OpenBinary(const Text& path);
  static void ReadAsync(const Text& path, std::function<void(std::string, std::optional<Bytes>)> action);
  static void WriteAsync(const Text& path, const std::optional<ByteArray>& data,
                         std::function<void(std::string, bool)> action);
  static void ReadTextAsync(const Text& path, std::function<void(std::string, Text)> action);
  static void WriteTextAsync(const Text& path, const Text& text, std::function<void(std::string, bool)> action);
  static std::string GetDocumentPath();
  static bool ExistInAppDirectory(const Text& path);
  static std::optional<Bytes> LoadProtobuffer(const Text& name);
  static std::shared_ptr<Engine::Texture2D> LoadCompressedTexture(const Text& path);
  static Text GetZipEntryComment(const Text& path);

  // Images, QR codes and screen.
  static bool CreateQRCode(const Text& savePath, const Text& text, const Text& imagePath);
  static void ScaneQRCode(TextAction action);
  static bool SaveThumbnail(const Text& savePath, const Text& sourcePath, int32_t width, int32_t height, bool crop,
                            bool circle, bool alpha);
  static void SaveImageToPhotoAlbum(const Text& path);
  static void SelectImage(std::function<void(std::optional<Native::NativeApi::StringArray>)> action,
                          int32_t maxSelection);
  static void CropImage(const Text& param, TextAction action);
  static void Photograph(const Text& param, TextAction action);
  static bool CaptureScreenshot(const Text& path);
  static std::tuple<int32_t, int32_t> GetScreenSize();
  static void SetScreenSize(int32_t width, int32_t height, bool fullscreen);
  static std::tuple<int32_t, int32_t> GetWindowsResolution();
  static Text GetScreenEdges();

  // Device and application information.
  static std::optional<Native::DeviceInfo> GetDeviceInfo();
  static std::optional<Native::NetworkInfo> GetNetworkInfo();
  static Text GetDeviceState();
  // The three values, unchanged when the library gives none.
  static std::tuple<int64_t, int64_t, int64_t> GetMemoryInfo(int64_t usedMem, int64_t availMem, int64_t deviceMem);
  static Text GetPackageInfo();
  static Text GetAllPackageInfos();
  static Text GetProcessNames();
  static Text GetAppLaunchInfo();
  static Text GetAppMetaData(const Text& key);
  static Text GetAndroidUniqueID();
  static Text GetAndroidExternalStoragePath();
  static std::optional<std::vector<std::string>> GetCommandLineArgs();
  static std::string GetMac() { return "unknown"; }

  // System UI, permissions and application events.
  static void SetStatusBarVisible(bool visible);
  static void SetStatusBarColor(const Text& color);
  static void Vibrate();
  static void SetClipboardText(const Text& text);
  static void GetClipboardText(TextAction action);
  static void OpenUrl(const Text& url);
  static void OpenWebView(const Text& url, const Text& headers);
  static void CloseWebView();
  static bool CheckPermission(const Text& key);
  static void RequestPermission(const Text& param, TextAction callback);
  static void CheckPermissionAsync(const Text& key, TextAction action);
  static void CheckMute(std::function<void(bool)> action);
  static void SetAppListener(std::function<void(int, int)> callback);

  // Logging.
  static void StartLog();
  static void StopLog();
  static void SetErrorLogHandler(std::function<void(std::string, std::string)> handler);

  // Utilities.
  // minValue <= v < maxValue (minValue when equal); throws std::invalid_argument when
  // minValue > maxValue.
  static int32_t GetRandomInt(int32_t minValue, int32_t maxValue);
  static void GetMD5FromData(const std::optional<Bytes>& data, std::function<void(std::optional<Bytes>)> action);
  // Form encoding of the UTF-8 bytes: unreserved characters stay, a space is "+",
  // everything else %XX; UnEscapeUrl reverses exactly that.
  static Text EscapeUrl(const Text& url);
  static Text UnEscapeUrl(const Text& url);
  static std::string ByteArrayToString(const std::optional<Bytes>& bytes);
  static int32_t GetByteArrayLength(const std::optional<Bytes>& bytes);
  static int64_t GetTimeS();
  static int64_t GetTimeMS();

  // The archive's protobuf entries (installed by the script start, which owns the loader).
  using ProtobufferSource = std::function<std::optional<Bytes>(const std::string& name)>;
  static void SetProtobufferSource(ProtobufferSource source);
};

}  // namespace QuonCore::Api
