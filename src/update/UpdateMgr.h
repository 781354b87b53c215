#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UpdateJSON.h"
#include "engine/core/FrameTask.h"
#include "storage/ResourceOperationError.h"

enum class Down_State : int32_t { None = 0, Downing = 1, Done = 2 };

// One patch package of the patch list.
struct PatchPkg {
  int32_t patchversion = 0;
  std::string url;
  int32_t size = 0;
  std::string md5;
  std::string signature;  // the publisher's, hex; "" when the list carries none
};

// The launch update: local and remote update configuration, test and review channels,
// the application version check, and the download, check, unpack and install of script
// patches. Every failure ends in a blocking NotifyView dialog. Main thread only: HTTP
// completions, frame tasks and next-frame actions all arrive there.
//
// An install cut short (the process killed) is recovered at the next StartProcess: a
// damaged or missing script archive is restored from its backup and stale temporary
// files are removed; the content version is saved only after a package is complete,
// so that package is installed again (a repeated merge gives the same archive).
class UpdateMgr {
 public:
  using CompletedCallback = std::function<void(bool needReload)>;
  using CheckDoneAction = std::function<void(bool hasNewVersion)>;
  using FetchCallback = std::function<void(bool succ, const std::optional<std::string>& text)>;
  using InstallStepHook = std::function<void(std::string_view step)>;

  static inline const std::vector<std::string> IGNORE_UPDATE_KEYS_AT_FISRT_DOWNLOAD = {"product", "appversion",
                                                                                       "version"};

  // Begins the launch update; `completedCallback(needReload)` is called once, when it
  // has finished successfully. Once per launch (Reset allows another).
  static void StartProcess(CompletedCallback completedCallback);
  // The progress animation; once per frame.
  static void Update();
  static void StartLoadProgress(float speed, float size, float stopSize, const std::string& tips);
  // For the scripts: whether the remote configuration offers a higher version; false
  // in development mode or when it cannot be fetched. Answers in a later frame.
  static void CheckPatchState(CheckDoneAction checkDoneAction);
  // Asks for the launch video once the update is done.
  static void VideoDownLoad();

  static std::string GetAppVersion(int32_t index);
  static std::string GetPatchInfoKey();
  static std::string FormatConfigUrl(const std::string& url);
  // The formatted address, then each backup in configuration order; none for "".
  static std::optional<std::vector<std::string>> GenHttpUrls(const std::string& url);
  static bool IsDev();
  static bool IsMini();
  static std::string GetOSName();
  static std::string GetDocumentPath();
  static std::string MainFolder();
  static std::string LocalConfigPath();
  static std::string ScriptArchivePath();
  static std::string ScriptArchiveBackupPath();
  static std::string PatchDownloadFolder();
  static std::string PatchUnpackFolder();
  static std::string PatchYfsPath();
  static std::string PatchDiffListPath();
  static std::string LaunchVideoPath();

  // Reads and parses the local file into localConfig (logged as "---local---" + text).
  static const UpdateJSON& LoadLocalConfig();
  static UpdateJSON GetLocalUpdateJson();
  // An empty view for a text that is not a JSON object (logged as an error).
  static UpdateJSON ParseStrToUpdateJson(const std::string& text);
  // Writes localConfig's version into the local file (temporary file and rename), keeping
  // every other key of the file as it is.
  static bool SaveLocalInfo();

  // GET through HttpMgr with the backups and a 3 s time-out.
  static void FetchRemoteConfig(const std::string& url, FetchCallback onFetched);
  // The channel check; true when the client switched channels (and must fetch again).
  static bool CheckTest(const std::string& remoteJson);
  // name: "shenhe" (review) or "test".
  static void EnterChannel(const std::string& name);
  static void LeaveChannel(const std::string& name);
  // Every key of the remote document except product, appversion and version goes into
  // the local file.
  static void UpdateLocalConfig(const std::string& remoteJson);

  // Patches.
  static void OnFetchPatchInfoConfig(bool succ, const std::optional<std::string>& patchInfoJson);
  static std::vector<PatchPkg> GenPatchPkgList(int32_t version, const std::string& patchInfoJson);
  static void CheckDownload();
  static void DownloadPatchPkg(const PatchPkg& patchPkg, const std::string& savePath);
  static void DownLoadProgress(int32_t id, int32_t progress);
  static void UnzipPatchPkg();
  static void UnpackZipProgress(QuonCore::Resource::ResourceOperationError error, int32_t progress);
  // One step per frame: archive backup (when the package brings scripts), copy, merge
  // and load check, content-list difference, cleanup, version.
  static Engine::FrameTask InstallPatchPkg(int32_t installIndex);
  // 0 on success; 1 for an empty, missing or unreadable path; else DataYfs::Merge's
  // result (3, 7, 8), 8 also for any other failure while merging.
  static int32_t MergeYFS(const std::string& fullPath, const std::string& patchPath);
  // 32 upper-case hex digits of the file's MD5 (read in pieces); none for an empty or
  // missing path.
  static std::optional<std::string> GetMD5FromFile(const std::string& path);
  static void PatchUpdateDone();

  // Application version.
  static void CheckAppUpdate(std::function<void()> callback);
  static bool AboveAppVersion(const std::string& sVer1, bool bUnequal = false);
  static std::vector<std::string> GetAppInfoUrls();
  static void onAppUpdate(bool suc, const std::optional<std::string>& appinfojson, std::function<void()> callback);

  // Restores the script archive from its backup when an install was cut short and
  // removes the temporary files the client's writers leave when killed, anywhere in the
  // document folder (and nothing else). StartProcess runs it first.
  static void RecoverInterruptedInstall();

  // State, for the scripts and tests.
  static const UpdateJSON& localConfig();
  static const UpdateJSON& remoteConfig();
  static Down_State down_State();
  static bool bNeedReloadRes();
  static float progressCurValue();
  static float progressToValue();
  static const std::string& progressTips();
  static bool isProgressOn();
  static const std::vector<PatchPkg>& patchPkgs();
  static const std::vector<std::pair<std::string, int32_t>>& readyInstallList();

  static bool isStarted();
  // Back to the state before StartProcess: running requests and frame tasks are stopped
  // and late reports ignored. For tests and a re-run.
  static void Reset();
  // Test seam: called at "backup", "copy" (the first file staged beside its target,
  // none yet in place), "merge" (the archive merged, or shipped whole and in place, not
  // yet checked), "saveversion" (just before the version is written) and "savedversion"
  // (just after) of each install.
  static void SetInstallStepHook(InstallStepHook hook);
  // Test seam: the free bytes of the file system holding a folder (default: the file
  // system's own figure); none restores the default.
  using FreeSpaceProbe = std::function<std::optional<uint64_t>(const std::string& folder)>;
  static void SetFreeSpaceProbe(FreeSpaceProbe probe);
};
