/*
 * Filters messages by a process-wide level and passes those that qualify to the engine log, either
 * at once or, for the main-thread variants, through a callback queued for the next frame.
 * Exceptions are first turned into text with a readable type name. Time records pair a begin and
 * an end call through a mutex-guarded map keyed by tag. Their output and the stack dumps skip the
 * level test.
 */
#include "Debuger.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "StackFrames.h"
#include "core/CoroutineMgr.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/core/Transform.h"

namespace QuonCore::Util {
namespace {

// Relaxed access is enough, as the level stands alone and publishes no other data.
std::atomic<int32_t> s_Level{0};
std::mutex s_RecordsMutex;
// Tag -> start time in 100 ns ticks.
std::unordered_map<std::string, int64_t> s_Records;

// At level 2, errors (2) and exceptions (3) pass while logs (0) and warnings (1) are dropped;
// level 4 silences all four.
bool Enabled(int32_t messageLevel) { return s_Level.load(std::memory_order_relaxed) <= messageLevel; }

// typeid on a reference yields the dynamic type, so a std::runtime_error is named as such and not
// as std::exception.
std::string TypeName(const std::exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence free as the deleter; when it fails, the raw
  // name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(raw);
}

}  // namespace

int32_t Debuger::level() { return s_Level.load(std::memory_order_relaxed); }
void Debuger::set_level(int32_t value) { s_Level.store(value, std::memory_order_relaxed); }

void Debuger::Log(std::string_view msg, const Engine::Object* context) {
  if (Enabled(LEVEL_LOG)) Engine::Log::WriteLinked(Engine::LogType::Log, msg, context);
}

void Debuger::LogWarning(std::string_view msg, const Engine::Object* context) {
  if (Enabled(LEVEL_WARNING)) Engine::Log::WriteLinked(Engine::LogType::Warning, msg, context);
}

void Debuger::LogError(std::string_view msg, const Engine::Object* context) {
  if (Enabled(LEVEL_ERROR)) Engine::Log::WriteLinked(Engine::LogType::Error, msg, context);
}

void Debuger::LogWarning(std::string_view msg, std::string stack, const Engine::Object* context) {
  if (Enabled(LEVEL_WARNING))
    Engine::Log::Write(Engine::LogMessage{Engine::LogType::Warning, std::string(msg), std::move(stack),
                                          Engine::Log::ContextPath(context)});
}

void Debuger::LogError(std::string_view msg, std::string stack, const Engine::Object* context) {
  if (Enabled(LEVEL_ERROR))
    Engine::Log::Write(Engine::LogMessage{Engine::LogType::Error, std::string(msg), std::move(stack),
                                          Engine::Log::ContextPath(context)});
}

void Debuger::LogException(const std::exception& exception, const Engine::Object* context) {
  if (Enabled(LEVEL_EXCEPTION))
    Engine::Log::WriteLinked(Engine::LogType::Exception, TypeName(exception) + ": " + exception.what(), context);
}

void Debuger::LogException(std::exception_ptr exception, const Engine::Object* context) {
  // std::rethrow_exception must not be given a null pointer, so that case ends here.
  if (!exception || !Enabled(LEVEL_EXCEPTION)) return;
  try {
    // Rethrowing gives typed access to the stored exception, so both overloads share one format
    // for standard ones.
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    LogException(e, context);
  } catch (...) {
    Engine::Log::WriteLinked(Engine::LogType::Exception, "unknown exception", context);
  }
}

namespace {

// The object may be gone by the next frame; a message then arrives without its link.
std::weak_ptr<const Engine::Object> WeakContext(const Engine::Object* context) {
  // For an object no shared_ptr owns, weak_from_this gives an empty pointer, where
  // shared_from_this would throw.
  return context ? context->weak_from_this() : std::weak_ptr<const Engine::Object>();
}

}  // namespace

void Debuger::LogInMainThread(std::string msg, const Engine::Object* context) {
  if (!Enabled(LEVEL_LOG)) return;
  CoroutineMgr::CallNextFrame([msg = std::move(msg), weak = WeakContext(context)] {
    // Holding the locked pointer keeps the object alive until the write returns.
    const auto object = weak.lock();
    Engine::Log::WriteLinked(Engine::LogType::Log, msg, object.get());
  });
}

void Debuger::LogErrorInMainThread(std::string msg, const Engine::Object* context) {
  if (!Enabled(LEVEL_ERROR)) return;
  // The main thread's stack at delivery would only show the frame loop.
  std::string stack = Engine::Log::CaptureStack(2);
  // The callback moves its stored text out, so it is good for one run only.
  CoroutineMgr::CallNextFrame([msg = std::move(msg), stack = std::move(stack), weak = WeakContext(context)]() mutable {
    const auto object = weak.lock();
    Engine::Log::Write(Engine::LogMessage{Engine::LogType::Error, std::move(msg), std::move(stack),
                                          Engine::Log::ContextPath(object.get())});
  });
}

void Debuger::BeginTimeRecord(const std::string& tag) {
  if (tag.empty()) return;
  const int64_t now = Engine::Clock::NowTicks();
  std::lock_guard<std::mutex> lock(s_RecordsMutex);
  s_Records[tag] = now;
}

void Debuger::EndTimeRecord(const std::string& tag) {
  if (tag.empty()) return;
  int64_t start = 0;
  {
    // The lock ends before the log write below, so a log subscriber may use time records itself
    // without deadlocking on this mutex.
    std::lock_guard<std::mutex> lock(s_RecordsMutex);
    auto it = s_Records.find(tag);
    if (it == s_Records.end()) return;
    start = it->second;
    s_Records.erase(it);
  }
  // Integer division drops the fraction: at 10000 ticks per millisecond, 25999 ticks give 2 ms.
  const int64_t ms = (Engine::Clock::NowTicks() - start) / Engine::Clock::kTicksPerMillisecond;
  Engine::Log::Write(Engine::LogType::Log, "Tag:" + tag + "  Interval:" + std::to_string(ms) + "ms");
}

std::string Debuger::GetObjectPath(const Engine::GameObject* go) {
  if (!go) return {};
  std::vector<const Engine::Transform*> chain;
  // Collected from the object upwards, then read backwards: a chain of c, b, a gives "a/b/c".
  for (const Engine::Transform* t = go->transform(); t; t = t->parent()) chain.push_back(t);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->gameObject()->name();
  }
  return path;
}

