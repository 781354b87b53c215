#include "LogHandler.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/CoroutineMgr.h"
#include "core/GlobalDefine.h"
#include "engine/core/FrameTask.h"

namespace QuonCore::Util {
namespace {

constexpr const char* kBlockStart = "Error Log Start==================================\n";
constexpr const char* kBlockEnd = "Error Log End====================================\n";

struct Writer {
  std::FILE* file = nullptr;
  std::string path;
  int64_t size = 0;  // bytes in the file, tracked for the cap

  void Close() {
    if (file) std::fclose(file);
    file = nullptr;
    path.clear();
    size = 0;
  }
  bool Append(const std::string& text) {
    if (!file) return false;
    // Flushed after each text, so a crash of the process does not lose it in the stdio buffer. A
    // failed write may still have put part of the text in the file, so a retry can repeat it.
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    if (ok) size += static_cast<int64_t>(text.size());
    return ok;
  }
};

struct State {
  // Guards the fields up to the atomics; the fields after them are the main thread's.
  std::mutex mutex;
  std::string folder;
  std::string errorFile;
  Writer logWriter;
  Writer errorWriter;
  // Shared, so a dispatch can hold its own copy and run it unlocked while SetErrorLogHandler
  // replaces this one.
  std::shared_ptr<const LogHandler::ErrorLogHandler> errorLogHandler;
  LogHandler::LocalTimeSource timeSource;

  std::atomic<bool> isStart{false};
  std::atomic<int> processId{0};
  std::atomic<std::thread::id> mainThread{};
  bool useConsole = false;
  Engine::Coroutine rotation;
  int subscription = 0;
};

// Never destroyed: other threads may still log while the process exits.
State& S() {
  static State* state = new State();
  return *state;
}

// Set while the error handler runs on this thread, so an error it raises is written
// but not handed back to it.
thread_local bool t_InHandler = false;

std::tm LocalNow(State& s) {
  // The source is called with the mutex held, so it must not log or call LogHandler methods that
  // lock.
  if (s.timeSource) return s.timeSource();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Overwrites w.file, so the writer must be closed first. Append mode continues an existing file,
// whose size then counts towards the cap; an unreadable size counts as 0.
bool TryOpen(Writer& w, const std::string& path) {
  w.file = std::fopen(path.c_str(), "a");
  if (!w.file) return false;
  w.path = path;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  w.size = ec ? 0 : static_cast<int64_t>(size);
  return true;
}

void OpenLogWriter(State& s) {
  s.logWriter.Close();
  if (s.folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(s.folder, ec);
  const std::string base = s.folder + LogHandler::HourlyFileName(s.processId, LocalNow(s));
  if (TryOpen(s.logWriter, base)) return;
  // When the plain name cannot be opened, "_1", "_2" and so on are tried. If all fail, no log
  // writer is left and log texts are dropped until a later opening, such as the next rotation,
  // succeeds.
  for (int i = 1; i <= LogHandler::MAX_NUMBERED_NAMES; ++i) {
    if (TryOpen(s.logWriter, base + "_" + std::to_string(i))) return;
  }
}

// An error file past the cap starts over; any failure leaves no error writer.
void OpenErrorWriter(State& s) {
  s.errorWriter.Close();
  if (s.errorFile.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(s.errorFile, ec)) {
    const auto size = std::filesystem::file_size(s.errorFile, ec);
    if (ec) return;
    // A file exactly at the limit is kept.
    if (static_cast<int64_t>(size) > LogHandler::LOG_SIZE_LIMIT && !std::filesystem::remove(s.errorFile, ec)) return;
  } else if (ec) {
    return;
  }
  TryOpen(s.errorWriter, s.errorFile);
}

// A failed write reopens the file and tries the text once more there.
void WriteLog(State& s, const std::string& text) {
  if (!s.logWriter.file || s.logWriter.Append(text)) return;
  OpenLogWriter(s);
  s.logWriter.Append(text);
}

// The cap applies at opening only: cutting the file while the process runs would lose
// that process's earlier errors, which are the ones that explain the later.
void WriteError(State& s, const std::string& text) {
  if (!s.errorWriter.file) return;
  if (s.errorWriter.Append(text)) return;
  OpenErrorWriter(s);
  s.errorWriter.Append(text);
}

// Message "boom" with stack "a\n\n" gives the start line, "boom", "StackTrace:", "a" and the end
// line. An empty message or stack leaves out its part.
std::string ErrorBlock(const std::string& message, const std::string& stackTrace) {
  std::string text = kBlockStart;
  if (!message.empty()) text += message + "\n";
  std::string_view stack = stackTrace;
  while (!stack.empty() && stack.back() == '\n') stack.remove_suffix(1);
  if (!stack.empty()) {
    text += "StackTrace:\n";
    text += stack;
    text += "\n";
  }
  text += kBlockEnd;
  return text;
}

// Runs the handler that is current now, so one dropped meanwhile is not called.
void DispatchToHandler(const std::string& message, const std::string& stackTrace) {
  State& s = S();
  std::shared_ptr<const LogHandler::ErrorLogHandler> handler;
  {
    // The lock covers only the copy: a handler that logs comes back into HandleLog, which takes
    // this non-recursive mutex.
    std::lock_guard<std::mutex> lock(s.mutex);
    handler = s.errorLogHandler;
  }
  if (!handler) return;
  // Resets the flag even when the handler throws; otherwise later errors on this thread would
  // never reach it.
  struct Guard {
    Guard() { t_InHandler = true; }
    ~Guard() { t_InHandler = false; }
  } guard;
  (*handler)(message, stackTrace);
}

void RotateLogWriter() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Tested under the mutex that StopLog holds when clearing it, so a late rotation cannot reopen a
  // file after the stop.
  if (s.isStart) OpenLogWriter(s);
}

int MinuteNow() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return LocalNow(s).tm_min;
}

// Wakes about one minute past each full hour, in game frame time.
Engine::FrameTask HourlyRotation() {
  for (;;) {
    // Minute 0 waits 3660 s and minute 59 waits 120 s; both wake in minute 1, where the next wait
    // is 3600 s. Waking before the full hour would reopen the old hour's name. The clock is read
    // afresh each round, so delays do not add up.
    co_yield Engine::WaitForSeconds{static_cast<float>(3660 - 60 * MinuteNow())};
    RotateLogWriter();
  }
}

}  // namespace

void LogHandler::Init(bool useConsole) {
  State& s = S();
  // Set first, because the error file's name contains it.
  s.processId = static_cast<int>(getpid());
  const std::string& root = GlobalDefine::persistentDataPath();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Without a chosen root the folder would land at the file-system root.
    s.folder = root.empty() ? std::string() : root + "/Log/";
    s.errorFile = s.folder.empty() ? std::string() : s.folder + "Error_" + std::to_string(s.processId) + ".log";
  }
  if (!s.folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(s.folder, ec);
  }
  s.useConsole = useConsole;
  StartLog();
}

