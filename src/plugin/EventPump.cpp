/*
 * Queues callback invocations and delivers them on a dedicated thread, ordered by due time and
 * then by posting. Raise checks the callback table and hands over to Post, which fills the queue
 * and starts the thread if needed; Loop takes out what is due and Deliver converts the arguments
 * and makes the call. mutex_ guards the queue and state but is released during a callback, so
 * callbacks may post or quit. wake_ rouses the thread, and idle_ rouses callers waiting in Flush
 * or Reset. DeliverHere bypasses the queue and runs on its caller's thread.
 */
#include "EventPump.h"

#include <cstdio>
#include <exception>

#include "ObjectTable.h"
#include "PluginExports.h"

namespace QuonPlugin {
namespace {

// One argument as the callback receives it. Pointers stay valid until the
// Invocation and the created objects are released, after the call.
struct Native {
  // Deliver fills the member matching the argument's type and Call reads the one the kind expects;
  // a mismatch would read a zero or null.
  int32_t i = 0;
  float f = 0;
  double d = 0;
  const char* s = nullptr;
  intptr_t h = 0;
};

template <typename T>
T As(AnyCallback function) {
  return reinterpret_cast<T>(function);
}

// The indexes are unchecked, so the vector must hold one entry per parameter of the kind.
void Call(const Registration& r, const std::vector<Native>& a) {
  switch (r.kind) {
    case CallbackKind::Void: As<NativeVoidCallback>(r.function)(); break;
    case CallbackKind::Bool: As<NativeBoolCallback>(r.function)(a[0].i); break;
    case CallbackKind::Int: As<NativeIntCallback>(r.function)(a[0].i); break;
    case CallbackKind::Int2: As<NativeInt2Callback>(r.function)(a[0].i, a[1].i); break;
    case CallbackKind::Float: As<NativeFloatCallback>(r.function)(a[0].f); break;
    case CallbackKind::Float2: As<NativeFloat2Callback>(r.function)(a[0].f, a[1].f); break;
    case CallbackKind::Double: As<NativeDoubleCallback>(r.function)(a[0].d); break;
    case CallbackKind::String: As<NativeStringCallback>(r.function)(a[0].s); break;
    case CallbackKind::Object: As<NativeObjectCallback>(r.function)(a[0].h); break;
    case CallbackKind::Object2String:
      As<NativeObject2StringCallback>(r.function)(a[0].h, a[1].h, a[2].s);
      break;
    case CallbackKind::IntString: As<NativeIntStringCallback>(r.function)(a[0].i, a[1].s); break;
    case CallbackKind::String2: As<NativeString2Callback>(r.function)(a[0].s, a[1].s); break;
    case CallbackKind::String2Bool: As<NativeString2BoolCallback>(r.function)(a[0].s, a[1].s, a[2].i); break;
    case CallbackKind::String3: As<NativeString3Callback>(r.function)(a[0].s, a[1].s, a[2].s); break;
  }
}

// Returns a new local reference that Deliver must release, or 0 for a NullObject.
intptr_t MakeObject(const ObjectValue& value) {
  auto& table = ObjectTable::Instance();
  if (const auto* text = std::get_if<std::string>(&value)) return table.NewString(*text, RefType::Local);
  if (const auto* list = std::get_if<StringList>(&value)) return table.NewStringArray(*list, RefType::Local);
  return 0;
}

}  // namespace

EventPump& EventPump::Instance() {
  static EventPump pump;
  return pump;
}

// Destroying a joinable std::thread terminates the program, so the thread is stopped here. The
// join happens unlocked because Loop needs mutex_ to notice the new generation.
EventPump::~EventPump() {
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    finished = StopLocked();
  }
  wake_.notify_all();
  if (finished.joinable()) finished.join();
}

bool EventPump::OnPumpThread() const { return pumpThread_.load() == std::this_thread::get_id(); }

void EventPump::StartLocked() {
  if (threadActive_) return;
  // The caller holds mutex_, so the new thread blocks at the top of Loop until pumpThread_ is set
  // below. The generation is copied now, not read when the thread first runs.
  thread_ = std::thread([this, generation = generation_] { Loop(generation); });
  pumpThread_.store(thread_.get_id());
  threadActive_ = true;
}

std::thread EventPump::StopLocked() {
  // A thread started with generation 0 leaves its loop once this makes the value 1.
  ++generation_;
  threadActive_ = false;
  if (!thread_.joinable()) return {};
  // A thread cannot join itself, which is what a Quit from inside a callback would otherwise
  // attempt.
  if (OnPumpThread()) {
    thread_.detach();  // it ends once the callback it is running returns
    return {};
  }
  return std::move(thread_);
}

void EventPump::Load() {
  std::lock_guard lock(mutex_);
  // This also reopens the pump after Unload, since Post refuses only in the Unloaded state.
  state_ = State::Loaded;
}

void EventPump::NotifyLoaded() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Unloaded) return;
    state_ = State::Ready;
    if (!queue_.empty()) StartLocked();
  }
  wake_.notify_all();
}

