#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace Engine {

// Wait values a frame task may yield. The scheduler alone interprets them.
struct NextFrame {};
struct WaitForSeconds {
  float seconds;  // game time (scaled)
};
struct WaitForSecondsRealtime {
  float seconds;  // unscaled wall time
};
struct WaitForEndOfFrame {};
struct WaitUntil {
  std::function<bool()> condition;  // resumes once it returns true
};
struct WaitWhile {
  std::function<bool()> condition;  // resumes once it returns false
};

// A wait the scheduler polls once per frame; resumes when keepWaiting() is false.
class CustomYieldInstruction {
 public:
  virtual ~CustomYieldInstruction() = default;
  virtual bool keepWaiting() = 0;
};

struct CoroutineState;

// Handle of a running frame task; empty means none. Yielding it waits until that
// task has ended.
class Coroutine {
 public:
  Coroutine() = default;
  explicit Coroutine(std::shared_ptr<CoroutineState> state) : state_(std::move(state)) {}
  explicit operator bool() const { return state_ != nullptr; }
  bool IsRunning() const;
  const std::shared_ptr<CoroutineState>& state() const { return state_; }
  friend bool operator==(const Coroutine& a, const Coroutine& b) { return a.state_ == b.state_; }

 private:
  std::shared_ptr<CoroutineState> state_;
};

class FrameTask;
using WaitValue = std::variant<NextFrame, WaitForSeconds, WaitForSecondsRealtime, WaitForEndOfFrame, WaitUntil,
                               WaitWhile, std::shared_ptr<CustomYieldInstruction>, FrameTask, Coroutine>;

// A resumable generator of wait values: a C++20 coroutine that `co_yield`s them.
// Copies share the same routine (the identity used by Stop(routine)). Yielding a
// FrameTask runs it nested, to its end, before the yielding task goes on.
// Parameters of a frame task are copied into its frame: pass values, not references
// to locals that die before the task ends.
class FrameTask {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  FrameTask() = default;

  // Runs the routine to its next yield. False when it has finished; a failure inside
  // the routine is rethrown here and the routine is finished.
  bool MoveNext();
  // The value yielded by the last MoveNext that returned true.
  WaitValue& Current();
  WaitValue TakeCurrent();

  bool IsValid() const { return frame_ != nullptr; }
  bool IsDone() const;
  const void* Id() const { return frame_.get(); }
  friend bool operator==(const FrameTask& a, const FrameTask& b) { return a.frame_ == b.frame_; }

 private:
  struct Frame {
    Handle handle;
    explicit Frame(Handle h) : handle(h) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() {
      if (handle) handle.destroy();
    }
  };
  explicit FrameTask(Handle h) : frame_(std::make_shared<Frame>(h)) {}
  std::shared_ptr<Frame> frame_;
};

struct FrameTask::promise_type {
  std::optional<WaitValue> current;
  std::exception_ptr error;

  FrameTask get_return_object() { return FrameTask(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  std::suspend_always yield_value(WaitValue value) {
    current.emplace(std::move(value));
    return {};
  }
  std::suspend_always yield_value(std::nullptr_t) {
    current.emplace(NextFrame{});
    return {};
  }
  template <typename T>
    requires std::is_base_of_v<CustomYieldInstruction, T>
  std::suspend_always yield_value(std::shared_ptr<T> value) {
    current.emplace(std::shared_ptr<CustomYieldInstruction>(std::move(value)));
    return {};
  }
  void return_void() {}
  void unhandled_exception() { error = std::current_exception(); }
};

}  // namespace Engine
