/*
 * Drives the launch update from one shared State: it loads the local update.json, fetches the
 * remote one, switches channels if told to, and either starts a patch update or finishes.
 * StartProcess begins the flow and the fetch callbacks carry it on through OnRemoteConfig and
 * CheckPkgUpdate to PatchUpdateDone, which completes at once or after a content list is ready.
 * Changes to update.json are made on the parsed document and then reloaded, so localConfig matches
 * the file. Update animates progress separately, once per frame, and Reset returns the state to
 * its beginning.
 */
#include "UpdateMgr.h"
#include "engine/files/AtomicFile.h"

#include <algorithm>
#include <cmath>

#include "AssetBundleUpdateMgr.h"
#include "GameLoading.h"
#include "NotifyView.h"
#include "UpdateMgrState.h"
#include "core/CoroutineMgr.h"
#include "core/GlobalDefine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Application.h"
#include "network/HttpMgr.h"
#include "resource/ResourceDefine.h"
#include "storage/DataYfs.h"
#include "storage/IOUtils.h"

using QuonCore::Util::IOUtils;
using namespace UpdateMgrDetail;

namespace UpdateMgrDetail {

// Built on first use, so it does not depend on the initialisation order of other globals. Reset
// assigns over this object, so references to it stay valid while their contents change.
State& S() {
  static State state;
  return state;
}

void StartTask(Engine::FrameTask task) {
  auto& tasks = S().tasks;
  // Finished coroutines are dropped whenever one is added, which keeps the list from growing;
  // Reset uses it to stop those still running.
  std::erase_if(tasks, [](const Engine::Coroutine& c) { return !c.IsRunning(); });
  tasks.push_back(QuonCore::CoroutineMgr::StartInternal(std::move(task)));
}

void RunNextFrame(std::function<void()> action) {
  if (!QuonCore::CoroutineMgr::CallNextFrame(Guard([action = std::move(action)] { action(); }))) {
    Engine::Log::Error("[updatemgr]the next-frame queue refused an update step");
  }
}

// The text is logged before the dialog is built, so it is on record even when the template cannot
// be shown. In that case none of the callbacks run.
void ShowDialog(const std::string& title, const std::string& msg, std::vector<std::string> btnNames,
                std::vector<std::function<void()>> callbacks) {
  Engine::Log::Warning("[updatemgr]" + title + ": " + msg);
  NotifyView* view = NotifyView::ShowView();
  if (!view) return;  // ShowView logged why
  std::vector<NotifyView::Callback> guarded;
  for (auto& cb : callbacks) guarded.push_back(Guard(std::move(cb)));
  view->SetMessage(title, msg, std::move(btnNames), std::move(guarded));
}

void ShowQuitDialog(const std::string& title, const std::string& msg, const std::string& button) {
  ShowDialog(title, msg, {button}, {QuitApplication});
}

void QuitApplication() { Engine::Application::Quit(); }

void Hook(std::string_view step) {
  if (S().hook) S().hook(step);
}

std::optional<Json> ReadLocalDoc() {
  const std::string path = UpdateMgr::LocalConfigPath();
  auto text = IOUtils::GetTextAsset(path);
  if (!text) {
    Engine::Log::Error("[updatemgr]cannot read " + path);
    return std::nullopt;
  }
  // The `false` turns off exceptions: bad text yields a discarded value, caught below. Returning
  // none makes the callers that edit the file give up, so a damaged update.json is not
  // overwritten.
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Engine::Log::Error("[updatemgr]" + path + " is not a JSON object; it is left as it is");
    return std::nullopt;
  }
  return doc;
}

