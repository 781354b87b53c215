#pragma once
#include <memory>
#include <string>

#include "launch/GameMain.h"
#include "engine/GameObject.h"
#include "engine/Player.h"
#include "engine/ui/CanvasScaler.h"

namespace QuonTest {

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
