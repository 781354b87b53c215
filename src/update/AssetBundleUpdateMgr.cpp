/*
 * Brings the local content files in line with a remote list, on demand and in the background.
 * Start launches InitTask, which reads the local list, fetches the remote one and keeps the
 * entries whose MD5 differs as tNeedUpdateInfo. UpdateLoop then serves prepare requests, saves the
 * local list and starts background fetches once per frame. AssetBundleDownloader reports each
 * finished file to OnDownloadTaskFinished, which moves its entry from the needed table to the
 * local one. The single State is shared by these steps, and its generation number tells a frame
 * task that its run is over.
 */
#include "AssetBundleUpdateMgr.h"

#include <algorithm>
#include <map>
#include <span>
#include <unordered_set>

#include "AssetBundleDownloader.h"
#include "PatchSignature.h"
#include "core/BlockQueue.h"
#include "core/CoroutineMgr.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/files/AtomicFile.h"
#include "engine/web/WebRequest.h"
#include "network/HttpMgr.h"
#include "resource/AssetBundleMgr.h"
#include "resource/ResHelper.h"
#include "resource/ResourceDefine.h"
#include "resource/ResourceMgr.h"
#include "storage/IOUtils.h"

namespace QuonCore::Resource {

namespace {

using TASK_STATE = AssetBundleUpdateMgr::TASK_STATE;
using P_State = AssetBundleUpdateMgr::P_State;
using InitError = AssetBundleUpdateMgr::InitError;
using Download_Tppe = AssetBundleUpdateMgr::Download_Tppe;
using PrepareCallback = AssetBundleUpdateMgr::PrepareCallback;

// A path that failed for good is not started again by the background pass for this long
// (game seconds), so a file the server lacks is not fetched in a tight loop.
constexpr double BG_RETRY_DELAY = 10.0;

// One request for a bundle, with the callbacks of those who asked for it at the same priority.
// Records are pooled, and an empty bundleName marks one that was cleared.
struct PrepareTaskInfo {
  std::string bundleName;
  TASK_STATE state = TASK_STATE::None;
  std::vector<PrepareCallback> cbList;
  void Clear() {
    bundleName.clear();
    state = TASK_STATE::None;
    cbList.clear();
  }
};
using PreparePtr = std::shared_ptr<PrepareTaskInfo>;

// The whole state of the updater. The tables are absent rather than empty until InitTask fills
// them, so code that can run outside the Valid state has to test them first.
struct State {
  P_State eState = P_State::None;
  std::string urlAllAssetBundleList, urlResRoot;
  // In order: what the local list holds, the usable remote entries, the remote entries still to
  // fetch, and the entries fetched since the last successful save.
  std::optional<BundleFileTable> tLocalABInfo, tAllABInfo, tNeedUpdateInfo, tDownLoadedUpdateInfo;
  std::map<int32_t, std::vector<PreparePtr>> dictPrepareTask;
  // Ascending and without duplicates; CheckTask walks it from the front, so smaller numbers are
  // served first.
  std::vector<int32_t> priorityList;
  std::unique_ptr<BlockQueue<PreparePtr>> cachePrepareTask;
  std::unordered_map<std::string, std::vector<std::string>> cacheDependency;
  // The first set holds the paths of active and background fetches alike, the second just the
  // background ones, whose size is measured against maxBGConcurrentDownload.
  std::unordered_set<std::string> downloadingBundleList, bgdownloadingList;
  std::unordered_map<std::string, double> failedAt;  // path -> game time of its last failure for good
  // Counts records in Progressing, not files: a request that waits for four files counts once.
  int32_t iCurrentCnt = 0;
  // These limit, in turn, the requests in progress, the background fetches and the downloader's
  // transfers. The timeout is in effect only when above zero.
  int32_t maxConcurrentTask = 5, maxBGConcurrentDownload = 5, maxHttpConcurrent = 15, reqTimeOut = -1;
  bool shouldWriteLocal = false;
  double timeLastWriteLocal = 0;
  float timeWriteLocalInterval = 10;
  // The text last written to disk. Later saves append to it, so a path can stand in it more than
  // once, its newest line last.
  std::optional<std::string> sBundleFileInfos;
  bool beginBgDown = true, isDebug = false;
  AssetBundleUpdateMgr::InitCallback initCallback;
  Engine::Coroutine initTask, updateTask;
  uint64_t generation = 0;  // Start and Release end the frame tasks of the run before
};

State& S() {
  static State s;
  return s;
}

std::string GameTime() { return std::to_string(Engine::Time::time()); }

bool UsesBundles() { return ResourceMgr::useAssetBundle(); }

// Through a temporary file and a rename: a kill never leaves half a list behind.
bool WriteLocalList(const std::string& text, std::string& error) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return Engine::WriteFileReplacing(AssetBundleUpdateMgr::LocalFile(), std::span(bytes, text.size()), error);
}

// With root R, path p and MD5 m the address is R/p_m, so a changed file has an address of its own.
// The path also serves as the task name, which is how OnDownloadTaskFinished gets it back.
void AddToDownload(const BundleFileInfo& info, Download_Tppe type) {
  State& s = S();
  const std::string url = s.urlResRoot + "/" + info.fPath + "_" + info.md5;
  // Joined without a separator, so the folder string has to end with one.
  const std::string savePath = ResourceDefine::UPDATE_FOLDER + info.fPath;
  if (s.isDebug) Engine::Log::Warning("[ab]AddToDownload:" + info.fPath + "," + GameTime());
  // A new attempt wipes the old failure; if it fails too, the waiting time counts from then.
  s.failedAt.erase(info.fPath);
  AssetBundleDownloader::AddDownloadTask(info.fPath, url, savePath, info.md5, info.size);
  // Marking after the call is early enough: the downloader reports from its step at the end of the
  // frame, not from inside AddDownloadTask.
  s.downloadingBundleList.insert(info.fPath);
  if (type == Download_Tppe::Background) s.bgdownloadingList.insert(info.fPath);
}

void OnDownloadTaskFinished(const std::string& taskKey, bool bsuccess) {
  State& s = S();
  s.downloadingBundleList.erase(taskKey);
  s.bgdownloadingList.erase(taskKey);
  if (!bsuccess) {
    if (s.isDebug) Engine::Log::Warning("[ab]OnDownloadTaskFinished: fail " + taskKey + "," + GameTime());
    // Holds back the background pass alone; a prepare request fetches the path again without
    // waiting.
    s.failedAt[taskKey] = Engine::Time::time();
    return;
  }
  if (s.isDebug) Engine::Log::Warning("[ab]OnDownloadTaskFinished: success" + taskKey + "," + GameTime());
  // A report that arrives while a new Start is still checking finds no table here and changes
  // nothing.
  const BundleFileInfo* need = s.tNeedUpdateInfo ? s.tNeedUpdateInfo->Find(taskKey) : nullptr;
  if (!need) return;
  // Copied because the pointer leads into the table that Remove changes below.
  const BundleFileInfo info = *need;
  s.tLocalABInfo->Set(info);
  s.tDownLoadedUpdateInfo->Set(info);
  s.tNeedUpdateInfo->Remove(taskKey);
  s.shouldWriteLocal = true;
}

// Advances one record in None or Progressing.
void CheckChangeTaskState(PrepareTaskInfo& task) {
  State& s = S();
  // The list includes the bundle's own path, so a bundle without dependencies is checked too.
  const auto& paths = AssetBundleUpdateMgr::GetDependencyBundleList(task.bundleName);
  if (task.state == TASK_STATE::None) {
    bool needed = false;
    for (const auto& path : paths) {
      const BundleFileInfo* info = s.tNeedUpdateInfo->Find(path);
      if (!info) continue;
      // Tested only once a needed path turns up, so a request with nothing to fetch succeeds even
      // when the limit is reached. The count does not change within this loop, so the return comes
      // before any fetch was started and the record simply stays in None.
      if (s.iCurrentCnt >= s.maxConcurrentTask) return;
      needed = true;
      // A path already in flight for another request or the background pass is shared, not fetched
      // twice.
      if (!s.downloadingBundleList.count(path)) AddToDownload(*info, Download_Tppe::Active);
    }
    if (!needed) {
      task.state = TASK_STATE::Success;
    } else {
      task.state = TASK_STATE::Progressing;
      ++s.iCurrentCnt;
    }
    return;
  }
  // Progressing: every needed path had a fetch in flight when the record got here, so a
  // needed path without one is a fetch that failed for good.
  bool needed = false, stalled = false;
  for (const auto& path : paths) {
    if (!s.tNeedUpdateInfo->Contains(path)) continue;
    needed = true;
    if (!s.downloadingBundleList.count(path)) stalled = true;
  }
  // Example with two needed paths: both in flight, the record waits; one failed for good, the
  // record fails at once while the other fetch runs on; both stored, nothing is needed and it
  // succeeds.
  if (!needed || stalled) {
    task.state = needed ? TASK_STATE::Faild : TASK_STATE::Success;
    --s.iCurrentCnt;
  }
}

// Clearing first releases the callbacks with what they captured, and empties the name that
// CheckTask looks at for records cancelled during its walk.
void Recycle(const PreparePtr& task) {
  task->Clear();
  S().cachePrepareTask->Enqueue(PreparePtr(task));  // a full pool drops it
}

void CheckTask() {
  State& s = S();
  const uint64_t generation = s.generation;
  // Callbacks may add or cancel requests: walk copies, remove marked records by identity.
  const std::vector<int32_t> priorities = s.priorityList;
  for (int32_t priority : priorities) {
    // The copy shares ownership, so a record that a callback cancels stays alive until the walk is
    // over.
    const std::vector<PreparePtr> records = s.dictPrepareTask[priority];
    std::vector<PreparePtr> marked;
    for (const PreparePtr& task : records) {
      if (task->bundleName.empty()) continue;  // cancelled during this walk
      if (task->state == TASK_STATE::None || task->state == TASK_STATE::Progressing) CheckChangeTaskState(*task);
      if (task->state != TASK_STATE::Success && task->state != TASK_STATE::Faild) continue;
      if (s.isDebug) Engine::Log::Warning("[ab]statchangetodone:" + task->bundleName + ",time:" + GameTime());
      // Name, result and callbacks are copied out because a callback may cancel this very request,
      // which clears the record.
      const std::string name = task->bundleName;
      const bool success = task->state == TASK_STATE::Success;
      const std::vector<PrepareCallback> callbacks = task->cbList;
      marked.push_back(task);
      for (const auto& cb : callbacks) {
        if (cb) cb(name, success);
        // Start and Release both raise the number and empty the request lists, so going on would
        // work on another run's state.
        if (s.generation != generation) return;  // released from a callback
      }
    }
    auto& list = s.dictPrepareTask[priority];
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
      auto at = std::find(list.begin(), list.end(), *it);
      // A record cancelled by a callback has left the list and was recycled there; putting it into
      // the pool again would hand it out twice.
      if (at == list.end()) continue;
      list.erase(at);
      Recycle(*it);
    }
  }
}

