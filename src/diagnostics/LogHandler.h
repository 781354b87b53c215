#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "engine/core/Log.h"

namespace QuonCore::Util {

// Captures every engine log message into files under "<persistent data>/Log/": one
// "<pid>_<yyyy_MM_d_HH>.log" per process and clock hour for everything, and one
// "Error_<pid>.log" per process for errors and exceptions with their stacks (a file
// longer than LOG_SIZE_LIMIT when it is opened, left by an earlier process of that id,
// starts over; while the process runs nothing of it is dropped). Init, StartLog,
// StopLog, Release and SetErrorLogHandler are for the main thread; the capture itself
// runs on whichever thread writes to the log.
class LogHandler {
 public:
  // Receives (message, stack trace) of every error and exception, on the main thread.
  using ErrorLogHandler = std::function<void(const std::string& message, const std::string& stackTrace)>;
  // Local wall-clock time; the default reads the system's.
  using LocalTimeSource = std::function<std::tm()>;

  static constexpr int64_t LOG_SIZE_LIMIT = 5242880;
  // Bound on the numbered names tried when the hourly file cannot be opened.
  static constexpr int MAX_NUMBERED_NAMES = 100;

  // Notes the process, derives the folder and file names, creates the folder and
  // starts capture. Without a persistent data folder nothing is written to disk.
  static void Init(bool useConsole);
  // Opens both files, starts the hourly rotation on CoroutineMgr and subscribes to the
  // engine log; nothing when already running.
  static void StartLog();
  // Unsubscribes, closes both files and stops the rotation; nothing when stopped.
  static void StopLog();
  // StopLog and drops the error handler.
  static void Release();
  // Empty clears it. Errors raised by the handler are not caught.
  static void SetErrorLogHandler(ErrorLogHandler handler);

  // The capture, as the engine log subscription calls it. An error arriving on another
  // thread reaches the error handler through CoroutineMgr::CallNextFrame.
  static void HandleLog(const std::string& message, const std::string& stackTrace, Engine::LogType type);

  static bool isStart();
  static bool useConsole();
  static int processId();
  // "<persistent data>/Log/", or empty before Init or without a persistent folder.
  static const std::string& LOG_FOLDER();
  static const std::string& ERROR_LOG_FILE();
  // Paths of the files now open; empty when none is.
  static std::string logFilePath();
  static std::string errorFilePath();

  // Empty restores the system clock. Takes effect at the next file opening.
  static void SetLocalTimeSource(LocalTimeSource source);
  // "<pid>_<yyyy_MM_d_HH>.log" for the given local time.
  static std::string HourlyFileName(int processId, const std::tm& local);
};

}  // namespace QuonCore::Util