bool WriteLocalDoc(const Json& doc) {
  // Invalid UTF-8 is replaced by the substitution character; the default handler would throw
  // instead.
  const std::string text = doc.dump(4, ' ', false, Json::error_handler_t::replace);
  return WriteFileAtomic(UpdateMgr::LocalConfigPath(), std::vector<uint8_t>(text.begin(), text.end()));
}

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  const auto parent = std::filesystem::path(path).parent_path().string();
  // The folder may not exist yet on a first write; a bare file name has no parent and needs none.
  if (!parent.empty()) IOUtils::CreateFolder(parent);
  std::string error;
  if (!Engine::WriteFileReplacing(path, bytes, error)) {
    Engine::Log::Error("[updatemgr]cannot write " + path + ": " + error);
    return false;
  }
  return true;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a `to` that contains `from` ends: "$OS" becomes
  // "$OS/test" once, not endlessly. An empty `from` would match everywhere, hence the check above.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Placeholders are numbered from 0: "{0}{1}%" with "Loading " and "50" gives "Loading 50%". A
// number without an argument stays in the text.
std::string Format(const std::string& pattern, const std::vector<std::string>& args) {
  std::string out = pattern;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string key = std::to_string(i);
    key.insert(key.begin(), '{');
    key.push_back('}');
    out = ReplaceAll(out, key, args[i]);
  }
  return out;
}

}  // namespace UpdateMgrDetail

namespace {

bool IsWindowsEditor() { return Engine::Application::platform() == "WindowsEditor"; }
bool IsWindowsPlayerOrEditor() { return IsWindowsEditor() || Engine::Application::platform() == "WindowsPlayer"; }

// Presence alone decides; the content of the marker is not read. With no asset root the answer is
// false, so neither IsDev nor IsMini holds.
bool PackageHas(const std::string& marker) {
  const std::string root = IOUtils::ASSET_ROOT();
  return !root.empty() && IOUtils::Exists(root + marker);
}

// Empty parts are kept and the result has at least one entry: "1..2" gives "1", "" and "2", and an
// empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

void ShowConfigFailDialog() { ShowQuitDialog("异常", "获取配置信息失败，请检查网络状况"); }

// The ending for the editor and development packages: it waits, then reports that no reload is
// needed. It takes its own callback because onCompleted is set only on the path that goes to the
// network.
Engine::FrameTask CompleteAfter(float seconds, UpdateMgr::CompletedCallback callback) {
  co_yield Engine::WaitForSeconds{seconds};
  S().finished = true;
  if (callback) callback(false);
}

void OnRemoteConfig(bool succ, const std::optional<std::string>& text) {
  if (!succ || !text) {
    ShowConfigFailDialog();
    return;
  }
  auto parsed = UpdateJSON::Parse(*text);
  // A document without a usable version is refused like a failed download; read as 0, it would
  // otherwise pass for an old version and end the update quietly.
  if (!parsed || !parsed->version) {
    Engine::Log::Error("[updatemgr]the remote update.json is not a JSON object with a numeric \"version\": " + *text);
    ShowConfigFailDialog();
    return;
  }
  S().remoteConfig = std::move(*parsed);
  // True means CheckTest acted on a channel list and reloaded the local configuration, so
  // urlupdate may now name another document. It is fetched with this same callback, and the flow
  // goes on only once a document lists this app version in none of the three lists.
  if (UpdateMgr::CheckTest(*text)) {
    UpdateMgr::FetchRemoteConfig(S().localConfig.urlupdate, Guard(OnRemoteConfig));
    return;
  }
  UpdateMgr::UpdateLocalConfig(*text);
  UpdateMgr::CheckAppUpdate(Guard([] { CheckPkgUpdate(); }));
  GameLoading::SetVersion2(std::to_string(S().localConfig.versionOrZero()));
}

void DownloadLaunchVideo() {
  const std::string& url = S().localConfig.urlvideo;
  if (url.empty()) {
    Engine::Log::Warning("[updatemgr]no urlvideo; the launch video is not downloaded");
    return;
  }
  // The result is ignored and nothing waits for it: the launch goes on whether or not the video
  // arrives.
  Assets::Source::Utility::HttpMgr::httpMgrInstance().DownLoad(
      {url}, [](bool, const std::optional<std::vector<uint8_t>>&, const std::optional<std::string>&) {},
      UpdateMgr::LaunchVideoPath(), nullptr, -1);
}

void Complete() {
  if (S().finished) return;
  S().finished = true;
  // The flag is set and the callback taken out of the state before it runs, so a call to Complete
  // from inside it returns at the top and the callback runs at most once.
  auto callback = std::move(S().onCompleted);
  S().onCompleted = nullptr;
  if (callback) callback(S().bNeedReloadRes);
}

// The last step for packages that wait for a content list; Complete is reached only when the list
// is ready without an error.
void OnContentListReady(QuonCore::Resource::AssetBundleUpdateMgr::InitError error) {
  using QuonCore::Resource::AssetBundleUpdateMgr;
  if (error != AssetBundleUpdateMgr::InitError::None) {
    Engine::Log::Error(std::string("[updatemgr]Init AssetBundleUpdateMgr Faild! reason:") +
                       QuonCore::Resource::InitErrorName(error));
    return;
  }
  Complete();
  GameLoading::SetTips("加载中...");
  GameLoading::SetProgressBar(1, 0.3f);
}

}  // namespace