// Writes the local list with the entries fetched since the last save.
void SaveLocalABInfoFile() {
  State& s = S();
  // The first save of a run writes the full local table; later ones reuse the last text and add
  // just the new lines.
  std::string text =
      s.sBundleFileInfos ? *s.sBundleFileInfos : AssetBundleUpdateMgr::BundleFileInfosToString(&*s.tLocalABInfo);
  text += AssetBundleUpdateMgr::BundleFileInfosToString(&*s.tDownLoadedUpdateInfo);
  if (std::string error; !WriteLocalList(text, error)) {
    // Kept for the next interval; the file on disk is the last complete one.
    Engine::Log::Error("[ab]cannot save the local list: " + error);
    // Moves the clock although nothing was saved, so a full disk leads to one attempt per interval
    // instead of one per frame.
    s.timeLastWriteLocal = Engine::Time::time();
    return;
  }
  // Text, table and flag change only after a successful write, so a failed save loses no entry.
  s.sBundleFileInfos = std::move(text);
  s.tDownLoadedUpdateInfo->Clear();
  s.shouldWriteLocal = false;
  s.timeLastWriteLocal = Engine::Time::time();
}

void CheckAutoSaveLocalABInfoFile() {
  State& s = S();
  // With the last write at 20 and an interval of 10, a pending save runs at the first pass after
  // 30.
  if (!s.shouldWriteLocal || Engine::Time::time() - s.timeLastWriteLocal <= s.timeWriteLocalInterval) return;
  SaveLocalABInfoFile();
}

