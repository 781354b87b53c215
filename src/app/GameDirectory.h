#pragma once
#include <optional>
#include <string>

namespace QuonApp {

// A game directory as `quon run` takes it: app.json, package/ (or package.zip), builtin/.
struct GameDirectory {
  std::string root;
  std::string identifier = "com.quon.game";
  std::string versionName = "1.0.0";
  std::string packagePath;
  std::string builtinPath;
  int screenWidth = 1920;
  int screenHeight = 1080;
  bool landscape = true;
  long long vSyncCount = 0;  // as written (clamped by the run, which reports it)
  int targetFrameRate = -1;
  float referenceWidth = 1280;
  float referenceHeight = 720;
  std::string metaDataJson = "{}";
  std::string microphone;  // "wav:PATH" (relative to the game directory), "tone:HZ", "none"; empty for silence

  // Reads GAME_DIR/app.json; on failure returns none and sets `error`.
  static std::optional<GameDirectory> Open(const std::string& dir, std::string& error);
};

// Dot-separated parts of ASCII letters, digits, "_" and "-", each starting with a letter
// or digit, at least two of them ("com.example.game").
bool IsReverseDomainName(const std::string& id);

// The data folder for an identifier under the user's data directory (XDG).
std::string DefaultDataRoot(const std::string& identifier);

}  // namespace QuonApp
