/*
 * Keeps one process-wide count under a mutex; the end that brings it to zero wakes every waiting
 * thread.
 */
#include "LocalWork.h"

#include <condition_variable>
#include <mutex>

namespace Engine {
namespace {
struct Counter {
  std::mutex mutex;
  std::condition_variable idle;
  int64_t pending = 0;
};
Counter& C() {
  static Counter* c = new Counter;  // outlives the worker threads that end their units at exit
  return *c;
}
}  // namespace

void LocalWork::Begin() {
  std::lock_guard lock(C().mutex);
  ++C().pending;
}

void LocalWork::End() {
  Counter& c = C();
  std::lock_guard lock(c.mutex);
  if (--c.pending <= 0) {
    c.pending = 0;
    c.idle.notify_all();
  }
}

void LocalWork::WaitIdle() {
  Counter& c = C();
  std::unique_lock lock(c.mutex);
  // The predicate is tested under the lock, so an idle count returns at once and a spurious
  // wake-up goes back to waiting.
  c.idle.wait(lock, [&c] { return c.pending == 0; });
}

int64_t LocalWork::pending() {
  std::lock_guard lock(C().mutex);
  return C().pending;
}

}  // namespace Engine