void CheckAutoDownloadNeedUpdateBundle() {
  State& s = S();
  if (!s.beginBgDown || s.tNeedUpdateInfo->empty()) return;
  const int32_t inFlight = static_cast<int32_t>(s.bgdownloadingList.size());
  if (inFlight >= s.maxBGConcurrentDownload) return;
  for (const auto& [priority, list] : s.dictPrepareTask) {
    // A single open request, even one that waits for a slot, holds back new background fetches,
    // which leaves the transfers to the requests.
    if (!list.empty()) return;
  }
  // With a limit of 5 and 2 in flight, up to 3 are started in this pass.
  int32_t toStart = s.maxBGConcurrentDownload - inFlight;
  const double now = Engine::Time::time();
  std::vector<BundleFileInfo> picked;
  for (const BundleFileInfo& info : *s.tNeedUpdateInfo) {
    if (toStart <= 0) break;
    if (s.downloadingBundleList.count(info.fPath)) continue;
    // A path that failed at 100 is passed over until 110; it takes no slot, so entries behind it
    // get their turn.
    if (auto f = s.failedAt.find(info.fPath); f != s.failedAt.end() && now - f->second < BG_RETRY_DELAY) continue;
    picked.push_back(info);
    --toStart;
  }
  for (const auto& info : picked) AddToDownload(info, Download_Tppe::Background);
}

