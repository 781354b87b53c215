#pragma once
#include <optional>
#include <string>

namespace Engine {

// The running application as the current player's configuration describes it; empty
// values without a player.
class Application {
 public:
  static const std::string& persistentDataPath();
  static const std::string& packageContentPath();
  static const std::string& builtinPath();
  static const std::string& platform();
  static const std::string& version();
  static const std::string& identifier();
  // A meta-data value of the application manifest; none when absent or for an empty key.
  static std::optional<std::string> metaData(const std::string& key);
  static bool isPlaying();
  // Asks the current player to quit at the end of the frame.
  static void Quit();
  // Headless: records the address and logs it.
  static void OpenURL(const std::string& url);
  static const std::string& lastOpenedUrl();
};

}  // namespace Engine
