#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/CanvasScaler.h"
#include "launch/GameMain.h"

namespace QuonTest {

// The content sources of the fixture games' bundles: an atlas, a prefab whose image
// uses it from another bundle, a prefab with no dependency, and one in a bundle that
// a test may leave out.
inline const std::map<std::string, std::string> kFixtureBundleSources = {
    {"base.bundle/assets/resources/UI/Atlas/icons.spriteatlas",
     R"({"$name": "icons", "sprites": [{"name": "a", "rect": [0, 0, 4, 4]}]})"},
    {"ui.bundle/assets/resources/UI/Main.prefab",
     R"({"components": [{"$type": "Image", "sprite": {"$asset": "assets/resources/UI/Atlas/icons.spriteatlas",
                                                       "$bundle": "base.bundle"}}]})"},
    {"ui.bundle/assets/resources/UI/Other.prefab", "{}"},
    {"lost.bundle/assets/resources/UI/Lost.prefab", "{}"},
};

// A fixture game booted as `quon run` boots one, without its loading screen: a player
// on the game's folders, the scene object "Canvas" with its scaler, and GameMain.
inline std::unique_ptr<Engine::Player> BootGame(const std::string& data, const std::string& package,
                                                const std::string& builtin) {
  Engine::PlayerConfig config;
  config.persistentDataPath = data;
  config.packageContentPath = package;
  config.builtinPath = builtin;
  auto player = std::make_unique<Engine::Player>(config);
  Engine::GameObject::Create("Canvas")->AddComponent<Engine::CanvasScaler>();
  Engine::GameObject::Create("GameMain")->AddComponent<GameMain>();
  return player;
}

}  // namespace QuonTest
