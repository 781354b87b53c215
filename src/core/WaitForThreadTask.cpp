/*
 * Runs a callable on a detached thread and clears a shared flag at its end, which releases the
 * waiter.
 */
#include "WaitForThreadTask.h"

#include <exception>
#include <string>
#include <thread>

#include "engine/core/LocalWork.h"
#include "engine/core/Log.h"

namespace QuonCore {

WaitForThreadTask::WaitForThreadTask(std::function<void()> task) : running_(std::make_shared<std::atomic<bool>>(true)) {
  // Local work until the thread's callable (and the scope in it) is gone.
  std::thread([task = std::move(task), running = running_, local = Engine::LocalWork::Scope()]() mutable {
    // An exception leaving a thread would terminate the process; caught here, it still lets the
    // wait end.
    try {
      if (task) task();
    } catch (const std::exception& e) {
      Engine::Log::Write(Engine::LogType::Exception, std::string("WaitForThreadTask: ") + e.what());
    } catch (...) {
      Engine::Log::Write(Engine::LogType::Exception, "WaitForThreadTask: unknown exception");
    }
    // Destroys the callable's captures before the flag clears, so a resumed waiter finds them
    // released.
    task = nullptr;
    running->store(false, std::memory_order_release);
  }).detach();
}

}  // namespace QuonCore