// Runs at the end of each frame, after the downloader's step (started before it), so a
// background slot a finished fetch freed is refilled in the same frame.
Engine::FrameTask UpdateLoop(uint64_t generation) {
  while (S().generation == generation) {
    CheckTask();
    // A callback in CheckTask may have called Release, which drops the tables the next two steps
    // dereference.
    if (S().generation != generation) break;
    CheckAutoSaveLocalABInfoFile();
    CheckAutoDownloadNeedUpdateBundle();
    co_yield Engine::WaitForEndOfFrame{};
  }
}

void EndInit(InitError error) {
  State& s = S();
  // Runs a copy, because the callback may call Start or Release, and both replace the stored one.
  // Callers set eState beforehand, so the callback sees the final state.
  auto cb = s.initCallback;
  if (cb) cb(error);
}

// Logs when the files still to fetch do not fit on the data folder's file system; each
// fetch checks its own file again before it starts.
void CheckFreeSpace() {
  State& s = S();
  uint64_t need = 0;
  // Entries without a positive size add nothing, so the sum is a lower bound.
  for (const auto& info : *s.tNeedUpdateInfo) need += info.size > 0 ? static_cast<uint64_t>(info.size) : 0;
  if (need == 0) return;
  const auto free = AssetBundleDownloader::FreeSpace(ResourceDefine::UPDATE_FOLDER);
  if (free && *free < need) {
    Engine::Log::Error("[ab]not enough free space for the content update: " + std::to_string(need) + " bytes needed, " +
                       std::to_string(*free) + " free");
  }
}

