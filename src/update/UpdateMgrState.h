#pragma once
// State and helpers shared by the UpdateMgr*.cpp files; not part of the interface.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UpdateMgr.h"
#include "engine/core/FrameTask.h"

namespace UpdateMgrDetail {

using Json = nlohmann::ordered_json;

struct State {
  UpdateMgr::CompletedCallback onCompleted;
  bool bNeedReloadRes = false;
  UpdateJSON localConfig;
  UpdateJSON remoteConfig;
  int32_t downloadIndex = 0;
  Down_State down_State = Down_State::None;
  int32_t installPatchIndex = 0;
  std::vector<PatchPkg> patchPkgs;
  std::vector<int32_t> pkgSizes;
  int32_t totalDownLoadSize = 0;
  int32_t totalUnzipSize = 0;
  float progressCurValue = 0;
  float progressToValue = 0;
  float progresStopValue = 0;
  float progressSpeed = 0;
  bool isProgressOn = false;
  std::string progressTips;
  bool bDownLoadVideo = false;
  std::vector<std::pair<std::string, int32_t>> readyInstallList;

  bool started = false;
  bool localLoaded = false;
  bool finished = false;           // onCompleted has been called
  int32_t installStartedFor = -1;  // the package whose install task runs
  uint64_t generation = 1;         // advanced by Reset; late reports of an older one are dropped
  std::vector<Engine::Coroutine> tasks;
  UpdateMgr::InstallStepHook hook;
  UpdateMgr::FreeSpaceProbe freeSpace;
};

State& S();

// `f` wrapped so that it does nothing once Reset has run.
template <typename F>
auto Guard(F f) {
  return [f = std::move(f), generation = S().generation](auto&&... args) {
    if (S().generation != generation) return;
    f(std::forward<decltype(args)>(args)...);
  };
}

void StartTask(Engine::FrameTask task);
void RunNextFrame(std::function<void()> action);
void ShowDialog(const std::string& title, const std::string& msg, std::vector<std::string> btnNames,
                std::vector<std::function<void()>> callbacks);
// A one-button dialog whose button quits the application.
void ShowQuitDialog(const std::string& title, const std::string& msg, const std::string& button = "确定");
void QuitApplication();
void Hook(std::string_view step);

// The local file as a JSON object; none (logged) when it is missing or not an object.
std::optional<Json> ReadLocalDoc();
bool WriteLocalDoc(const Json& doc);
// Through a temporary file beside `path` and a rename.
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
std::string Format(const std::string& pattern, const std::vector<std::string>& args);
// The launch update's step 7 (content versions) and step 9 (content lists).
void CheckPkgUpdate();

}  // namespace UpdateMgrDetail
