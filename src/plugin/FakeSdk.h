#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EventPump.h"

namespace QuonPlugin {

// The account, payment and push SDKs as a desktop stand-in. Each entry point answers
// through its callback id with a realistic default record, unless the host
// configuration's "sdk" object scripts it: per entry point one answer or a list of
// answers, each {"id", "result", "delayMs", "thread": "library" | "worker"} (an empty
// list answers nothing). Answers on "library" come from the delivery thread, on
// "worker" from a thread of their own; both are dropped after Unload. Entry points
// that return a value return the first scripted answer's "result" instead of the
// default. Thread-safe.
class FakeSdk {
 public:
  static FakeSdk& Instance();

  // An entry point that answers later: `defaultId`/`kind` and `record` are its
  // default answer (a JSON text for String kinds, a number for Int and Bool).
  void Answer(const std::string& entry, int32_t defaultId, CallbackKind kind, const nlohmann::json& record);
  // An entry point that returns at once: the scripted "result", else `fallback`.
  nlohmann::json Returned(const std::string& entry, const nlohmann::json& fallback);

  // The request's JSON object, or {} when the text is not one.
  static nlohmann::json Param(const char* text);
  // A stable pseudo identifier for this host: `prefix` + hex digits.
  static std::string HostToken(const std::string& prefix, uint64_t salt);
  uint64_t NextSerial() { return ++serial_; }

  // SDK state the defaults follow.
  std::mutex stateMutex;
  bool playConnected = false;
  bool playSignedIn = false;
  nlohmann::json purchases = nlohmann::json::array();  // bought and not consumed
  std::set<std::string> tags, aliases;
  std::string pushAccount;
  bool pushOn = false;

  // Cancels and joins the answers waiting on worker threads (at Unload, Quit, reset).
  void CancelWorkers();
  // CancelWorkers, and the SDK state forgotten.
  void Reset();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void StartWorker(Invocation invocation, std::chrono::milliseconds delay);

  std::mutex mutex_;
  std::condition_variable cancel_;
  bool cancelled_ = false;
  std::vector<Worker> workers_;
  std::atomic<uint64_t> serial_{0};
};

}  // namespace QuonPlugin