namespace UpdateMgrDetail {

void CheckPkgUpdate() {
  const int32_t remote = S().remoteConfig.versionOrZero();
  const int32_t local = S().localConfig.versionOrZero();
  Engine::Log::Info("CheckPkgUdate----" + std::to_string(remote) + " " + std::to_string(local));
  // Only a strictly higher remote version starts a patch: local 5 and remote 7 fetches the patch
  // configuration, while 7 and 7, or 8 and 7, finishes without a reload. A missing version counts
  // as 0.
  if (local < remote) {
    UpdateMgr::FetchRemoteConfig(S().localConfig.urlpatch, Guard(UpdateMgr::OnFetchPatchInfoConfig));
    GameLoading::SetTips("获取补丁配置");
    GameLoading::SetProgressBar(1, 0.5f);
    return;
  }
  S().bNeedReloadRes = false;
  UpdateMgr::PatchUpdateDone();
}

}  // namespace UpdateMgrDetail

// --- launch flow ---------------------------------------------------------------------

void UpdateMgr::StartProcess(CompletedCallback completedCallback) {
  if (S().started) {
    Engine::Log::Warning("[updatemgr]StartProcess is called once per launch; ignored");
    return;
  }
  S().started = true;
  // Runs before either branch reads update.json, so the configuration is loaded from the files as
  // recovery left them.
  RecoverInterruptedInstall();
  if (IsWindowsEditor() || IsDev()) {
    GameLoading::SetTips("初始化...");
    GameLoading::SetProgressBar(1, 0.5f);
    // 0.5 + 0.3 keeps the screen up for 0.8 seconds: the 0.5-second fill started above plus a
    // short rest.
    StartTask(CompleteAfter(0.5f + 0.3f, std::move(completedCallback)));
    LoadLocalConfig();
  } else {
    S().onCompleted = std::move(completedCallback);
    // Must come before the fetch, which takes its address from the configuration loaded here.
    LoadLocalConfig();
    FetchRemoteConfig(S().localConfig.urlupdate, Guard(OnRemoteConfig));
    GameLoading::SetTips("加载配置");
    GameLoading::SetProgressBar(1, 0.5f);
  }
  // Placed after both branches because on Windows the app version can come from the local
  // configuration.
  GameLoading::SetVersion(GetAppVersion(4));
  GameLoading::SetVersion2(std::to_string(S().localConfig.versionOrZero()));
}

void UpdateMgr::PatchUpdateDone() {
  S().isProgressOn = false;
  S().down_State = Down_State::Done;
  bool completeNow = true;
  if (IsMini()) {
    const UpdateJSON& local = S().localConfig;
    // Both the resource root and an entry for this app version are needed to fetch a content list,
    // for example under the key "1.2_mini". If either is missing, the launch completes straight
    // away below.
    if (!local.urlresroot.empty() && local.FindAssetInfo(GetPatchInfoKey())) {
      completeNow = false;
      GameLoading::SetTips("检查列表中...");
      GameLoading::SetProgressBar(0.9f, 0.3f);
      using QuonCore::Resource::AssetBundleUpdateMgr;
      AssetBundleUpdateMgr::Start(FormatConfigUrl(*local.FindAssetInfo(GetPatchInfoKey())),
                                  FormatConfigUrl(local.urlresroot), Guard(OnContentListReady), 10, -1);
    }
  }
  if (completeNow) {
    Complete();
    GameLoading::SetTips("加载中...");
    GameLoading::SetProgressBar(1, 0.5f);
  }
  if (S().bDownLoadVideo) DownloadLaunchVideo();
}