// Has one wait, for the remote list; what comes before and after it runs without a break. Each
// ending of a run that is still current goes through EndInit, so the caller hears the outcome
// once.
Engine::FrameTask InitTask(uint64_t generation) {
  State& s = S();
  const std::string localFile = AssetBundleUpdateMgr::LocalFile();
  if (Util::IOUtils::FileExists(localFile)) {
    if (auto text = Util::IOUtils::GetTextAsset(localFile)) {
      // Created only when the text could be read, so a missing and an unreadable file both end as
      // ErrorNotFoundLocalConfig.
      s.tLocalABInfo.emplace();
      s.tLocalABInfo->reserve(5120);
      AssetBundleUpdateMgr::LineInfo2Dict(text, *s.tLocalABInfo);
    }
  }
  if (!s.tLocalABInfo) {
    s.eState = P_State::InValid;
    EndInit(InitError::ErrorNotFoundLocalConfig);
    co_return;
  }
  auto request = Engine::WebRequest::Create(s.urlAllAssetBundleList);
  if (s.reqTimeOut > 0) request->set_timeout(s.reqTimeOut);
  request->set_stallSeconds(Assets::Source::Utility::HttpMgr::stallSeconds());
  co_yield std::static_pointer_cast<Engine::CustomYieldInstruction>(request->SendWebRequest());
  // Another Start or a Release may have come during the wait. The state then belongs to that run,
  // so neither it nor the callback is touched.
  if (S().generation != generation) co_return;
  if (request->error().empty()) {
    std::optional<std::string> body = request->text();
    // A client built with publisher keys uses no line of a list the publisher did not sign.
    if (const auto keys = PatchSignature::PublisherKeys(); !keys.empty()) {
      std::string why;
      const auto& raw = request->data();
      // The check is given the bytes as received, and what it returns replaces the body. A refusal
      // leaves the body empty of a value, so the list is not parsed and the run ends as
      // ErrorGetRemoteConfig.
      body = PatchSignature::VerifiedContentList(keys, std::string(raw.begin(), raw.end()), why);
      if (!body) Engine::Log::Error("[ab]the remote list " + s.urlAllAssetBundleList + " is refused: " + why);
    }
    if (body) {
      BundleFileTable listed, remote;
      listed.reserve(5120);
      remote.reserve(5120);
      AssetBundleUpdateMgr::LineInfo2Dict(body, listed);
      for (const BundleFileInfo& info : listed) {
        // Drops single lines, not the list: the remaining entries are still used.
        if (AssetBundleUpdateMgr::IsContentPath(info.fPath)) {
          remote.Set(info);
        } else {
          Engine::Log::Error("[ab]the remote list names " + info.fPath +
                             ", which is not a content file; nothing is fetched for it");
        }
      }
      // A body that holds no usable line is not a list; taking it for one would mean
      // that nothing is missing.
      if (!remote.empty() || body->empty())
        s.tAllABInfo = std::move(remote);
      else
        Engine::Log::Error("[ab]the remote list " + s.urlAllAssetBundleList + " holds no entry");
    }
  } else {
    Engine::Log::Error("[ab]cannot fetch the remote list " + s.urlAllAssetBundleList + ": " + request->error());
  }
  request->Dispose();
  // A failed fetch, a refused list and a list without usable entries meet here.
  if (!s.tAllABInfo) {
    s.eState = P_State::InValid;
    EndInit(InitError::ErrorGetRemoteConfig);
    co_return;
  }
  s.eState = P_State::Valid;
  s.tNeedUpdateInfo.emplace();
  s.tNeedUpdateInfo->reserve(2048);
  for (const BundleFileInfo& info : *s.tAllABInfo) {
    const BundleFileInfo* local = s.tLocalABInfo->Find(info.fPath);
    // An exact text comparison. With A:1 and B:2 listed remotely and A:1, B:9 and C:3 locally,
    // only B is needed; C is not looked at, since the walk follows the remote list.
    if (local && local->md5 == info.md5) continue;
    s.tNeedUpdateInfo->Set(info);
  }
  if (!s.tNeedUpdateInfo->empty()) {
    CheckFreeSpace();
    // Up to three attempts per file. With nothing missing the downloader is not started, which is
    // enough because AddToDownload is called just for paths in tNeedUpdateInfo.
    AssetBundleDownloader::Init(s.maxHttpConcurrent, &OnDownloadTaskFinished, 3);
  }
  // Started before the callback runs, so a Release made from the callback finds this task and
  // stops it.
  s.updateTask = CoroutineMgr::StartInternal(UpdateLoop(generation));
  EndInit(InitError::None);
}

// Hands the interface's calls to the static functions and has no state, so one instance can serve
// all users.
class Updater final : public IContentListUpdater {
 public:
  bool IsValid() override { return AssetBundleUpdateMgr::IsValid(); }
  bool IsAssetBundlePrepared(const std::string& bundleName) override {
    return AssetBundleUpdateMgr::IsAssetBundlePrepared(bundleName);
  }
  void PrepareAssetBundle(const std::string& bundleName, PrepareCallback callback, int32_t priority) override {
    AssetBundleUpdateMgr::PrepareAssetBundle(bundleName, std::move(callback), priority);
  }
};

}  // namespace

