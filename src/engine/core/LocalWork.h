#pragma once
#include <cstdint>

namespace Engine {

// Counts the local asynchronous work in flight: worker-pool items and threads that read
// files, open bundles, decode or encode. A fixed-step frame waits here for the work it
// started, so every result is taken over at the same frame whatever the machine's speed.
// Work that waits on another party (a connect, a server's answer) is not counted.
// Thread-safe.
class LocalWork {
 public:
  // One unit of work begins; End must follow once for each Begin.
  static void Begin();
  static void End();
  // Blocks until no unit is in flight, including units begun by the work waited for.
  static void WaitIdle();
  static int64_t pending();

  // Begin on construction, End on destruction (or on the move target's destruction).
  class Scope {
   public:
    Scope() { Begin(); }
    Scope(Scope&& other) noexcept : held_(other.held_) { other.held_ = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Scope& operator=(Scope&&) = delete;
    ~Scope() {
      if (held_) End();
    }

   private:
    bool held_ = true;
  };
};

}  // namespace Engine
