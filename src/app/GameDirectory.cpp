/*
 * Opens a game folder: reads app.json into a GameDirectory, checks the values the launch depends
 * on and locates the package, or returns nothing with the reason in `error`. Members absent from
 * the manifest keep the defaults of GameDirectory, and the identifier is checked after reading, so
 * a default has to pass as well. DefaultDataRoot then turns an identifier into the path of its
 * data folder.
 */
#include "GameDirectory.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/Screen.h"

namespace QuonApp {
namespace fs = std::filesystem;
namespace {

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An integer member as it is written, however large (to report it, never wrapped);
// `fallback` when absent. Throws for a value that is not an integer.
long long Integer(const nlohmann::json& object, const char* key, long long fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  // Tested first because is_number_integer() is true for unsigned values too. The cap at LLONG_MAX
  // keeps 18446744073709551615 from turning into -1.
  if (it->is_number_unsigned()) return static_cast<long long>(std::min<uint64_t>(it->get<uint64_t>(), LLONG_MAX));
  if (it->is_number_integer()) return it->get<long long>();
  throw std::invalid_argument(std::string(key) + " is not an integer");
}

}  // namespace

bool IsReverseDomainName(const std::string& id) {
  if (id.size() > 255) return false;
  int parts = 0;
  size_t start = 0;
  // The "<=" gives a trailing dot one more round: "com." comes back with start at 4, finds an
  // empty part and is refused. "com.example" ends with two parts and passes. Empty parts and "/"
  // are both refused, so neither ".." nor a nested path gets through.
  while (start <= id.size()) {
    const size_t end = std::min(id.find('.', start), id.size());
    if (end == start || !IsAsciiAlnum(id[start])) return false;
    for (size_t i = start; i < end; ++i) {
      if (!IsAsciiAlnum(id[i]) && id[i] != '_' && id[i] != '-') return false;
    }
    ++parts;
    start = end + 1;
  }
  return parts >= 2;
}

std::optional<GameDirectory> GameDirectory::Open(const std::string& dir, std::string& error) {
  GameDirectory game;
  std::error_code ec;
  game.root = fs::absolute(dir, ec).lexically_normal().string();
  // For the file system root this leaves an empty string, so that adding "/app.json" still gives a
  // path with one slash.
  if (!game.root.empty() && game.root.back() == '/') game.root.pop_back();
  const std::string manifest = game.root + "/app.json";
  std::ifstream in(manifest);
  if (!in) {
    error = "cannot read " + manifest;
    return std::nullopt;
  }
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = manifest + " is not a JSON object";
    return std::nullopt;
  }
  // value() throws when a member has another type than its default, and Integer throws for a
  // non-integer; both end in the handler below, which names the manifest.
  try {
    game.identifier = doc.value("identifier", game.identifier);
    game.versionName = doc.value("versionName", game.versionName);
    if (doc.contains("screen")) {
      const auto& s = doc["screen"];
      // Kept as long long until the size is checked: narrowed to int first, 4294967297 would
      // usually become 1 and pass.
      const long long width = Integer(s, "width", game.screenWidth), height = Integer(s, "height", game.screenHeight);
      // The renderer holds a frame of this size: refuse what it cannot before the run.
      if (!Engine::Screen::IsValidSize(width, height)) {
        error = manifest + ": screen " + std::to_string(width) + "x" + std::to_string(height) +
                " is not a screen size (each side 1 to " + std::to_string(Engine::Screen::kMaxSide) + " pixels)";
        return std::nullopt;
      }
      game.screenWidth = static_cast<int>(width);
      game.screenHeight = static_cast<int>(height);
      // Only "portrait" selects portrait; a missing or different string means landscape.
      game.landscape = s.value("orientation", std::string("landscape")) != "portrait";
      game.referenceWidth = s.value("referenceWidth", game.referenceWidth);
      game.referenceHeight = s.value("referenceHeight", game.referenceHeight);
    }
    if (doc.contains("frameRate")) {
      const auto& f = doc["frameRate"];
      game.vSyncCount = Integer(f, "vSyncCount", game.vSyncCount);
      game.targetFrameRate = f.value("targetFrameRate", game.targetFrameRate);
    }
    if (doc.contains("metaData")) game.metaDataJson = doc["metaData"].dump();
    game.microphone = doc.value("microphone", std::string());
  } catch (const std::exception& e) {  // a member of the wrong type
    error = manifest + ": " + e.what();
    return std::nullopt;
  }
  // It names the data folder: nothing that could lead out of the user's data directory.
  if (!IsReverseDomainName(game.identifier)) {
    error = manifest + ": identifier \"" + game.identifier + "\" is not a reverse-domain name like com.example.game";
    return std::nullopt;
  }
  // A package folder takes precedence when package.zip exists beside it.
  if (fs::is_directory(game.root + "/package", ec)) {
    game.packagePath = game.root + "/package";
  } else if (fs::is_regular_file(game.root + "/package.zip", ec)) {
    game.packagePath = game.root + "/package.zip";
  } else {
    error = "no package/ folder or package.zip in " + game.root;
    return std::nullopt;
  }
  // Only the path is set; whether the folder exists is not checked here.
  game.builtinPath = game.root + "/builtin";
  return game;
}

// Appends the identifier unchanged, so it should have passed IsReverseDomainName. With HOME at
// /home/u and no XDG_DATA_HOME, com.example.game gives /home/u/.local/share/quon/com.example.game.
std::string DefaultDataRoot(const std::string& identifier) {
  std::string base;
  // A variable that is set but empty is treated as unset; otherwise the path would start directly
  // at "/quon".
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/quon/" + identifier;
}

}  // namespace QuonApp
