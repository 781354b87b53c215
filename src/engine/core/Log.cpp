/*
 * Turns each message into an optional stderr line and one call to each subscriber. The shorter
 * write forms build a LogMessage, adding a stack for the severe types or the path of a linked
 * object, and hand it to the Write that takes a whole message. That one filters the console line
 * by two atomics, while subscribers get the message whatever the console settings. The subscriber
 * list is never edited once published: a change replaces it as a whole under the mutex.
 */
#include "Log.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "Component.h"
#include "GameObject.h"
#include "Transform.h"

namespace Engine {
namespace {

struct Subscriber {
  int id;
  Log::Listener listener;
};
using SubscriberList = std::vector<Subscriber>;

// Guards the g_subscribers pointer and g_nextId, not the lists themselves.
std::mutex g_mutex;
// Copy-on-write so writers never call listeners under the lock.
std::shared_ptr<const SubscriberList> g_subscribers = std::make_shared<SubscriberList>();
int g_nextId = 1;
std::atomic<int> g_consoleLevel{static_cast<int>(LogType::Warning)};
std::atomic<bool> g_consoleEnabled{true};

}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Exception: return "Exception";
    case LogType::Assert: return "Assert";
  }
  return "Log";
}

bool ParseLogType(std::string_view text, LogType& out) {
  std::string lower(text);
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which
  // would be undefined behaviour.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, LogType> kNames[] = {{"log", LogType::Log},
                                                           {"info", LogType::Log},
                                                           {"warning", LogType::Warning},
                                                           {"error", LogType::Error},
                                                           {"exception", LogType::Exception},
                                                           {"assert", LogType::Assert}};
  for (const auto& [name, type] : kNames) {
    if (lower == name) {
      out = type;
      return true;
    }
  }
  // `out` is untouched here, so a default set by the caller survives unknown text.
  return false;
}

void Log::Write(LogType type, std::string_view text) {
  std::string stack;
  // Skipping 2 drops CaptureStack (frame 0) and this function (frame 1), so the text starts at the
  // caller when neither is inlined.
  if (type == LogType::Error || type == LogType::Exception || type == LogType::Assert) stack = CaptureStack(2);
  Write(type, text, std::move(stack));
}

void Log::WriteLinked(LogType type, std::string_view text, const Object* context) {
  std::string stack;
  if (type == LogType::Error || type == LogType::Exception || type == LogType::Assert) stack = CaptureStack(2);
  Write(LogMessage{type, std::string(text), std::move(stack), ContextPath(context)});
}

std::string Log::ContextPath(const Object* object) {
  if (Object::IsNull(object)) return {};
  const GameObject* go = dynamic_cast<const GameObject*>(object);
  // A component stands for the object it sits on; anything that is neither leaves `go` null and
  // gives its plain name.
  if (const auto* component = dynamic_cast<const Component*>(object)) go = component->gameObject();
  if (!go) return object->name();
  std::string path = go->name();
  // Climbs to the root, prepending each parent: for C under B under A the path grows from "C" to
  // "B/C" to "A/B/C".
  for (const Transform* t = go->transform() ? go->transform()->parent() : nullptr; t; t = t->parent())
    path = t->gameObject()->name() + "/" + path;
  return path;
}

void Log::Write(LogType type, std::string_view text, std::string stack) {
  Write(LogMessage{type, std::string(text), std::move(stack), {}});
}

void Log::Write(const LogMessage& message) {
  const LogType type = message.type;
  // With the default level Warning (1), a Log message (0) stays off stderr and an Error (2) is
  // printed.
  if (g_consoleEnabled.load(std::memory_order_relaxed) &&
      static_cast<int>(type) >= g_consoleLevel.load(std::memory_order_relaxed)) {
    if (message.context.empty())
      std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), message.text.c_str());
    else
      std::fprintf(stderr, "[%s] %s (%s)\n", LogTypeName(type), message.text.c_str(), message.context.c_str());
  }
  std::shared_ptr<const SubscriberList> subscribers;
  {
    // Only the pointer is copied under the lock, so a listener may itself log, subscribe or
    // unsubscribe without deadlock. A listener removed during the loop below can still receive
    // this message, because the copy keeps the old list alive.
    std::lock_guard<std::mutex> lock(g_mutex);
    subscribers = g_subscribers;
  }
  for (const auto& s : *subscribers) s.listener(message);
}

int Log::Subscribe(Listener listener) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Writers on other threads may be iterating the current list, so the change goes into a copy
  // that then replaces it.
  auto next = std::make_shared<SubscriberList>(*g_subscribers);
  int id = g_nextId++;
  next->push_back({id, std::move(listener)});
  g_subscribers = std::move(next);
  return id;
}

void Log::Unsubscribe(int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto next = std::make_shared<SubscriberList>(*g_subscribers);
  next->erase(std::remove_if(next->begin(), next->end(), [id](const Subscriber& s) { return s.id == id; }),
              next->end());
  g_subscribers = std::move(next);
}

void Log::SetConsoleLevel(LogType level) { g_consoleLevel = static_cast<int>(level); }
void Log::SetConsoleEnabled(bool enabled) { g_consoleEnabled = enabled; }

std::string Log::CaptureStack(int skipFrames) {
  // Stacks deeper than 48 frames lose their outermost callers.
  void* frames[48];
  int count = backtrace(frames, 48);
  char** symbols = backtrace_symbols(frames, count);
  std::string text;
  if (symbols) {
    for (int i = skipFrames; i < count; ++i) {
      text += symbols[i];
      text += '\n';
    }
    // backtrace_symbols returns the pointers and their strings in one malloc'ed block, so this
    // single free releases them all.
    std::free(symbols);
  }
  return text;
}

}  // namespace Engine
