#pragma once
#include <cstdint>

namespace Engine {

// Source of wall-clock time in 100-nanosecond ticks. The default backend reads the
// system's steady clock; tests install a ManualClock to make budgets deterministic.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual int64_t NowTicks() = 0;
};

class Clock {
 public:
  static constexpr int64_t kTicksPerMillisecond = 10000;
  static constexpr int64_t kTicksPerSecond = 10000000;

  static int64_t NowTicks();
  // Installs a backend (not owned); nullptr restores the system clock.
  static void SetBackend(IClock* clock);
  // Wall-clock time since the epoch in 100 ns ticks (always the system's).
  static int64_t UtcTicks();
};

// Advances only when told to. Thread-safe.
class ManualClock : public IClock {
 public:
  int64_t NowTicks() override;
  void Advance(int64_t ticks);
  void AdvanceMilliseconds(double ms) { Advance(static_cast<int64_t>(ms * Clock::kTicksPerMillisecond)); }

 private:
  int64_t ticks_ = 0;
};

// High-resolution stopwatch over Clock.
class Stopwatch {
 public:
  void Start();
  void Stop();
  void Reset();
  void Restart() { Reset(); Start(); }
  bool IsRunning() const { return running_; }
  int64_t ElapsedTicks() const;
  double ElapsedMilliseconds() const { return static_cast<double>(ElapsedTicks()) / Clock::kTicksPerMillisecond; }

 private:
  bool running_ = false;
  int64_t startTicks_ = 0;
  int64_t accumulated_ = 0;
};

}  // namespace Engine