const char* InitErrorName(AssetBundleUpdateMgr::InitError error) {
  switch (error) {
    case InitError::None: return "None";
    case InitError::ErrorNotFoundLocalConfig: return "ErrorNotFoundLocalConfig";
    case InitError::ErrorGetRemoteConfig: return "ErrorGetRemoteConfig";
  }
  // Reached for a number outside the enumeration.
  return "Unknown";
}

void AssetBundleUpdateMgr::LineInfo2Dict(const std::optional<std::string>& text, BundleFileTable& table) {
  BundleFileTable::Parse(text, table);
}

std::string AssetBundleUpdateMgr::BundleFileInfosToString(const BundleFileTable* table) {
  return table ? BundleFileTable::ToString(*table) : std::string();
}

// Accepts the prefix followed by one plain file name. The path becomes part of the save path, so
// prefix plus "ui.ab" passes, while prefix plus "a/b", "../x" or ".x" does not.
bool AssetBundleUpdateMgr::IsContentPath(const std::string& path) {
  const std::string_view prefix = AB_PATH_PREFIX;
  if (!path.starts_with(prefix)) return false;
  const std::string_view name = std::string_view(path).substr(prefix.size());
  // The explicit length 3 keeps the zero character in the set; without it the literal would end
  // there.
  return !name.empty() && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string AssetBundleUpdateMgr::LocalFile() {
  return ResourceDefine::INFO_UPDATE_FOLDER + LOCAL_ASSETBUNDLE_INFO_FILE_NAME;
}

// Ignored while a check is running. In other states it drops the previous run's tables and
// requests and begins again; dropped requests get no callback.
void AssetBundleUpdateMgr::Start(const std::string& sUrlAllAssetBundleList, const std::string& sUrlResRoot,
                                 InitCallback initcb, float writeLocalFileInterval, int32_t reqTimeOut) {
  State& s = S();
  if (s.eState == P_State::Checking) return;
  if (s.initTask) CoroutineMgr::StopInternal(s.initTask);
  if (s.updateTask) CoroutineMgr::StopInternal(s.updateTask);
  ++s.generation;
  s.urlAllAssetBundleList = sUrlAllAssetBundleList;
  s.urlResRoot = sUrlResRoot;
  s.timeWriteLocalInterval = writeLocalFileInterval;
  s.reqTimeOut = reqTimeOut;
  s.initCallback = std::move(initcb);
  s.cachePrepareTask = std::make_unique<BlockQueue<PreparePtr>>(128);
  s.dictPrepareTask.clear();
  s.priorityList.clear();
  s.cacheDependency.clear();
  s.cacheDependency.reserve(1024);
  s.downloadingBundleList.clear();
  s.bgdownloadingList.clear();
  s.failedAt.clear();
  // Kept from an earlier run when present: its unsaved entries are part of the next save.
  if (!s.tDownLoadedUpdateInfo) s.tDownLoadedUpdateInfo.emplace();
  s.tLocalABInfo.reset();
  s.tAllABInfo.reset();
  s.tNeedUpdateInfo.reset();
  s.sBundleFileInfos.reset();
  s.shouldWriteLocal = false;
  s.iCurrentCnt = 0;
  // Set before the task starts, so it cannot overwrite a state that InitTask sets.
  s.eState = P_State::Checking;
  s.initTask = CoroutineMgr::StartInternal(InitTask(s.generation));
}

bool AssetBundleUpdateMgr::IsValid() { return S().eState == P_State::Valid; }

bool AssetBundleUpdateMgr::IsAssetBundlePrepared(const std::string& assetbundleName) {
  State& s = S();
  if (!UsesBundles()) return true;
  // Until the check has succeeded the answer is no, even for files that are on disk.
  if (s.eState != P_State::Valid) return false;
  if (!s.tNeedUpdateInfo || s.tNeedUpdateInfo->empty()) return true;
  for (const auto& path : GetDependencyBundleList(assetbundleName)) {
    if (s.tNeedUpdateInfo->Contains(path)) return false;
  }
  return true;
}

// Queues a request that CheckTask answers in a later pass, also when the files are already there.
void AssetBundleUpdateMgr::PrepareAssetBundle(const std::string& assetbundleName, PrepareCallback prepareCB,
                                              int32_t priority) {
  State& s = S();
  if (!UsesBundles()) {
    // Deferred by a frame, so here too the callback does not run inside the caller's own call.
    CoroutineMgr::CallNextFrame([assetbundleName, prepareCB] {
      if (prepareCB) prepareCB(assetbundleName, true);
    });
    return;
  }
  // The request is dropped and its callback is not called, so callers need to ask IsValid first.
  if (s.eState != P_State::Valid) return;
  if (s.isDebug) Engine::Log::Warning("[ab]PrepareAssetBundle:" + assetbundleName + "," + GameTime());
  // Keeps the list sorted and unique: 3 goes into {1, 5} as {1, 3, 5}, while 5 changes nothing.
  auto at = std::lower_bound(s.priorityList.begin(), s.priorityList.end(), priority);
  if (at == s.priorityList.end() || *at != priority) s.priorityList.insert(at, priority);
  auto& list = s.dictPrepareTask[priority];
  for (const auto& task : list) {
    // A finished record is answering now (this request comes from one of its
    // callbacks): its callback list was taken already, so it gets a record of its own.
    if (task->state == TASK_STATE::Success || task->state == TASK_STATE::Faild) continue;
    if (task->bundleName == assetbundleName) {
      // Joins the waiting request. The same bundle at another priority gets a separate record, but
      // its files are still fetched once.
      if (prepareCB) task->cbList.push_back(std::move(prepareCB));
      return;
    }
  }
  PreparePtr task;
  if (!s.cachePrepareTask->Dequeue(task)) task = std::make_shared<PrepareTaskInfo>();
  task->bundleName = assetbundleName;
  task->state = TASK_STATE::None;
  if (prepareCB) task->cbList.push_back(std::move(prepareCB));
  list.push_back(std::move(task));
}

// Removes the request at each priority without calling its callbacks. Fetches it started run on,
// and their files are recorded as usual.
void AssetBundleUpdateMgr::CancelPrepareAssetBundle(const std::string& assetbundleName) {
  State& s = S();
  for (auto& [priority, list] : s.dictPrepareTask) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const PreparePtr& t) { return t->bundleName == assetbundleName; });
    if (it == list.end()) continue;
    // Only Progressing holds a slot; a finished record being cancelled from its own callback gave
    // it back already.
    if ((*it)->state == TASK_STATE::Progressing) --s.iCurrentCnt;
    // The copy keeps the record alive once the list entry is erased.
    const PreparePtr task = *it;
    list.erase(it);
    Recycle(task);
  }
}

