#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

class Object;

enum class LogType : int32_t { Log = 0, Warning = 1, Error = 2, Exception = 3, Assert = 4 };

const char* LogTypeName(LogType type);
// Parses "log", "warning", "error", "exception", "assert" (any case); false when unknown.
bool ParseLogType(std::string_view text, LogType& out);

struct LogMessage {
  LogType type;
  std::string text;
  std::string stack;    // stack trace text; captured for errors, exceptions and asserts
  std::string context;  // path of the scene object the message is linked to, "" for none
};

// The engine log. Any thread may write; subscribers run on the writing thread,
// outside the log's lock, so they must be thread-safe themselves.
class Log {
 public:
  using Listener = std::function<void(const LogMessage&)>;

  static void Write(LogType type, std::string_view text);
  static void Write(LogType type, std::string_view text, std::string stack);
  // A message linked to a scene object (a game object, or a component's object); the
  // console line names it. Main thread: the object's hierarchy is read at once.
  static void WriteLinked(LogType type, std::string_view text, const Object* context);
  // A message made whole by the caller (a stack or context captured elsewhere).
  static void Write(const LogMessage& message);
  static void Info(std::string_view text) { Write(LogType::Log, text); }
  static void Warning(std::string_view text) { Write(LogType::Warning, text); }
  static void Error(std::string_view text) { Write(LogType::Error, text); }
  static void Exception(std::string_view text) { Write(LogType::Exception, text); }

  // Returns a subscription id for Unsubscribe.
  static int Subscribe(Listener listener);
  static void Unsubscribe(int id);

  // Messages at or above this level go to stderr; default Warning.
  static void SetConsoleLevel(LogType level);
  static void SetConsoleEnabled(bool enabled);

  // "Root/Child/Object" for a game object or a component's object, the name for any
  // other object, "" for none. Main thread.
  static std::string ContextPath(const Object* object);

  // Text of the calling thread's stack, one frame per line.
  static std::string CaptureStack(int skipFrames = 1);
};

}  // namespace Engine
