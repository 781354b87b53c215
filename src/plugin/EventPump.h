#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "CallbackTable.h"

namespace QuonPlugin {

using StringList = std::vector<std::optional<std::string>>;
struct NullObject {};
// What an Object parameter becomes at delivery: 0, a Java string or a string array.
using ObjectValue = std::variant<NullObject, std::string, StringList>;
// Bool parameters travel as int32_t; a null String parameter is passed as nullptr.
using ArgValue = std::variant<int32_t, float, double, std::optional<std::string>, ObjectValue>;

struct Invocation {
  int32_t id = 0;
  CallbackKind kind = CallbackKind::Void;
  std::vector<ArgValue> args;  // one per parameter of `kind`, already of the right type
};

// The library's own delivery thread. Invocations wait for their delay and for
// NotifyLibraryLoaded, are delivered one at a time in due order, and are dropped
// after Unload. Objects handed to a callback are made just before the call and
// released right after it. All members are thread-safe.
class EventPump {
 public:
  static EventPump& Instance();
  ~EventPump();

  void Load();
  void NotifyLoaded();
  void Unload();
  // Unload, then stop the thread.
  void Quit();

  // False when dropped (after Unload).
  bool Post(Invocation invocation, std::chrono::milliseconds delay);
  // The library's own reports: queued only when `id` is registered with `kind`
  // (args already of its parameter types). False when dropped.
  bool Raise(int32_t id, CallbackKind kind, std::vector<ArgValue> args,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  // Delivers on the calling thread (answers from threads of the library's services),
  // only while loaded and notified; false when dropped.
  bool DeliverHere(const Invocation& invocation);
  // Blocks until every invocation due by now has been delivered. False (without
  // waiting) on the delivery thread itself, where waiting could never end.
  bool Flush();
  // Drops queued invocations, waits for one in flight and returns to the state before
  // Load. False on the delivery thread.
  bool Reset();
  int64_t Pending() const;

 private:
  enum class State { Initial, Loaded, Ready, Unloaded };
  using Clock = std::chrono::steady_clock;
  using Key = std::pair<Clock::time_point, uint64_t>;

  void StartLocked();
  // Detaches or joins the thread; returns it when the caller must join it unlocked.
  std::thread StopLocked();
  void Loop(uint64_t generation);
  bool OnPumpThread() const;
  static void Deliver(const Invocation& invocation);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::map<Key, Invocation> queue_;
  std::thread thread_;
  // Compared rather than kept in a thread_local: dynamic TLS of a dlopen'ed library
  // trips leak checkers' thread scans.
  std::atomic<std::thread::id> pumpThread_{};
  // A thread runs only while its generation is current, so one told to stop from
  // inside a callback cannot keep going beside its successor.
  uint64_t generation_ = 0;
  bool threadActive_ = false;
  State state_ = State::Initial;
  uint64_t nextSeq_ = 0;
  bool inFlight_ = false;
};

}  // namespace QuonPlugin
