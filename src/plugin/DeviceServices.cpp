// Device and system services: host facts, clipboard, permissions, images, QR codes,
// web pages and system UI, answered by the host and its configuration.
#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EditBox.h"
#include "EntryGuard.h"
#include "EventPump.h"
#include "HostConfig.h"
#include "HostFacts.h"
#include "ImageTools.h"
#include "ObjectTable.h"
#include "PluginExports.h"
#include "Services.h"

// Passed to posix_spawnp in OpenAddress so that the opener runs with the host's own environment.
extern char** environ;

using namespace QuonPlugin;
using nlohmann::json;
namespace fs = std::filesystem;

namespace QuonPlugin {

// A missing text becomes handle 0 while an empty one still becomes a string object, so a caller
// can tell "none" from "empty". The reference handed out is a global one.
intptr_t GlobalString(std::optional<std::string> text) {
  return text ? ObjectTable::Instance().NewString(std::move(*text), RefType::Global) : 0;
}

// Log lines leave as string events under id 52, so a failure in this code reaches whoever
// registered that callback.
void NativeLog(const std::string& line) {
  EventPump::Instance().Raise(52, CallbackKind::String,
                              {ArgValue(std::optional<std::string>("androidplugin: " + line))});
}

}  // namespace QuonPlugin

namespace {

// Guards the clipboard text and both host functions. The host functions are called with it held
// and it is not recursive, so they must not call back into the clipboard entry points.
std::mutex g_clipboardMutex;
std::optional<std::string> g_clipboard;  // none until set: the configured text stands
// Set and cleared as a pair: HostSetClipboard leaves either both filled or both null.
const char* (*g_hostClipboardGet)() = nullptr;
void (*g_hostClipboardSet)(const char*) = nullptr;
// Numbers the cropped files so that each crop gets its own name. Atomic because CropImage counts
// without taking a lock; ResetServices starts it again at 0.
std::atomic<int> g_cropCount{0};

// Returns a copy. Callers store it in a local before calling find, because an iterator into the
// temporary would dangle as soon as the statement ended.
json Host() { return HostConfig::Instance().host(); }

// A missing key and a value of another type both give "", so callers test for empty to mean "not
// configured".
std::string HostString(const char* key) {
  const json host = Host();
  auto it = host.find(key);
  return it != host.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Judges by the extension alone, in any letter case: "A.PNG" passes. The unsigned char parameter
// matters, as tolower is undefined for negative char values.
bool IsImageFile(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The configured folder's images, sorted by name.
std::vector<std::string> PickableImages() {
  std::vector<std::string> images;
  const std::string folder = HostString("pickFolder");
  if (folder.empty()) return images;
  // With the error code a missing or unreadable folder gives an empty iteration instead of an
  // exception from the constructor.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && IsImageFile(entry.path())) images.push_back(entry.path().string());
  }
  // Directory order is unspecified. Sorting makes the cut in SelectImage and the first image taken
  // by Photograph repeatable.
  std::sort(images.begin(), images.end());
  return images;
}

// An entry under "permissions" wins, then "defaultPermission", and without either the answer is
// granted. With {"permissions": {"CAMERA": false}} alone, CAMERA is denied and every other name is
// granted.
bool PermissionGranted(const std::string& name) {
  const json host = Host();
  if (auto p = host.find("permissions"); p != host.end() && p->contains(name)) return (*p)[name].get<bool>();
  auto d = host.find("defaultPermission");
  return d == host.end() || d->get<bool>();
}

// Builds the path without creating the folder. With no internal storage configured, "Crop" gives
// "/tmp/Crop".
std::string WorkFolder(const char* name) {
  const auto internal = HostConfig::Instance().internalStoragePath();
  return (fs::path(internal.value_or("/tmp")) / name).string();
}

intptr_t JsonResult(const nlohmann::ordered_json& value) { return GlobalString(Dump(value)); }

// The reply path of requests that return void: CropImage answers under 42, Photograph under 43 and
// RequestPermission under 46.
void AnswerString(int32_t id, std::string text) {
  EventPump::Instance().Raise(id, CallbackKind::String, {ArgValue(std::optional<std::string>(std::move(text)))});
}

}  // namespace

// The whole function body is a try block and the macro on the next line supplies its handlers, so
// the two must stay together. The same pattern holds for the exports below.
QUON_PLUGIN_EXPORT intptr_t GetDeviceInfo(void) try { return JsonResult(HostFacts::DeviceInfo()); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetNetworkInfo(void) try { return JsonResult(HostFacts::NetworkInfo()); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetDeviceState(void) try {
  auto state = HostFacts::DeviceState();
  const json host = Host();
  // A configured level replaces the one HostFacts reports; without it the state goes out as read.
  if (auto it = host.find("batteryLevel"); it != host.end()) state["batteryLevel"] = it->get<int64_t>();
  return JsonResult(state);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetMemoryInfo(void) try { return JsonResult(HostFacts::MemoryInfo()); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetAppMetaData(const char* key) try {
  return key ? GlobalString(HostConfig::Instance().metaData(key)) : 0;
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetUniqueID(void) try { return GlobalString(HostFacts::UniqueId()); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetExternalStoragePath(void) try {
  return GlobalString(HostConfig::Instance().externalStoragePath());
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetPackageInfo(void) try {
  return GlobalString(Dump(HostConfig::Instance().packageInfo()));
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetAllPackageInfos(void) try {
  // The list holds the configured package alone, as an array of one element, so that callers can
  // parse it as a list.
  return GlobalString(Dump(json::array({HostConfig::Instance().packageInfo()})));
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetProcessNames(void) try {
  return GlobalString(Dump(json::array({HostFacts::ProcessName()})));
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetAppLaunchInfo(void) try {
  const std::string configured = HostString("launchInfo");
  // The configured text is handed on unchanged and is not checked to be JSON. Without it the
  // answer describes a plain start: the main action with empty data.
  return GlobalString(configured.empty() ? Dump(json{{"action", "android.intent.action.MAIN"}, {"data", ""}})
                                         : configured);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT intptr_t GetScreenEdges(void) try {
  // Starts from four zero edges so that a partial configuration still gives a complete answer:
  // {"top": 44} yields left 0, right 0, top 44, bottom 0.
  nlohmann::ordered_json edges{{"left", 0}, {"right", 0}, {"top", 0}, {"bottom", 0}};
  const json host = Host();
  if (auto it = host.find("screenEdges"); it != host.end()) {
    for (const auto& [key, value] : it->items()) edges[key] = value;
  }
  return JsonResult(edges);
}
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT int64_t GetReceiveByteNum(void) try { return HostFacts::ReceivedBytes(); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT int64_t GetTransmitByteNum(void) try { return HostFacts::TransmittedBytes(); }
QUON_PLUGIN_CATCH({})
QUON_PLUGIN_EXPORT float GetScreenScale(void) try { return 1.0f; }
QUON_PLUGIN_CATCH({})

// The archive comment of a zip file; 0 when it has none or cannot be read.
QUON_PLUGIN_EXPORT intptr_t GetZipEntryComment(const char* path) try {
  if (!path) return 0;
  int error = 0;
  zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
  if (!archive) return 0;
  int length = 0;
  const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_GUESS);
  std::optional<std::string> text;
  // The comment's memory belongs to the archive, so it is copied before zip_discard frees it. The
  // explicit length also keeps any zero bytes inside the text.
  if (comment && length > 0) text.emplace(comment, static_cast<size_t>(length));
  // Closes the archive without writing anything back, which suits a read-only open.
  zip_discard(archive);
  return GlobalString(std::move(text));
}
QUON_PLUGIN_CATCH({})

std::string QuonPlugin::ClipboardText() {
  std::lock_guard lock(g_clipboardMutex);
  // Host functions come first, then the text last set through SetClipboardText, then the
  // configured "clipboard". A null from the host reads as "".
  if (g_hostClipboardGet) {
    const char* text = g_hostClipboardGet();
    return text ? text : "";
  }
  // Tests whether a text was set, not whether it is empty: setting "" hides the configured text.
  return g_clipboard ? *g_clipboard : HostString("clipboard");
}

QUON_PLUGIN_EXPORT void HostSetClipboard(const char* (*get)(void), void (*set)(const char*)) try {
  std::lock_guard lock(g_clipboardMutex);
  // A single function would split reads and writes between two clipboards, so one null argument
  // removes both. The text in g_clipboard is left alone and shows again once the host functions
  // are gone.
  g_hostClipboardGet = get && set ? get : nullptr;
  g_hostClipboardSet = get && set ? set : nullptr;
}
QUON_PLUGIN_CATCH()

void QuonPlugin::ResetServices() {
  std::lock_guard lock(g_clipboardMutex);
  g_clipboard.reset();
  g_hostClipboardGet = nullptr;
  g_hostClipboardSet = nullptr;
  g_cropCount = 0;
}

QUON_PLUGIN_EXPORT void SetClipboardText(const char* text) try {
  std::lock_guard lock(g_clipboardMutex);
  // With a host function installed g_clipboard is not updated, so the two stores can hold
  // different texts.
  if (g_hostClipboardSet) {
    g_hostClipboardSet(Text(text).c_str());
  } else {
    g_clipboard = Text(text);
  }
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void GetClipboardText(void) try {
  // ClipboardText takes and releases the lock itself, so the event is raised with the clipboard
  // unlocked.
  std::string text = ClipboardText();
  EventPump::Instance().Raise(32, CallbackKind::Object, {ArgValue(ObjectValue(std::move(text)))});
}
QUON_PLUGIN_CATCH()

// Up to `maxSelection` images of the configured folder (an empty array without one).
QUON_PLUGIN_EXPORT void SelectImage(int32_t maxSelection) try {
  auto images = PickableImages();
  // A negative maximum means no limit and 0 gives an empty list. With five images and a maximum of
  // 3, the first three by name remain.
  if (maxSelection >= 0 && images.size() > static_cast<size_t>(maxSelection))
    images.resize(static_cast<size_t>(maxSelection));
  StringList list(images.begin(), images.end());
  EventPump::Instance().Raise(31, CallbackKind::Object, {ArgValue(ObjectValue(std::move(list)))});
}
QUON_PLUGIN_CATCH()

// The configured scan result; a null string when nothing is configured (no camera).
QUON_PLUGIN_EXPORT void ScanQRCode(void) try {
  const json host = Host();
  ObjectValue value = NullObject{};
  if (auto it = host.find("scanText"); it != host.end()) value = it->get<std::string>();
  EventPump::Instance().Raise(39, CallbackKind::Object, {ArgValue(std::move(value))});
}
QUON_PLUGIN_CATCH()

// param: {"path": image, "width": w, "height": h, "circle": bool}; the answer is the
// cropped copy's path, or "" when there is nothing to crop.
QUON_PLUGIN_EXPORT void CropImage(const char* param) try {
  // Parsing with exceptions off turns bad text into a value that is not an object. The request
  // then falls back to the configured "cropPath" at 256 by 256, without a circle.
  const json request = json::parse(Text(param), nullptr, false);
  std::string source = HostString("cropPath");
  int width = 256, height = 256;
  bool circle = false;
  if (request.is_object()) {
    // Each field counts only when it has the right type; otherwise its default stands. {"path":
    // "a.png", "width": "64"} crops a.png at width 256, because "64" is a string.
    if (auto it = request.find("path"); it != request.end() && it->is_string()) source = it->get<std::string>();
    if (auto it = request.find("width"); it != request.end() && it->is_number_integer()) width = it->get<int>();
    if (auto it = request.find("height"); it != request.end() && it->is_number_integer()) height = it->get<int>();
    if (auto it = request.find("circle"); it != request.end() && it->is_boolean()) circle = it->get<bool>();
  }
  std::string result;
  if (!source.empty()) {
    // The number is used up even when the crop fails, so the names may have gaps. The first target
    // under the fallback folder is /tmp/Crop/crop_1.png.
    const std::string target = WorkFolder("Crop") + "/crop_" + std::to_string(++g_cropCount) + ".png";
    std::string error;
    if (ImageTools::SaveThumbnail(target, source, width, height, true, circle, true, error)) {
      result = target;
    } else {
      // A failure is logged and leaves the result empty; the answer below is still raised, so the
      // caller is not left waiting.
      NativeLog("CropImage: " + error);
    }
  }
  AnswerString(42, std::move(result));
}
QUON_PLUGIN_CATCH()

// The configured photo, else the first pickable image, else "" (no camera).
QUON_PLUGIN_EXPORT void Photograph(const char*) try {
  // The configured path is passed on without checking that the file exists.
  std::string photo = HostString("photoPath");
  if (photo.empty()) {
    const auto images = PickableImages();
    if (!images.empty()) photo = images.front();
  }
  AnswerString(43, std::move(photo));
}
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT int32_t CheckPermission(const char* name) try { return name && PermissionGranted(name) ? 1 : 0; }
QUON_PLUGIN_CATCH({})

// The answer: {"permission": param, "granted": bool} as the host configuration decides.
QUON_PLUGIN_EXPORT void RequestPermission(const char* param) try {
  const std::string name = Text(param);
  // Uses the same lookup as CheckPermission. Nothing is remembered from a request, so asking again
  // changes nothing unless the configuration does.
  AnswerString(46, Dump(json{{"permission", name}, {"granted", PermissionGranted(name)}}));
}
QUON_PLUGIN_CATCH()

// With "openUrl": "browser" an http(s) address goes to the desktop's opener, as its
// own argument (never through a shell); otherwise it is only logged, so that test runs
// never open a browser.
namespace {
void OpenAddress(const std::string& what, const std::string& url, const std::string& detail = "") {
  if (HostString("openUrl") != "browser") {
    NativeLog(what + " " + url + detail + " (not opened on this host)");
    return;
  }
  std::string scheme = url.substr(0, url.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if ((scheme != "http" && scheme != "https") || url.find("://") != scheme.size()) {
    NativeLog(what + " " + url + ": only http and https addresses are opened");
    return;
  }
  std::vector<std::string> argv{"xdg-open", url};
  // The spawn call wants writable pointers and a null at the end. They point into argv, which must
  // therefore stay alive and unchanged until the call returns.
  std::vector<char*> raw{argv[0].data(), argv[1].data(), nullptr};
  pid_t pid = -1;
  // The error number is the return value, not errno, which is why strerror gets `failed`. The name
  // has no slash, so it is looked up in PATH.
  const int failed = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, raw.data(), environ);
  if (failed != 0) {
    NativeLog(what + " " + url + ": cannot start xdg-open: " + std::strerror(failed));
    return;
  }
  NativeLog(what + " " + url + " (handed to xdg-open)");
  // Someone has to wait for the child or it stays behind as a zombie. A detached thread does so
  // without holding up the caller, and takes the pid by value because this function returns first.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();  // the opener returns at once
}
}  // namespace

QUON_PLUGIN_EXPORT void OpenUrl(const char* url) try { OpenAddress("OpenUrl", Text(url)); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void OpenWebView(const char* url, const char* headers) try {
  // The headers appear only in the log line for an address that is not opened; they are not given
  // to the browser.
  OpenAddress("OpenWebView", Text(url), headers ? " headers " + Text(headers) : std::string());
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void CloseWebView(void) try { NativeLog("CloseWebView"); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void Vibrate(void) try { NativeLog("Vibrate"); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void SetStatusBarVisible(int32_t visible) try {
  NativeLog(std::string("SetStatusBarVisible ") + (visible ? "true" : "false"));
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void SetStatusBarColor(const char* color) try { NativeLog("SetStatusBarColor " + Text(color)); }
QUON_PLUGIN_CATCH()

QUON_PLUGIN_EXPORT int32_t CreateQRCode(const char* paramJson) try {
  const json p = json::parse(Text(paramJson), nullptr, false);
  // The object test must come first, since value() throws on anything else. The null default makes
  // a missing key fail the string test just as a wrong type does.
  if (!p.is_object() || !p.value("savePath", json()).is_string() || !p.value("text", json()).is_string()) return 0;
  // The logo is optional: a missing or non-string "imagePath" is passed on as an empty path.
  const json logo = p.value("imagePath", json());
  std::string error;
  if (ImageTools::SaveQRCode(p["savePath"].get<std::string>(), p["text"].get<std::string>(),
                             logo.is_string() ? logo.get<std::string>() : std::string(), error)) {
    return 1;
  }
  NativeLog("CreateQRCode: " + error);
  return 0;
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT int32_t SaveThumbnail(const char* paramJson) try {
  const json p = json::parse(Text(paramJson), nullptr, false);
  if (!p.is_object()) return 0;
  const json save = p.value("savePath", json()), source = p.value("sourcePath", json());
  const json width = p.value("width", json()), height = p.value("height", json());
  // Unlike CropImage there are no defaults here: both paths and both sizes must be present with
  // the right type.
  if (!save.is_string() || !source.is_string() || !width.is_number_integer() || !height.is_number_integer()) return 0;
  // The type is tested before the value is read as bool, because value() throws on a mismatch. A
  // missing flag or one written as 1 counts as false.
  auto flag = [&](const char* key) { return p.value(key, json(false)).is_boolean() && p.value(key, false); };
  std::string error;
  if (ImageTools::SaveThumbnail(save.get<std::string>(), source.get<std::string>(), width.get<int>(), height.get<int>(),
                                flag("crop"), flag("circle"), flag("alpha"), error)) {
    return 1;
  }
  NativeLog("SaveThumbnail: " + error);
  return 0;
}
QUON_PLUGIN_CATCH({})

// Copies a readable image into the photo album folder under its own name (numbered
// when the name is taken).
QUON_PLUGIN_EXPORT uint8_t SaveImageToPhotoAlbum(const char* path) try {
  const std::string source = Text(path);
  std::string error;
  // The image is read just to prove that it can be, before any folder is created; the result is
  // dropped. An empty path skips the read and leaves `error` empty, which selects the "no path"
  // text.
  if (source.empty() || !ImageTools::Read(source, error)) {
    NativeLog("SaveImageToPhotoAlbum: " + (error.empty() ? std::string("no path") : error));
    return 0;
  }
  const fs::path album = HostConfig::Instance().photoAlbumPath().value_or(WorkFolder("DCIM"));
  std::error_code ec;
  fs::create_directories(album, ec);
  const fs::path name = fs::path(source).filename();
  fs::path target = album / name;
  // With a.png and a_1.png already in the album, the copy becomes a_2.png.
  for (int n = 1; fs::exists(target, ec); ++n) {
    target = album / (name.stem().string() + "_" + std::to_string(n) + name.extension().string());
  }
  // Without an overwrite option the copy fails if the target has appeared since the loop looked. A
  // folder that could not be created also shows up here, as its own error code is not examined.
  if (!fs::copy_file(source, target, ec)) {
    NativeLog("SaveImageToPhotoAlbum: " + ec.message());
    return 0;
  }
  return 1;
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT void ShowEditDialog(const char* text, intptr_t style) try {
  EditBox::Instance().Show(Text(text), style);
}
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT void HideEditDialog(void) try { EditBox::Instance().Hide(); }
QUON_PLUGIN_CATCH()
QUON_PLUGIN_EXPORT intptr_t NewEditTextStyle(void) try { return EditBox::NewStyle(); }
QUON_PLUGIN_CATCH({})
// With "editUser" in the host configuration a simulated user answers each new text:
// shows the box, types the configured text, presses return (when "submit") and
// dismisses it, each step reported in order on the library's thread.
QUON_PLUGIN_EXPORT void SetEditText(const char* text) try {
  auto& box = EditBox::Instance();
  box.SetText(Text(text));
  // Without "editUser" the text is replaced silently and nothing is reported.
  const json host = Host();
  auto user = host.find("editUser");
  if (user == host.end()) return;
  // Passing the box its current style keeps the style reference unchanged. Show also puts the
  // caret at the end, so the typed text is appended: "ab" with a configured "cd" becomes "abcd".
  box.Show(Text(text), box.style());
  box.Type(user->value("text", std::string()));
  // Submit must come before Hide, because it does nothing on a hidden box. A missing "submit"
  // counts as true.
  if (user->value("submit", true)) box.Submit();
  box.Hide();
}
QUON_PLUGIN_CATCH()
