#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BundleFileTable.h"

class IContentListUpdater;

namespace QuonCore::Resource {

// The content-list update of reduced builds: keeps the local list of what the update
// tree holds ("original.list") and the remote list of what the content version needs,
// fetches missing or stale files through the AssetBundleDownloader, on demand (prepare
// requests, lower priorities first) and in the background when nothing is asked for,
// and saves the local list. Main thread only; its two frame tasks run from Start (the
// per-frame one from the end of the initialisation) until Release.
class AssetBundleUpdateMgr {
 public:
  enum class TASK_STATE : int32_t { None = 0, Progressing = 1, Success = 2, Faild = 3 };
  enum class P_State : int32_t { None = 0, Checking = 1, Valid = 2, InValid = 3 };
  enum class InitError : int32_t { None = 0, ErrorNotFoundLocalConfig = 1, ErrorGetRemoteConfig = 2 };
  enum class Download_Tppe : int32_t { Active = 0, Background = 1 };
  using InitCallback = std::function<void(InitError)>;
  using PrepareCallback = std::function<void(const std::string& bundleName, bool success)>;

  static constexpr const char* LINE_SPLIT_SEPORATOR = "\r\n";
  static constexpr const char* AB_PATH_PREFIX = "AssetBundle/";
  static constexpr const char* LOCAL_ASSETBUNDLE_INFO_FILE_NAME = "original.list";

  // Ignored while Checking. The launch passes a save interval of 10 and no time-out (-1).
  static void Start(const std::string& sUrlAllAssetBundleList, const std::string& sUrlResRoot, InitCallback initcb,
                    float writeLocalFileInterval, int32_t reqTimeOut);
  static bool IsValid();
  static bool IsAssetBundlePrepared(const std::string& assetbundleName);
  // prepareCB(bundleName, success) comes from a later per-frame step; never unless Valid.
  static void PrepareAssetBundle(const std::string& assetbundleName, PrepareCallback prepareCB, int32_t priority);
  static void CancelPrepareAssetBundle(const std::string& assetbundleName);
  // The bundle's dependencies, then the bundle itself, each as "AssetBundle/" + name.
  static const std::vector<std::string>& GetDependencyBundleList(const std::string& assetbundleName);
  // Merges a difference list file into the local list file (not the running tables).
  static void UpdateLocalABListFromPatch(const std::string& patchDiff);
  static void SetMaxConcurrent(int32_t cntActive, int32_t cntBG, int32_t cnthttp);
  static void BeginIdleDownload();
  static void PauseIdleDownload();
  static float GetDownLoadProgress();
  static void Release();

  // Whether a list path names a content file as the content build writes them:
  // "AssetBundle/" and one plain file name (no folder, not hidden). Every other line of
  // a remote list is refused: the scripts, the update configuration and the client's
  // other files are never fetched through a list.
  static bool IsContentPath(const std::string& path);

  static void LineInfo2Dict(const std::optional<std::string>& text, BundleFileTable& table);
  static std::string BundleFileInfosToString(const BundleFileTable* table);

  static P_State eState();
  static bool isDebug();
  static void set_isDebug(bool value);
  static int32_t iCurrentCnt();
  static size_t NeedUpdateCount();
  static std::string LocalFile();

  // What ResHelper sees of this manager (install it with ResHelper::SetContentListUpdater).
  static std::shared_ptr<IContentListUpdater> ContentListUpdater();
};

const char* InitErrorName(AssetBundleUpdateMgr::InitError error);

}  // namespace QuonCore::Resource
