#pragma once
#include <atomic>
#include <functional>
#include <memory>

#include "engine/core/FrameTask.h"

namespace QuonCore {

// A wait value: runs `task` on a new dedicated thread; a frame task that yields it
// resumes once the thread has finished. Create it with std::make_shared.
class WaitForThreadTask : public Engine::CustomYieldInstruction {
 public:
  explicit WaitForThreadTask(std::function<void()> task);
  bool keepWaiting() override { return isRunning(); }
  bool isRunning() const { return running_->load(std::memory_order_acquire); }

 private:
  // Shared with the thread, which may outlive this object.
  std::shared_ptr<std::atomic<bool>> running_;
};

}  // namespace QuonCore