// Computed once per bundle and run. The reference survives later insertions, as an unordered_map
// does not move its elements, but ends when Start or Release clears the cache.
const std::vector<std::string>& AssetBundleUpdateMgr::GetDependencyBundleList(const std::string& assetbundleName) {
  State& s = S();
  if (auto it = s.cacheDependency.find(assetbundleName); it != s.cacheDependency.end()) return it->second;
  std::vector<std::string> names;
  AssetBundleMgr::GetDependencies(assetbundleName, &names);
  std::vector<std::string> paths;
  paths.reserve(names.size() + 1);
  for (const auto& n : names) paths.push_back(AB_PATH_PREFIX + n);
  paths.push_back(AB_PATH_PREFIX + assetbundleName);
  return s.cacheDependency.emplace(assetbundleName, std::move(paths)).first->second;
}

// Changes the file on disk and not the loaded tables, so it has to run before Start to count.
// Local A:1, B:2 with a patch of B:3, C:4 gives A:1, B:3, C:4.
void AssetBundleUpdateMgr::UpdateLocalABListFromPatch(const std::string& patchDiff) {
  const std::string localFile = LocalFile();
  if (!Util::IOUtils::FileExists(patchDiff) || !Util::IOUtils::FileExists(localFile)) return;
  BundleFileTable local, diff;
  local.reserve(5120);
  diff.reserve(20);
  LineInfo2Dict(Util::IOUtils::GetTextAsset(localFile), local);
  LineInfo2Dict(Util::IOUtils::GetTextAsset(patchDiff), diff);
  for (const auto& info : diff) local.Set(info);
  if (std::string error; !WriteLocalList(BundleFileInfosToString(&local), error)) {
    Engine::Log::Error("[ab]cannot merge the patch's list into the local list: " + error);
  }
}

