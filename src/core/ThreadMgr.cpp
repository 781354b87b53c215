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
std::vector<size_t> s_DeleteList;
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
  s_DeleteList.clear();
  // A fixed-step run delivers exactly the tasks started before this point: they are let
  // finish first, and the ones their results start wait for the next frame.
  const bool fixedStep = Engine::Time::fixedStep();
  if (fixedStep) Engine::LocalWork::WaitIdle();
  const size_t count = tasks.size();
  for (size_t i = 0; i < (fixedStep ? count : tasks.size()); ++i) {
    auto task = tasks[i];
    if (task->IsDone()) {
      task->Finish();
      s_DeleteList.push_back(i);
    }
  }
  for (size_t k = s_DeleteList.size(); k-- > 0;)
    tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(s_DeleteList[k]));
}

void ThreadMgr::Release() {
  auto& tasks = Tasks();
  for (auto& task : tasks) {
    if (!task->IsDone()) task->Cancel();
  }
  tasks.clear();
  s_DeleteList.clear();
}

size_t ThreadMgr::TaskCount() { return Tasks().size(); }

}  // namespace QuonCore::Util::Thread
