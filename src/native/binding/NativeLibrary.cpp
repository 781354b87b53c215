#include "NativeLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include "engine/core/Log.h"

namespace QuonCore::Native {

// Starts at 1 so that a fresh NativeEntry, which holds 0, finds a mismatch on its first call and
// binds.
std::atomic<uint64_t> NativeLibrary::s_generation{1};

namespace {

std::mutex g_mutex;
std::string g_path;       // SetPath's value
bool g_opened = false;    // an open was tried in this generation
void* g_handle = nullptr;  // result of that try
std::unordered_set<std::string> g_reportedMissing;

std::string ExecutableDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string ResolvePathLocked() {
  if (!g_path.empty()) return g_path;
  if (const char* env = std::getenv(NativeLibrary::kPathVariable); env && *env) return env;
  const std::string dir = ExecutableDirectory();
  if (!dir.empty()) {
    std::string beside = dir + "/" + NativeLibrary::kFileName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
  }
  return NativeLibrary::kFileName;
}

// Returns a warning to log outside the lock, or "".
std::string OpenLocked() {
  if (g_opened) return {};
  // Set before the attempt, so a failed open is not repeated by every later call; only Reset
  // allows another try.
  g_opened = true;
  const std::string path = ResolvePathLocked();
  // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a later call.
  g_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (g_handle) return {};
  const char* reason = dlerror();
  return "native plugin library not available (" + path + "): " + (reason ? reason : "unknown error");
}

}  // namespace

void NativeLibrary::SetPath(std::string path) {
  {
    std::lock_guard lock(g_mutex);
    g_path = std::move(path);
  }
  // Runs after the block above has let go of g_mutex, since Reset takes it again and std::mutex is
  // not recursive.
  Reset();
}

std::string NativeLibrary::ResolvePath() {
  std::lock_guard lock(g_mutex);
  return ResolvePathLocked();
}

void* NativeLibrary::Bind(const char* name) {
  if (!name || !*name) return nullptr;
  std::string warning;
  void* address = nullptr;
  {
    std::lock_guard lock(g_mutex);
    warning = OpenLocked();
    if (g_handle) {
      address = dlsym(g_handle, name);
      // insert reports true only for a new name, so a missing symbol is logged once per
      // generation.
      if (!address && g_reportedMissing.insert(name).second) {
        warning = std::string("native plugin entry point missing: ") + name;
      }
    }
  }
  // The log may have subscribers that call back into native code; never under our lock.
  if (!warning.empty()) Engine::Log::Warning(warning);
  return address;
}

bool NativeLibrary::IsAvailable() {
  std::string warning;
  bool available = false;
  {
    std::lock_guard lock(g_mutex);
    warning = OpenLocked();
    available = g_handle != nullptr;
  }
  if (!warning.empty()) Engine::Log::Warning(warning);
  return available;
}

void NativeLibrary::Reset() {
  std::lock_guard lock(g_mutex);
  g_opened = false;
  g_handle = nullptr;  // not closed: see the class comment
  g_reportedMissing.clear();
  // Bumped last and still under the lock: an entry that sees the new number has to wait in Bind
  // and then finds the cleared state.
  s_generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace QuonCore::Native
