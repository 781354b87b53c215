#pragma once
#include <memory>
#include <vector>

#include "IThreadTask.h"

namespace QuonCore::Util::Thread {

// Hands tasks to the worker pool and delivers finished ones once per frame, in the
// order they were started. Main thread only.
class ThreadMgr {
 public:
  // Ignored for none or a task already running.
  static void Run(std::shared_ptr<IThreadTask> task);
  // Finishes the tasks that are done, in start order.
  static void Update();
  // Cancels the tasks not yet done and forgets all; their Finish is never called.
  static void Release();

  static size_t TaskCount();
};

}  // namespace QuonCore::Util::Thread
