#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace QuonApp {

// A game folder in development mode: its package holds the marker file `develop`, which
// makes the launch skip everything that needs a content server. `quon run` then loads
// the scripts from GAME_DIR/scripts and rebuilds GAME_DIR/content into the package when
// a source is newer than the built bundles; `quon build` turns it into a shipped game.
namespace DevelopmentFolder {

inline constexpr const char* kMarker = "develop";
inline constexpr const char* kScripts = "scripts";
inline constexpr const char* kContent = "content";

// Whether the package folder carries the development marker.
bool IsDevelopment(const std::string& packagePath);

// Rebuilds ROOT/content into PACKAGE/Android/AssetBundle (and the content list
// PACKAGE/Android/Update/original.list) when a file below ROOT/content is newer than the
// built bundle table or the table is missing. False with the reason in `error` when the
// build fails; `rebuilt` tells whether it ran.
bool RefreshContent(const std::string& root, const std::string& packagePath, bool& rebuilt, std::string& error);

// Builds a content folder into PACKAGE/Android/AssetBundle with its content list.
bool BuildPackageContent(const std::string& contentDir, const std::string& packagePath, std::string& error);

// The launch background (Android/loadingbg.ktx): a KTX file of one 64x32 ETC1 image, a
// dark vertical gradient.
std::vector<uint8_t> LoadingBackground();

}  // namespace DevelopmentFolder
}  // namespace QuonApp