// Only reports whether a higher version is offered; nothing is installed. A failed fetch,
// unreadable text or missing version all answer false, so false does not prove that the server was
// reached.
void UpdateMgr::CheckPatchState(CheckDoneAction checkDoneAction) {
  if (!S().localLoaded) LoadLocalConfig();
  if (IsDev()) {
    // Development packages are answered at once, inside this call; otherwise the answer comes from
    // the fetch callback.
    if (checkDoneAction) checkDoneAction(false);
    return;
  }
  FetchRemoteConfig(S().localConfig.urlupdate,
                    Guard([checkDoneAction](bool succ, const std::optional<std::string>& text) {
                      std::optional<UpdateJSON> parsed = succ && text ? UpdateJSON::Parse(*text) : std::nullopt;
                      bool newer = false;
                      if (parsed) {
                        S().remoteConfig = *parsed;
                        newer = parsed->version && *parsed->version > S().localConfig.versionOrZero();
                      }
                      if (checkDoneAction) checkDoneAction(newer);
                    }));
}

void UpdateMgr::VideoDownLoad() {
  S().bDownLoadVideo = true;
  // Asked for after the update has finished: nothing else would start it.
  if (S().finished) DownloadLaunchVideo();
}

// --- progress animation --------------------------------------------------------------

void UpdateMgr::StartLoadProgress(float speed, float size, float stopSize, const std::string& tips) {
  S().isProgressOn = true;
  S().progressToValue = size;
  S().progresStopValue = stopSize;
  S().progressSpeed = speed;
  S().progressTips = tips;
}

void UpdateMgr::Update() {
  State& s = S();
  if (!s.isProgressOn) return;
  // The small tolerance ends the stepping once the value is close to its stop; the tips and bar
  // are still refreshed each frame while progress is on.
  if (s.progressCurValue < s.progresStopValue - 0.01f) {
    s.progressCurValue =
        std::clamp(s.progressCurValue + s.progressSpeed * Engine::Time::deltaTime(), 0.0f, s.progresStopValue);
  }
  // A package of size 0 makes its 100% value 0; it counts as complete.
  const float ratio = s.progressToValue > 0 ? s.progressCurValue / s.progressToValue : 1.0f;
  // Rounded down, so 100% appears only when the value has really reached the full size: a ratio of
  // 0.758 shows 75%.
  const int percent = static_cast<int>(std::floor(ratio * 100));
  GameLoading::SetTips(Format("{0}{1}%", {s.progressTips, std::to_string(percent)}));
  // The duration is zero because this method moves the value itself each frame; a fill animation
  // would run against it.
  GameLoading::SetProgressBar(ratio, 0);
}

// --- versions, addresses, paths ------------------------------------------------------

std::string UpdateMgr::GetAppVersion(int32_t index) {
  std::string version;
  if (IsWindowsPlayerOrEditor()) {
    version = IsDev() ? "100.0.0" : (S().localConfig.appversion.empty() ? "1.0.0" : S().localConfig.appversion);
  } else {
    version = Engine::Application::version();
  }
  if (index <= 0) return version;
  auto parts = Split(version, '.');
  if (parts.size() > static_cast<size_t>(index)) parts.resize(static_cast<size_t>(index));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + parts[i];
  return out;
}

// For version 1.2.3 this is "1.2", or "1.2_mini" for a mini package. The third part is left out,
// so versions differing only there share addresses and content list entries.
std::string UpdateMgr::GetPatchInfoKey() { return GetAppVersion(2) + (IsMini() ? "_mini" : ""); }

