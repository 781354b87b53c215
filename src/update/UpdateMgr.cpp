#include "UpdateMgr.h"

namespace {
bool s_Started = false;
UpdateMgr::CompletedCallback s_OnCompleted;
}  // namespace

// The configuration fetch and patch flow are not built yet; the launch stays on the
// loading screen once it gets here.
void UpdateMgr::StartProcess(CompletedCallback completedCallback) {
  s_OnCompleted = std::move(completedCallback);
  s_Started = true;
}

void UpdateMgr::Update() {}
bool UpdateMgr::isStarted() { return s_Started; }
void UpdateMgr::Reset() {
  s_Started = false;
  s_OnCompleted = nullptr;
}
