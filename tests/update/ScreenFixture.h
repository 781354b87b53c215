#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "TempDir.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"

namespace QuonTest {

// A player whose built-in folder is a fresh temp folder, with the boot scene's
// "Canvas"; screens' templates are written into it by the test.
struct ScreenFixture : ::testing::Test {
  TempDir dir;
  LogCapture log;
  std::unique_ptr<Engine::Player> player;
  std::shared_ptr<Engine::GameObject> canvas;

  static Engine::PlayerConfig Config(const TempDir& dir) {
    Engine::PlayerConfig config;
    config.persistentDataPath = dir / "data";
    config.packageContentPath = dir / "package";
    config.builtinPath = dir / "builtin";
    return config;
  }

  void SetUp() override {
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "package");
    std::filesystem::create_directories(dir / "builtin");
    Engine::BuiltinResources::ClearCache();
    player = std::make_unique<Engine::Player>(Config(dir));
    canvas = Engine::GameObject::Create("Canvas");
  }
  void TearDown() override {
    player.reset();
    Engine::BuiltinResources::ClearCache();
  }

  // Writes a built-in file, e.g. WriteBuiltin("Builtin/UI/Notify/NotifyView.prefab", json).
  void WriteBuiltin(const std::string& path, const std::string& content) {
    const std::string full = dir / ("builtin/" + path);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    WriteFile(full, content);
  }
};

}  // namespace QuonTest
