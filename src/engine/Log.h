#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogType : int32_t { Log = 0, Warning = 1, Error = 2, Exception = 3, Assert = 4 };

const char* LogTypeName(LogType type);
// Parses "log", "warning", "error", "exception", "assert" (any case); false when unknown.
bool ParseLogType(std::string_view text, LogType& out);

struct LogMessage {
  LogType type;
  std::string text;
  std::string stack;  // stack trace text; captured for errors, exceptions and asserts
};

// The engine log. Any thread may write; subscribers run on the writing thread,
// outside the log's lock, so they must be thread-safe themselves.
class Log {
 public:
  using Listener = std::function<void(const LogMessage&)>;

  static void Write(LogType type, std::string_view text);
  static void Write(LogType type, std::string_view text, std::string stack);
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

  // Text of the calling thread's stack, one frame per line.
  static std::string CaptureStack(int skipFrames = 1);
};

}  // namespace Engine