void EventPump::Unload() {
  {
    std::lock_guard lock(mutex_);
    state_ = State::Unloaded;
    queue_.clear();
  }
  wake_.notify_all();
  // Flush stops waiting once the state is no longer Ready. The delivery thread itself stays alive,
  // and a callback in flight is not waited for.
  idle_.notify_all();
}

void EventPump::Quit() {
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    state_ = State::Unloaded;
    queue_.clear();
    finished = StopLocked();
  }
  wake_.notify_all();
  idle_.notify_all();
  if (finished.joinable()) finished.join();
}

bool EventPump::Post(Invocation invocation, std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Unloaded) return false;
    // The sequence number keeps posts with equal due times in order; without it the map would
    // discard the second. With delays of 50 ms and 0 posted together, the second is delivered
    // first.
    queue_.emplace(Key{Clock::now() + delay, nextSeq_++}, std::move(invocation));
    StartLocked();
  }
  // The thread may be sleeping towards a later due time, so it must look at the front of the queue
  // again.
  wake_.notify_all();
  return true;
}

bool EventPump::Raise(int32_t id, CallbackKind kind, std::vector<ArgValue> args, std::chrono::milliseconds delay) {
  const auto registration = CallbackTable::Instance().Find(id);
  if (!registration || registration->kind != kind) return false;
  return Post(Invocation{id, kind, std::move(args)}, delay);
}

bool EventPump::DeliverHere(const Invocation& invocation) {
  {
    std::lock_guard lock(mutex_);
    // Unlike Post, this does not hold early invocations back: before NotifyLoaded they are
    // dropped.
    if (state_ != State::Ready) return false;
  }
  // Runs unlocked and does not set inFlight_, so Flush and Reset do not wait for it.
  Deliver(invocation);
  return true;
}

bool EventPump::Flush() {
  if (OnPumpThread()) return false;
  std::unique_lock lock(mutex_);
  // Fixed before waiting, so an invocation due in 500 ms does not hold Flush up.
  const auto now = Clock::now();
  idle_.wait(lock, [&] {
    if (state_ != State::Ready || !threadActive_) return true;
    return !inFlight_ && (queue_.empty() || queue_.begin()->first.first > now);
  });
  return true;
}

bool EventPump::Reset() {
  if (OnPumpThread()) return false;
  std::unique_lock lock(mutex_);
  // Queue and state change before the wait, so the loop finds nothing of the old queue when its
  // current callback returns.
  queue_.clear();
  state_ = State::Initial;
  idle_.wait(lock, [&] { return !inFlight_; });
  return true;
}

int64_t EventPump::Pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(queue_.size());
}

void EventPump::Loop(uint64_t generation) {
  std::unique_lock lock(mutex_);
  while (generation == generation_) {
    if (state_ != State::Ready || queue_.empty()) {
      // No predicate is needed: after any wakeup, spurious ones included, the loop checks
      // generation, state and queue afresh.
      wake_.wait(lock);
      continue;
    }
    auto next = queue_.begin();
    // A copy: the node may be erased (Unload, Reset) while this waits.
    const Clock::time_point due = next->first.first;
    if (due > Clock::now()) {
      wake_.wait_until(lock, due);
      continue;
    }
    // Moved out and erased before unlocking, because another thread may clear the queue during the
    // callback.
    Invocation invocation = std::move(next->second);
    queue_.erase(next);
    inFlight_ = true;
    lock.unlock();
    Deliver(invocation);
    lock.lock();
    inFlight_ = false;
    idle_.notify_all();
  }
}

void EventPump::Deliver(const Invocation& invocation) {
  // The id may have been removed or re-registered with another shape since the raise.
  const auto registration = CallbackTable::Instance().Find(invocation.id);
  if (!registration || registration->kind != invocation.kind) return;

  std::vector<Native> args(invocation.args.size());
  std::vector<intptr_t> created;
  for (size_t i = 0; i < invocation.args.size(); ++i) {
    const ArgValue& value = invocation.args[i];
    Native& out = args[i];
    if (const auto* n = std::get_if<int32_t>(&value)) out.i = *n;
    if (const auto* f = std::get_if<float>(&value)) out.f = *f;
    if (const auto* d = std::get_if<double>(&value)) out.d = *d;
    // The pointer refers to the invocation's own string, so the invocation must outlive the call.
    if (const auto* s = std::get_if<std::optional<std::string>>(&value)) out.s = *s ? (*s)->c_str() : nullptr;
    if (const auto* o = std::get_if<ObjectValue>(&value)) {
      out.h = MakeObject(*o);
      if (out.h != 0) created.push_back(out.h);
    }
  }
  // An exception leaving the thread function would terminate the process, and one leaving here
  // would skip the release below.
  try {
    Call(*registration, args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "androidplugin: callback %d threw: %s\n", invocation.id, e.what());
  } catch (...) {
    std::fprintf(stderr, "androidplugin: callback %d threw\n", invocation.id);
  }
  // A callback that keeps an object must take a global reference before it returns.
  for (intptr_t handle : created) ObjectTable::Instance().DeleteRef(handle, RefType::Local);
}

}  // namespace QuonPlugin