void Debuger::BeginSample(const std::string& name) { BeginSample(name, nullptr); }

void Debuger::BeginSample(const std::string& name, const Engine::GameObject* go) {
  if (!name.empty()) Engine::Profiler::BeginSample(name, go);
}

void Debuger::EndSample() { Engine::Profiler::EndSample(); }

void Debuger::LogStack() {
  auto frames = ParseStackText(Engine::Log::CaptureStack(1));
  // Cut up to this frame by name: sanitizer interceptors add frames of their own.
  const StackFrame self{"QuonCore::Util::Debuger", "LogStack"};
  auto it = std::find(frames.begin(), frames.end(), self);
  // Frames come innermost first. For X, LogStack, B, A the cut leaves B, A, and the reversed loop
  // below lists A, then B.
  if (it != frames.end()) {
    frames.erase(frames.begin(), it + 1);
  } else if (!frames.empty()) {
    frames.erase(frames.begin());  // no symbol names: this frame comes first
  }
  std::vector<std::string> lines;
  for (auto f = frames.rbegin(); f != frames.rend(); ++f) lines.push_back(f->className + ":" + f->methodName);
  LogStack(lines);
}

void Debuger::LogStack(const std::vector<std::string>& frames) {
  std::string text = "-------logStack--------\n";
  for (const std::string& frame : frames) text += frame + "\n";
  // A single write keeps the whole block together as one message.
  Engine::Log::Write(Engine::LogType::Log, text);
}

}  // namespace QuonCore::Util
