#pragma once

namespace QuonCore {

// Log files under the persistent data folder. Main thread.
class LogHandler {
 public:
  static void Init(bool useConsole);
  static void Release();
  static bool isStarted();
};

}  // namespace QuonCore
