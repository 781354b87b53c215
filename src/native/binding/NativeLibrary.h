#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

namespace QuonCore::Native {

// The native plugin library, opened on the first bind. Path: SetPath's value, else
// $QUON_PLUGIN_PATH, else libandroidplugin.so beside the running executable, else
// the plain name through the loader's search. A library that cannot be opened, or a
// missing symbol, binds to nothing: NativeEntry calls then return 0 and do nothing.
// Thread-safe. A library once opened stays mapped, since it may still hold and call
// our callbacks.
class NativeLibrary {
 public:
  static constexpr const char* kFileName = "libandroidplugin.so";
  static constexpr const char* kPathVariable = "QUON_PLUGIN_PATH";

  // Empty restores the default search. Forgets every bound entry.
  static void SetPath(std::string path);
  // The path the next open uses.
  static std::string ResolvePath();
  // The symbol's address in the library, or nullptr; opens the library when needed.
  static void* Bind(const char* name);
  // True when the library is (or can now be) opened.
  static bool IsAvailable();
  // Forgets the opened library and every bound entry; the next call binds again.
  static void Reset();

  // Bumped by SetPath and Reset; an entry's cached binding is good for one value.
  static uint64_t generation() { return s_generation.load(std::memory_order_acquire); }

 private:
  static std::atomic<uint64_t> s_generation;
};

template <typename Signature>
class NativeEntry;

// One entry point bound by exact name on its first call, then called through the
// cached pointer. Constant-initialisable, so entries at namespace scope are safe to
// call from any static initialiser or thread.
template <typename R, typename... Args>
class NativeEntry<R(Args...)> {
 public:
  using Function = R (*)(Args...);

  constexpr explicit NativeEntry(const char* name) : name_(name) {}
  NativeEntry(const NativeEntry&) = delete;
  NativeEntry& operator=(const NativeEntry&) = delete;

  R operator()(Args... args) const {
    Function function = Resolve();
    if (!function) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
    return function(args...);
  }

  bool IsBound() const { return Resolve() != nullptr; }
  const char* name() const { return name_; }

 private:
  Function Resolve() const {
    const uint64_t generation = NativeLibrary::generation();
    if (boundGeneration_.load(std::memory_order_acquire) != generation) {
      address_.store(NativeLibrary::Bind(name_), std::memory_order_relaxed);
      boundGeneration_.store(generation, std::memory_order_release);
    }
    return reinterpret_cast<Function>(address_.load(std::memory_order_relaxed));
  }

  const char* name_;
  mutable std::atomic<void*> address_{nullptr};
  mutable std::atomic<uint64_t> boundGeneration_{0};  // 0 never matches a generation
};

}  // namespace QuonCore::Native
