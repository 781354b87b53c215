#pragma once
#include <functional>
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
  // Records the address and logs it; then hands it to the opener, when the program set
  // one (the desktop's, as its host configuration allows). Main thread.
  static void OpenURL(const std::string& url);
  static void SetUrlOpener(std::function<void(const std::string&)> opener);
  static const std::string& lastOpenedUrl();
};

}  // namespace Engine
