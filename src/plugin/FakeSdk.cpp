#include "FakeSdk.h"

#include <cstdio>
#include <functional>

#include "EventPump.h"
#include "HostConfig.h"
#include "HostFacts.h"
#include "Services.h"

namespace QuonPlugin {
namespace {

using nlohmann::json;

// A result of the wrong type does not fail but falls back: for an Int parameter, true gives 1 and
// 7 gives 7, while 3.5 or the text "7" gives 0.
ArgValue ToArg(ParamType type, const json& result) {
  switch (type) {
    case ParamType::Bool:
    case ParamType::Int:
      if (result.is_boolean()) return static_cast<int32_t>(result.get<bool>() ? 1 : 0);
      if (result.is_number_integer()) return static_cast<int32_t>(result.get<int64_t>());
      return int32_t{0};
    case ParamType::Float: return result.is_number() ? result.get<float>() : 0.0f;
    case ParamType::Double: return result.is_number() ? result.get<double>() : 0.0;
    case ParamType::String:
      if (result.is_null()) return std::optional<std::string>();
      // Values that are neither null nor a string are passed as the text Dump makes of them.
      return std::optional<std::string>(result.is_string() ? result.get<std::string>() : Dump(result));
    case ParamType::Object:
      if (result.is_null()) return ObjectValue(NullObject{});
      return ObjectValue(result.is_string() ? result.get<std::string>() : Dump(result));
  }
  return int32_t{0};
}

}  // namespace

FakeSdk& FakeSdk::Instance() {
  // Never deleted, so no destructor meets worker threads that are still joinable at exit.
  static auto* sdk = new FakeSdk;
  return *sdk;
}

json FakeSdk::Param(const char* text) {
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // and so becomes {}.
  json value = json::parse(text ? text : "", nullptr, false);
  return value.is_object() ? value : json::object();
}

std::string FakeSdk::HostToken(const std::string& prefix, uint64_t salt) {
  // The multiplier is odd, so different salts give different tokens for the same host; salt 0
  // leaves the hash unchanged.
  const uint64_t h = std::hash<std::string>{}(HostFacts::UniqueId()) ^ (salt * 0x9E3779B97F4A7C15ULL);
  // Sixteen hex digits and the terminator.
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(h));
  return prefix + text;
}

json FakeSdk::Returned(const std::string& entry, const json& fallback) {
  const json host = HostConfig::Instance().host();
  auto sdk = host.find("sdk");
  if (sdk == host.end() || !sdk->contains(entry)) return fallback;
  const json& scripted = (*sdk)[entry];
  const json& first = scripted.is_array() ? (scripted.empty() ? json() : scripted[0]) : scripted;
  // From [{"result": 5}, {"result": 6}] this returns 5; an empty list or an answer without
  // "result" gives the fallback.
  return first.is_object() && first.contains("result") ? first["result"] : fallback;
}

void FakeSdk::Answer(const std::string& entry, int32_t defaultId, CallbackKind kind, const json& record) {
  const json host = HostConfig::Instance().host();
  json answers = json::array({json{{"result", record}}});
  if (auto sdk = host.find("sdk"); sdk != host.end() && sdk->contains(entry)) {
    const json& scripted = (*sdk)[entry];
    // A single answer is wrapped in a list; an empty list leaves the loop below nothing to send.
    answers = scripted.is_array() ? scripted : json::array({scripted});
  }
  for (const json& answer : answers) {
    const int32_t id = answer.contains("id") ? answer["id"].get<int32_t>() : defaultId;
    // A scripted id answers with the kind it is registered with.
    CallbackKind answerKind = kind;
    if (id != defaultId) {
      const auto registration = CallbackTable::Instance().Find(id);
      if (!registration) {
        NativeLog(entry + ": the scripted answer's id " + std::to_string(id) + " is not registered; dropped");
        continue;
      }
      answerKind = registration->kind;
    }
    Invocation invocation{id, answerKind, {}};
    // A script may set only a delay or thread and keep the default record.
    const json result = answer.contains("result") ? answer["result"] : record;
    // Each parameter is converted from the same result, so an Int2 callback scripted with 7
    // receives 7 twice.
    for (ParamType type : CallbackParams(answerKind)) invocation.args.push_back(ToArg(type, result));
    const auto delay = std::chrono::milliseconds(answer.value("delayMs", int64_t{0}));
    const auto registration = CallbackTable::Instance().Find(id);
    // Post does not consult the callback table, so an id that is unregistered or has another kind
    // is dropped here.
    if (!registration || registration->kind != answerKind) continue;
    if (answer.value("thread", std::string("library")) == "worker") {
      StartWorker(std::move(invocation), delay);
    } else {
      EventPump::Instance().Post(std::move(invocation), delay);
    }
  }
}

void FakeSdk::StartWorker(Invocation invocation, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  // Finished workers are joined as new ones start, so their number stays small.
  std::erase_if(workers_, [](Worker& w) {
    // Only finished workers are joined, because one still waiting needs mutex_, held here, to wake
    // up.
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
  // CancelWorkers leaves the flag set; without this a worker started later would end without
  // delivering.
  cancelled_ = false;
  // Shared with the thread, since a detached worker outlives its Worker entry.
  auto done = std::make_shared<std::atomic<bool>>(false);
  const auto due = std::chrono::steady_clock::now() + delay;
  workers_.push_back(Worker{std::thread([this, invocation = std::move(invocation), due, done] {
                              {
                                std::unique_lock wait(mutex_);
                                // True means cancelled; false means the delay ran out and the
                                // answer is due.
                                if (cancel_.wait_until(wait, due, [this] { return cancelled_; })) {
                                  done->store(true);
                                  return;
                                }
                              }
                              // mutex_ is released by now, so the callback may itself start or
                              // cancel workers.
                              EventPump::Instance().DeliverHere(invocation);
                              done->store(true);
                            }),
                            done});
}

void FakeSdk::CancelWorkers() {
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Taken out under the lock but joined after it is released, because waiting workers must
    // reacquire mutex_ to see the flag.
    workers.swap(workers_);
  }
  cancel_.notify_all();
  for (auto& w : workers) {
    // A callback running on a worker may lead here through Unload, and a thread cannot join
    // itself.
    if (w.thread.get_id() == std::this_thread::get_id()) {
      w.thread.detach();
    } else {
      w.thread.join();
    }
  }
}

void FakeSdk::Reset() {
  // Workers are joined before stateMutex is taken, so a callback that needs that mutex cannot
  // block the join.
  CancelWorkers();
  std::lock_guard lock(stateMutex);
  playConnected = playSignedIn = pushOn = false;
  purchases = json::array();
  tags.clear();
  aliases.clear();
  pushAccount.clear();
}

}  // namespace QuonPlugin
