#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "GameLaunchResult.h"
#include "NetworkInfo.h"

namespace QuonCore {

// Persistent data root, orientation and oriented screen figures. Main thread, except
// keyboardHeight, which the native keyboard callback writes from its own thread.
class GlobalDefine {
 public:
  // Chooses the root (the engine's persistent folder when "/Log/" can be made in it,
  // else the plugin's internal storage path); reports PersistPathError when none.
  static void Init(const LaunchCallback& callback);
  static void UpdateScreenSize();
  static void UpdateScreenSize(int width, int height);
  static void UpdateKeyboardHeight();

  static const std::string& persistentDataPath();
  static bool isLandscape();
  // A different value recomputes the screen size and keyboard height at once.
  static void set_isLandscape(bool value);
  static int screenWidth();
  static int screenHeight();
  static int keyboardHeight();
  static void set_keyboardHeight(int value);

  // The network facts of the last change report; null before the first or when the
  // library gave none. Any thread (the native callback replaces it on its own).
  static std::shared_ptr<const Native::NetworkInfo> networkInfo();
  static void set_networkInfo(std::shared_ptr<const Native::NetworkInfo> value);

  // Restores the defaults (for a new player in the same process).
  static void ResetForTests();
};

}  // namespace QuonCore