void LogHandler::StartLog() {
  State& s = S();
  if (s.isStart) return;
  s.isStart = true;
  s.mainThread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    OpenLogWriter(s);
    OpenErrorWriter(s);
  }
  // Started outside the lock, because HourlyRotation takes the mutex in MinuteNow when it first
  // runs.
  s.rotation = CoroutineMgr::StartInternal(HourlyRotation());
  // Subscribed last, when the files are open and mainThread is set.
  s.subscription = Engine::Log::Subscribe([](const Engine::LogMessage& m) { HandleLog(m.text, m.stack, m.type); });
}

void LogHandler::StopLog() {
  State& s = S();
  if (!s.isStart) return;
  // Cut off first, so that messages stop coming; a HandleLog still running on another thread finds
  // the writers closed and writes nothing.
  Engine::Log::Unsubscribe(s.subscription);
  s.subscription = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.isStart = false;
    s.logWriter.Close();
    s.errorWriter.Close();
  }
  CoroutineMgr::StopInternal(s.rotation);
  s.rotation = {};
}

void LogHandler::Release() {
  StopLog();
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.errorLogHandler.reset();
}

void LogHandler::SetErrorLogHandler(ErrorLogHandler handler) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // An empty function removes the handler. Calls already queued look the handler up when they run,
  // so they use the new one or none.
  s.errorLogHandler = handler ? std::make_shared<const ErrorLogHandler>(std::move(handler)) : nullptr;
}

void LogHandler::HandleLog(const std::string& message, const std::string& stackTrace, Engine::LogType type) {
  State& s = S();
  if (type != Engine::LogType::Error && type != Engine::LogType::Exception) {
    // Only plain messages are skipped when empty; an empty error still gets its block.
    if (message.empty()) return;
    std::lock_guard<std::mutex> lock(s.mutex);
    WriteLog(s, message + "\n");
    return;
  }
  bool hasHandler = false;
  const std::string block = ErrorBlock(message, stackTrace);
  {
    // Written before the handler runs, so a failing handler cannot lose the error.
    std::lock_guard<std::mutex> lock(s.mutex);
    WriteError(s, block);
    WriteLog(s, block);
    hasHandler = s.errorLogHandler != nullptr;
  }
  if (!hasHandler || t_InHandler) return;
  if (std::this_thread::get_id() == s.mainThread.load()) {
    DispatchToHandler(message, stackTrace);
  } else {
    // Script handlers may run on the main thread only.
    CoroutineMgr::CallNextFrame([message, stackTrace] { DispatchToHandler(message, stackTrace); });
  }
}

bool LogHandler::isStart() { return S().isStart; }
bool LogHandler::useConsole() { return S().useConsole; }
int LogHandler::processId() { return S().processId; }
const std::string& LogHandler::LOG_FOLDER() { return S().folder; }
const std::string& LogHandler::ERROR_LOG_FILE() { return S().errorFile; }

std::string LogHandler::logFilePath() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A copy, since a rotation or a retry can change the path; empty while no log file is open.
  return s.logWriter.path;
}

std::string LogHandler::errorFilePath() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.errorWriter.path;
}

void LogHandler::SetLocalTimeSource(LocalTimeSource source) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // An empty source restores the system clock. An open log file keeps its name until the next
  // opening.
  s.timeSource = std::move(source);
}

std::string LogHandler::HourlyFileName(int processId, const std::tm& local) {
  char name[96];
  // Process 42 with tm_year 124, tm_mon 2, tm_mday 5 and tm_hour 7 gives "42_2024_03_5_07.log";
  // the day is not padded.
  std::snprintf(name, sizeof name, "%d_%04d_%02d_%d_%02d.log", processId, local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour);
  return name;
}

}  // namespace QuonCore::Util
