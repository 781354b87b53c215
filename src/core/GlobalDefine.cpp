/*
 * Keeps the process-wide data path, screen size, keyboard height and network information. Init
 * chooses the path first, then computes the screen size and finally the keyboard height, whose
 * fallback is a fraction of the screen height. A change of orientation repeats the last two steps
 * in the same order.
 */
#include "GlobalDefine.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Screen.h"
#include "native/binding/AndroidPlugin.h"
#include "native/binding/NativeConverter.h"

namespace QuonCore {
namespace {
std::string s_PersistentDataPath;
bool s_IsLandscape = true;
std::atomic<int> s_ScreenWidth{0};
// Read by the native keyboard callback on the library's thread.
std::atomic<int> s_ScreenHeight{0};
std::atomic<int> s_KeyboardHeight{0};
std::mutex s_NetworkMutex;
std::shared_ptr<const Native::NetworkInfo> s_NetworkInfo;
}  // namespace

std::shared_ptr<const Native::NetworkInfo> GlobalDefine::networkInfo() {
  // The lock covers only the pointer copy. A reader's copy keeps its object alive after a newer
  // one replaces it.
  std::lock_guard lock(s_NetworkMutex);
  return s_NetworkInfo;
}

void GlobalDefine::set_networkInfo(std::shared_ptr<const Native::NetworkInfo> value) {
  std::lock_guard lock(s_NetworkMutex);
  s_NetworkInfo = std::move(value);
}

void GlobalDefine::Init(const LaunchCallback& callback) {
  using Native::AndroidPlugin;
  std::string root;
  intptr_t handle = AndroidPlugin::GetInternalStoragePath();
  if (handle != 0) {
    // The text has to be copied out before the global reference is deleted; a failed conversion
    // leaves root empty.
    root = Native::NativeConverter::Native2String(handle).value_or("");
    AndroidPlugin::DeleteGlobalRef(handle);
  }
  const std::string& enginePath = Engine::Application::persistentDataPath();
  std::error_code ec;
  if (!enginePath.empty() && std::filesystem::is_directory(enginePath, ec)) {
    std::filesystem::create_directories(enginePath + "/Log/", ec);
    // The engine's path replaces the internal one only if its Log directory exists or can be
    // created. The return value of create_directories would not do as a test, since it is false
    // for a directory that already exists.
    if (!ec && std::filesystem::is_directory(enginePath + "/Log/", ec)) root = enginePath;
  }
  s_PersistentDataPath = root;
  // Reached with an empty path only when neither source gave one. The sizes below are still
  // computed.
  if (s_PersistentDataPath.empty() && callback) callback(GameLaunchResult::PersistPathError);
  UpdateScreenSize();
  UpdateKeyboardHeight();
}

void GlobalDefine::UpdateScreenSize() { UpdateScreenSize(Engine::Screen::width(), Engine::Screen::height()); }

void GlobalDefine::UpdateScreenSize(int width, int height) {
  // Sorting the two sides makes the result independent of the order they arrive in: 1080 × 1920 in
  // landscape is stored as width 1920, height 1080.
  const int larger = std::max(width, height);
  const int smaller = std::min(width, height);
  s_ScreenWidth = s_IsLandscape ? larger : smaller;
  s_ScreenHeight = s_IsLandscape ? smaller : larger;
}

void GlobalDefine::UpdateKeyboardHeight() {
  const int screenHeight = s_ScreenHeight.load();
  // An estimate for when the plugin reports no positive height: 1080 in landscape gives 540, 1920
  // in portrait gives 640.
  int height = s_IsLandscape ? screenHeight / 2 : screenHeight / 3;
  int native = Native::AndroidPlugin::GetKeyboardHeight();
  if (native > 0) height = native;
  s_KeyboardHeight.store(height, std::memory_order_relaxed);
}

const std::string& GlobalDefine::persistentDataPath() { return s_PersistentDataPath; }
bool GlobalDefine::isLandscape() { return s_IsLandscape; }

void GlobalDefine::set_isLandscape(bool value) {
  // Returning early also preserves a height stored by set_keyboardHeight, which a real change of
  // orientation overwrites.
  if (value == s_IsLandscape) return;
  // Must be set before the two updates, as both read it.
  s_IsLandscape = value;
  UpdateScreenSize();
  UpdateKeyboardHeight();
}

int GlobalDefine::screenWidth() { return s_ScreenWidth; }
int GlobalDefine::screenHeight() { return s_ScreenHeight; }
int GlobalDefine::keyboardHeight() { return s_KeyboardHeight.load(std::memory_order_relaxed); }
void GlobalDefine::set_keyboardHeight(int value) { s_KeyboardHeight.store(value, std::memory_order_relaxed); }

void GlobalDefine::ResetForTests() {
  s_PersistentDataPath.clear();
  s_IsLandscape = true;
  s_ScreenWidth = 0;
  s_ScreenHeight = 0;
  s_KeyboardHeight = 0;
  set_networkInfo(nullptr);
}

}  // namespace QuonCore
