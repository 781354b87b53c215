#pragma once
#include <ostream>
#include <string>

namespace QuonCore::Util {

// The on-device console of the original target; headless there is none, so it only
// remembers that it was asked for. Main thread.
class DebugConsole {
 public:
  static void Init();
  static void Release();
  static void Write(const std::string& s);
  static void WriteError(const std::string& s);

  static bool openConsole();
  // The console's text writer; there is none headless.
  static std::ostream* writer();
};

}  // namespace QuonCore::Util