// On Windows with version 1.2.3, "$OS/$version/list" becomes "win/1.2/list". The system name is
// lowered only for addresses; local folders keep the case GetOSName gives.
std::string UpdateMgr::FormatConfigUrl(const std::string& url) {
  std::string os = GetOSName();
  std::transform(os.begin(), os.end(), os.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ReplaceAll(ReplaceAll(url, "$OS", os), "$version", GetPatchInfoKey());
}

// The main address comes first, followed by the backups in document order. Each backup is derived
// from the main address, not from another backup, so one matching key with two replacements gives
// three addresses. None only for an empty `url`.
std::optional<std::vector<std::string>> UpdateMgr::GenHttpUrls(const std::string& url) {
  if (url.empty()) return std::nullopt;
  std::vector<std::string> urls{FormatConfigUrl(url)};
  const std::string first = urls.front();
  for (const auto& [key, replacements] : S().localConfig.backupserver) {
    const size_t at = key.empty() ? std::string::npos : first.find(key);
    // A key that is empty, absent from the address or found at its very start adds no backups.
    if (at == std::string::npos || at == 0) continue;
    for (const auto& r : replacements) urls.push_back(ReplaceAll(first, key, r));
  }
  return urls;
}

bool UpdateMgr::IsDev() { return PackageHas("develop"); }
bool UpdateMgr::IsMini() { return PackageHas("mini"); }

std::string UpdateMgr::GetOSName() {
  const std::string& platform = Engine::Application::platform();
  if (platform == "iOS" || platform == "IPhonePlayer") return "iOS";
  if (platform == "Android") return "Android";
  if (platform == "Web" || platform == "WebGLPlayer") return "Web";
  // Any platform not named above counts as "Win", the Windows editor included.
  return "Win";
}

std::string UpdateMgr::GetDocumentPath() {
  if (IsDev() && GetOSName() == "Win") return Engine::Application::packageContentPath();
  return QuonCore::GlobalDefine::persistentDataPath();
}

// Live files sit below the system's folder, such as "Win/Update/update.json", while the patch
// folders below are placed directly in the document path. All follow GetDocumentPath, so in a
// Windows development package they lie inside the package.
std::string UpdateMgr::MainFolder() { return GetDocumentPath() + "/" + GetOSName(); }
std::string UpdateMgr::LocalConfigPath() { return MainFolder() + "/Update/update.json"; }
std::string UpdateMgr::ScriptArchivePath() { return MainFolder() + "/Script/data.yfs"; }
std::string UpdateMgr::ScriptArchiveBackupPath() { return MainFolder() + "/Script/data.yfs.bak"; }
std::string UpdateMgr::PatchDownloadFolder() { return GetDocumentPath() + "/patch"; }
std::string UpdateMgr::PatchUnpackFolder() { return GetDocumentPath() + "/patchextra"; }
std::string UpdateMgr::PatchYfsPath() { return PatchUnpackFolder() + "/patch.yfs"; }
std::string UpdateMgr::PatchDiffListPath() { return PatchUnpackFolder() + "/diffAb.list"; }
std::string UpdateMgr::LaunchVideoPath() {
  return QuonCore::Resource::ResourceDefine::UPDATE_FOLDER + "LaunchVideo_Compress.mp4";
}

// --- configuration files -------------------------------------------------------------

const UpdateJSON& UpdateMgr::LoadLocalConfig() {
  S().localConfig = GetLocalUpdateJson();
  // Set even when the file could not be read; localConfig is then an empty configuration and
  // CheckPatchState does not load it again.
  S().localLoaded = true;
  return S().localConfig;
}

UpdateJSON UpdateMgr::GetLocalUpdateJson() {
  auto text = IOUtils::GetTextAsset(LocalConfigPath());
  Engine::Log::Info("---local---" + text.value_or(""));
  if (!text) {
    Engine::Log::Error("[updatemgr]cannot read " + LocalConfigPath());
    // An empty configuration has no version, which versionOrZero reads as 0, so any positive
    // remote version counts as newer.
    return {};
  }
  return ParseStrToUpdateJson(*text);
}

UpdateJSON UpdateMgr::ParseStrToUpdateJson(const std::string& text) {
  auto parsed = UpdateJSON::Parse(text);
  if (!parsed) {
    Engine::Log::Error("[updatemgr]update.json is not a JSON object: " + text);
    return {};
  }
  return std::move(*parsed);
}

// Writes back the version only. The document is read afresh and edited, so keys that UpdateJSON
// does not know survive; rebuilding the file from localConfig would lose them.
bool UpdateMgr::SaveLocalInfo() {
  auto doc = ReadLocalDoc();
  if (!doc) return false;
  if (S().localConfig.version) {
    (*doc)["version"] = *S().localConfig.version;
  } else {
    // No version in memory means no key in the file, rather than a written 0.
    doc->erase("version");
  }
  return WriteLocalDoc(*doc);
}

void UpdateMgr::FetchRemoteConfig(const std::string& url, FetchCallback onFetched) {
  auto urls = GenHttpUrls(url).value_or(std::vector<std::string>{});
  Assets::Source::Utility::HttpMgr::httpMgrInstance().Get(
      std::move(urls),
      Guard([url, onFetched](bool succ, const std::optional<std::vector<uint8_t>>& data,
                             const std::optional<std::string>& msg) {
        if (!succ) {
          Engine::Log::Error(Format("无法获取配置文件{0}，原因：{1}", {url, msg.value_or("")}));
          if (onFetched) onFetched(false, std::nullopt);
          return;
        }
        // A success without a body is handed on as empty text, so callers must still check that it
        // parses.
        std::string text = data ? std::string(data->begin(), data->end()) : std::string();
        if (onFetched) onFetched(true, text);
      }),
      3);
}

// --- channels --------------------------------------------------------------------------

bool UpdateMgr::CheckTest(const std::string& remoteJson) {
  Engine::Log::Info("--checktshenhe---" + remoteJson);
  Engine::Log::Info("--checktest---" + remoteJson);
  Json doc = Json::parse(remoteJson, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  const std::string version = GetAppVersion(4);
  auto lists = [&](const char* key) {
    auto it = doc.find(key);
    // Each list is an object keyed by version, and only the key counts: {"1.2.3": false} still
    // lists 1.2.3.
    return it != doc.end() && it->is_object() && it->contains(version);
  };
  if (lists("needshenhelist")) {
    Engine::Log::Info("----进入shenhe" + version);
    EnterChannel("shenhe");
    return true;
  }
  if (lists("needtestlist")) {
    Engine::Log::Info("----进入test" + version);
    EnterChannel("test");
    return true;
  }
  if (lists("needpublishlist")) {
    Engine::Log::Info("----退出test" + version);
    LeaveChannel("test");
    Engine::Log::Info("----退出shenhe" + version);
    LeaveChannel("shenhe");
    return true;
  }
  return false;
}

namespace {
// The addresses a channel changes, each with the piece of text after which the channel's name is
// inserted. EnterChannel and LeaveChannel share this table, so the two stay each other's inverse.
const std::vector<std::pair<std::string, std::string>> kChannelKeys = {
    {"urlpatch", "$OS"}, {"urlupdate", "$OS"}, {"urltempcode", "public/tempcode"}, {"urlnotice", "public/notice"}};
}

void UpdateMgr::EnterChannel(const std::string& name) {
  auto doc = ReadLocalDoc();
  if (!doc) return;
  auto flag = doc->find(name);
  // Already flagged means the addresses were changed by an earlier entry and must not be changed
  // twice. The flag is kept in the file, so this holds across launches.
  if (flag == doc->end() || !flag->is_boolean() || !flag->get<bool>()) {
    (*doc)[name] = true;
    for (const auto& [key, marker] : kChannelKeys) {
      auto it = doc->find(key);
      if (it == doc->end() || !it->is_string()) continue;
      const std::string text = it->get<std::string>();
      // Entering test turns "$OS/list" into "$OS/test/list". An address that already has the name
      // after its marker is left alone, even when the flag was missing.
      if (text.find(marker + "/" + name) == std::string::npos) *it = ReplaceAll(text, marker, marker + "/" + name);
    }
  }
  WriteLocalDoc(*doc);
  LoadLocalConfig();
}

// Undoes EnterChannel, turning "$OS/test/list" back into "$OS/list". It does not look at the flag
// first; for a channel never entered, it records false and normally finds nothing to replace.
void UpdateMgr::LeaveChannel(const std::string& name) {
  auto doc = ReadLocalDoc();
  if (!doc) return;
  (*doc)[name] = false;
  for (const auto& [key, marker] : kChannelKeys) {
    auto it = doc->find(key);
    // Only what entering inserted: "/test" elsewhere in an address (a host or folder
    // named "testdata") stays.
    if (it != doc->end() && it->is_string()) *it = ReplaceAll(it->get<std::string>(), marker + "/" + name, marker);
  }
  WriteLocalDoc(*doc);
  LoadLocalConfig();
}

// Merges the remote document into the local file by top-level key: remote values win, keys found
// only locally stay, and a nested object is replaced as a whole. Nothing is written unless both
// documents are JSON objects.
void UpdateMgr::UpdateLocalConfig(const std::string& remoteJson) {
  Json remote = Json::parse(remoteJson, nullptr, false);
  auto doc = ReadLocalDoc();
  if (!doc || remote.is_discarded() || !remote.is_object()) return;
  const auto& ignored = IGNORE_UPDATE_KEYS_AT_FISRT_DOWNLOAD;
  for (const auto& [key, value] : remote.items()) {
    // Keys on this list keep their local value, or stay absent if the local file has none.
    if (std::find(ignored.begin(), ignored.end(), key) != ignored.end()) continue;
    (*doc)[key] = value;
  }
  WriteLocalDoc(*doc);
  LoadLocalConfig();
}

// --- state ------------------------------------------------------------------------------

const UpdateJSON& UpdateMgr::localConfig() { return S().localConfig; }
// The accessors returning references point into the shared state: a later load, fetch or Reset
// changes what they show, so copy a value that has to last.
const UpdateJSON& UpdateMgr::remoteConfig() { return S().remoteConfig; }
Down_State UpdateMgr::down_State() { return S().down_State; }
bool UpdateMgr::bNeedReloadRes() { return S().bNeedReloadRes; }
float UpdateMgr::progressCurValue() { return S().progressCurValue; }
float UpdateMgr::progressToValue() { return S().progressToValue; }
const std::string& UpdateMgr::progressTips() { return S().progressTips; }
bool UpdateMgr::isProgressOn() { return S().isProgressOn; }
const std::vector<PatchPkg>& UpdateMgr::patchPkgs() { return S().patchPkgs; }
const std::vector<std::pair<std::string, int32_t>>& UpdateMgr::readyInstallList() { return S().readyInstallList; }

bool UpdateMgr::isStarted() { return S().started; }

void UpdateMgr::Reset() {
  if (QuonCore::CoroutineMgr::instance()) {
    for (const auto& task : S().tasks) {
      // Stopped before the state is replaced, because the handles needed to stop them are lost
      // with it.
      if (task.IsRunning()) QuonCore::CoroutineMgr::StopInternal(task);
    }
  }
  // Carried over and raised by one, since a fresh State would start the count again and repeat an
  // earlier number.
  const uint64_t generation = S().generation + 1;
  S() = State{};
  S().generation = generation;
}

// The hook lives in the shared state, so Reset clears it; set it again after each Reset. The same
// goes for the probe below.
void UpdateMgr::SetInstallStepHook(InstallStepHook hook) { S().hook = std::move(hook); }

void UpdateMgr::SetFreeSpaceProbe(FreeSpaceProbe probe) { S().freeSpace = std::move(probe); }
