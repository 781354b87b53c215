/*
 * Reads time in 100 ns ticks from an installed backend or the system's clocks, and builds the
 * stopwatch on top of it.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>

namespace Engine {
namespace {
std::atomic<IClock*> g_backend{nullptr};
}

int64_t Clock::NowTicks() {
  if (IClock* backend = g_backend.load(std::memory_order_acquire)) return backend->NowTicks();
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Integer division drops the remainder: 1,250 ns become 12 ticks.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

// The release store pairs with the acquire load in NowTicks: a thread that sees the new backend
// also sees it fully set up.
void Clock::SetBackend(IClock* clock) { g_backend.store(clock, std::memory_order_release); }

int64_t Clock::UtcTicks() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

int64_t ManualClock::NowTicks() { return std::atomic_ref<int64_t>(ticks_).load(); }
void ManualClock::Advance(int64_t ticks) { std::atomic_ref<int64_t>(ticks_).fetch_add(ticks); }

void Stopwatch::Start() {
  if (running_) return;
  running_ = true;
  startTicks_ = Clock::NowTicks();
}

void Stopwatch::Stop() {
  if (!running_) return;
  // Adds to earlier runs, so stretches of 30 and 20 ticks without a Reset between them give 50.
  accumulated_ += Clock::NowTicks() - startTicks_;
  running_ = false;
}

void Stopwatch::Reset() {
  running_ = false;
  accumulated_ = 0;
}

int64_t Stopwatch::ElapsedTicks() const {
  return running_ ? accumulated_ + (Clock::NowTicks() - startTicks_) : accumulated_;
}

}  // namespace Engine