void AssetBundleUpdateMgr::SetMaxConcurrent(int32_t cntActive, int32_t cntBG, int32_t cnthttp) {
  State& s = S();
  // The limits are read when something new is to start; lowering one does not end what is running.
  s.maxConcurrentTask = cntActive;
  s.maxBGConcurrentDownload = cntBG;
  s.maxHttpConcurrent = cnthttp;
  // Scripts run after the launch started the update: the running downloader takes the
  // new transfer limit too, or raising the background slots past it would change nothing.
  AssetBundleDownloader::SetMaxConcurrrent(cnthttp);
}

void AssetBundleUpdateMgr::BeginIdleDownload() { S().beginBgDown = true; }
// Stops new background fetches; those in flight finish and are recorded.
void AssetBundleUpdateMgr::PauseIdleDownload() { S().beginBgDown = false; }

// Counts files, not bytes: 200 listed and 50 still needed give 0.75. The result is also 1 when no
// tables exist, so it does not prove that a check took place.
float AssetBundleUpdateMgr::GetDownLoadProgress() {
  const State& s = S();
  if ((s.eState == P_State::Checking || s.eState == P_State::Valid) && s.tNeedUpdateInfo && s.tAllABInfo &&
      !s.tNeedUpdateInfo->empty() && !s.tAllABInfo->empty()) {
    return 1.0f - static_cast<float>(s.tNeedUpdateInfo->size()) / static_cast<float>(s.tAllABInfo->size());
  }
  return 1.0f;
}

// The pending save comes first because it needs the tables that are dropped below. Limits and the
// debug flag outlive the call.
void AssetBundleUpdateMgr::Release() {
  State& s = S();
  // Files fetched within the last save interval are not fetched again next launch.
  if (s.shouldWriteLocal && s.tLocalABInfo && s.tDownLoadedUpdateInfo) SaveLocalABInfoFile();
  // Start does not switch this on again; after a Release, background fetching waits for
  // BeginIdleDownload.
  s.beginBgDown = false;
  // Ends the loop even when Release is called from a callback that the loop itself is running.
  ++s.generation;
  if (s.initTask) CoroutineMgr::StopInternal(s.initTask);
  if (s.updateTask) CoroutineMgr::StopInternal(s.updateTask);
  s.initTask = {};
  s.updateTask = {};
  s.cachePrepareTask.reset();
  s.dictPrepareTask.clear();
  s.priorityList.clear();
  s.cacheDependency.clear();
  s.downloadingBundleList.clear();
  s.bgdownloadingList.clear();
  s.failedAt.clear();
  s.tLocalABInfo.reset();
  s.tAllABInfo.reset();
  s.tNeedUpdateInfo.reset();
  s.tDownLoadedUpdateInfo.reset();
  s.sBundleFileInfos.reset();
  s.shouldWriteLocal = false;
  s.timeLastWriteLocal = 0;
  s.iCurrentCnt = 0;
  s.initCallback = nullptr;
  s.eState = P_State::None;
  // Forgets its tasks without reporting them, so no finish from this run reaches the emptied
  // state.
  AssetBundleDownloader::Release();
}

AssetBundleUpdateMgr::P_State AssetBundleUpdateMgr::eState() { return S().eState; }
bool AssetBundleUpdateMgr::isDebug() { return S().isDebug; }
void AssetBundleUpdateMgr::set_isDebug(bool value) { S().isDebug = value; }
int32_t AssetBundleUpdateMgr::iCurrentCnt() { return S().iCurrentCnt; }
size_t AssetBundleUpdateMgr::NeedUpdateCount() { return S().tNeedUpdateInfo ? S().tNeedUpdateInfo->size() : 0; }

std::shared_ptr<IContentListUpdater> AssetBundleUpdateMgr::ContentListUpdater() {
  static const std::shared_ptr<IContentListUpdater> updater = std::make_shared<Updater>();
  return updater;
}

}  // namespace QuonCore::Resource
