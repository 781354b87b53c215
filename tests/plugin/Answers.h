#pragma once
// Records what the library's services answer through their callback ids, with the
// thread each answer came on. The callbacks are plain C functions and cannot capture.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PluginLibrary.h"

namespace QuonPluginTest {

struct Answer {
  int id;
  std::string text;  // String: the text or "null"; Object: a string or [a,b]; numbers as decimal
  std::thread::id thread;
};

class Answers {
 public:
  static Answers& Get() {
    static Answers answers;
    return answers;
  }
  void Add(int id, std::string text) {
    {
      std::lock_guard lock(mutex_);
      list_.push_back({id, std::move(text), std::this_thread::get_id()});
    }
    cv_.notify_all();
  }
  // Waits (at most 10 s, a bound only against a hang) for `count` answers in all.
  std::vector<Answer> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return list_.size() >= count; });
    return list_;
  }
  std::vector<Answer> Now() {
    std::lock_guard lock(mutex_);
    return list_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    list_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Answer> list_;
};

inline std::string ObjectText(intptr_t h) {
  if (h == 0) return "0";
  if (const char* chars = P().GetStringUTFChars(h)) {
    std::string text = chars;
    P().ReleaseStringUTFChars(h, chars);
    return text;
  }
  std::string text = "[";
  for (int32_t i = 0; i < P().GetArrayLength(h); ++i) {
    const intptr_t e = P().GetObjectArrayElement(h, i);
    text += (i ? "," : "") + ObjectText(e);
    P().DeleteGlobalRef(e);
  }
  return text + "]";
}

template <int Id>
void OnString(const char* s) {
  Answers::Get().Add(Id, s ? s : "null");
}
template <int Id>
void OnObject(intptr_t h) {
  Answers::Get().Add(Id, ObjectText(h));
}
template <int Id>
void OnInt(int32_t n) {
  Answers::Get().Add(Id, std::to_string(n));
}
template <int Id>
void OnVoid() {
  Answers::Get().Add(Id, "");
}
template <int Id>
void OnFloat2(float x, float y) {
  Answers::Get().Add(Id, std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
}

// A loaded, notified library with answers cleared.
struct ServicesTest : PluginTest {
  void SetUp() override {
    PluginTest::SetUp();
    Answers::Get().Clear();
    P().Load();
  }
  void Ready() { P().NotifyLibraryLoaded(); }
  template <class F>
  F Entry(const char* name) {
    return Resolve<F>(name);
  }
};

}  // namespace QuonPluginTest
