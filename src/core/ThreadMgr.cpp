#include "ThreadMgr.h"

#include <algorithm>

#include "engine/core/LocalWork.h"
#include "engine/core/Time.h"
#include "engine/core/WorkerPool.h"

namespace QuonCore::Util::Thread {
namespace {
std::vector<std::shared_ptr<IThreadTask>>& Tasks() {
  static std::vector<std::shared_ptr<IThreadTask>> s_Tasks = [] {
    std::vector<std::shared_ptr<IThreadTask>> v;
    v.reserve(32);
    return v;
  }();
  return s_Tasks;
}
}  // namespace

void ThreadMgr::Run(std::shared_ptr<IThreadTask> task) {
  if (!task) return;
  auto& tasks = Tasks();
  if (std::find(tasks.begin(), tasks.end(), task) != tasks.end()) return;
  tasks.push_back(task);
  // The work item keeps the task alive even if Release forgets it meanwhile.
  Engine::WorkerPool::Shared().Post([task] { task->Work(nullptr); });
}

void ThreadMgr::Update() {
  auto& tasks = Tasks();
  // A fixed-step run delivers exactly the tasks started before this point: they are let
  // finish first, and the ones their results start wait for the next frame.
  const bool fixedStep = Engine::Time::fixedStep();
  if (fixedStep) Engine::LocalWork::WaitIdle();
  size_t startedBefore = tasks.size();
  for (size_t i = 0; i < (fixedStep ? startedBefore : tasks.size());) {
    if (!tasks[i]->IsDone()) {
      ++i;
      continue;
    }
    // Out of the list before its callback runs: the callback may start the same object
    // again (a pooled task handed out anew), which must then run, not be taken for the
    // one already listed.
    auto task = std::move(tasks[i]);
    tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < startedBefore) --startedBefore;
    task->Finish();
  }
}

void ThreadMgr::Release() {
  auto& tasks = Tasks();
  for (auto& task : tasks) {
    if (!task->IsDone()) task->Cancel();
  }
  tasks.clear();
}

size_t ThreadMgr::TaskCount() { return Tasks().size(); }

}  // namespace QuonCore::Util::Thread
