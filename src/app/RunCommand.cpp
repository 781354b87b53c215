#include "RunCommand.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "GameDirectory.h"
#include "launch/CoreMain.h"
#include "launch/GameMain.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/InputScript.h"
#include "engine/ui/RectTransform.h"
#include "native/binding/NativeLibrary.h"
#include "update/InitCustomGameLoading.h"

namespace QuonApp {
namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop.store(true); }

void Usage() {
  std::fprintf(stderr,
               "usage: quon run GAME_DIR [--data DIR] [--frames N | --seconds S] [--fps F] [--log-level L]\n"
               "                [--until TEXT]   (stop after the frame that logs a line containing TEXT)\n"
               "                [--input FILE]   (timed taps, drags, scrolls, keys and text; see README)\n");
}

// Tells the desktop plugin the host's facts before the framework binds it.
void ConfigurePlugin(const nlohmann::json& facts) {
  using Control = int (*)(const char*, const char*);
  auto control = reinterpret_cast<Control>(QuonCore::Native::NativeLibrary::Bind("HostControl"));
  if (!control) {
    Engine::Log::Warning("quon run: the native plugin library is not available");
    return;
  }
  if (!control("configure", facts.dump().c_str()))
    Engine::Log::Warning("quon run: the native plugin refused its configuration");
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  std::string gameDir, dataDir, logLevel = "log", until, inputFile;
  long long frames = -1;
  double seconds = -1;
  int fps = 0;
  // Options that take a value, each parsed into its variable.
  const std::pair<const char*, std::function<void(const std::string&)>> valued[] = {
      {"--data", [&](const std::string& v) { dataDir = v; }},
      {"--frames", [&](const std::string& v) { frames = std::stoll(v); }},
      {"--seconds", [&](const std::string& v) { seconds = std::stod(v); }},
      {"--fps", [&](const std::string& v) { fps = std::stoi(v); }},
      {"--log-level", [&](const std::string& v) { logLevel = v; }},
      {"--until", [&](const std::string& v) { until = v; }},
      {"--input", [&](const std::string& v) { inputFile = v; }},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto option = std::find_if(std::begin(valued), std::end(valued), [&](const auto& o) { return a == o.first; });
    if (option != std::end(valued)) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "quon run: %s needs a value\n", a.c_str());
        return 2;
      }
      try {
        option->second(args[++i]);
      } catch (const std::exception&) {
        std::fprintf(stderr, "quon run: bad value for %s\n", a.c_str());
        return 2;
      }
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quon run: unknown option %s\n", a.c_str());
      Usage();
      return 2;
    } else if (gameDir.empty()) {
      gameDir = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (gameDir.empty()) {
    Usage();
    return 2;
  }
  Engine::LogType level;
  if (!Engine::ParseLogType(logLevel, level)) {
    std::fprintf(stderr, "quon run: unknown log level %s\n", logLevel.c_str());
    return 2;
  }
  Engine::Log::SetConsoleLevel(level);

  std::optional<Engine::InputScript> input;
  if (!inputFile.empty()) {
    std::ifstream in(inputFile, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "quon run: cannot read %s\n", inputFile.c_str());
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    input = Engine::InputScript::Parse(text.str(), &why);
    if (!input) {
      std::fprintf(stderr, "quon run: %s: %s\n", inputFile.c_str(), why.c_str());
      return 2;
    }
  }

  std::string error;
  auto game = GameDirectory::Open(gameDir, error);
  if (!game) {
    std::fprintf(stderr, "quon run: %s\n", error.c_str());
    return 1;
  }
  const std::string appRoot = DefaultDataRoot(game->identifier);
  if (dataDir.empty()) dataDir = appRoot + "/files";
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  std::filesystem::create_directories(appRoot + "/internal", ec);

  Engine::PlayerConfig config;
  config.persistentDataPath = std::filesystem::absolute(dataDir, ec).lexically_normal().string();
  config.packageContentPath = game->packagePath;
  config.builtinPath = game->builtinPath;
  config.preferencesPath = appRoot + "/prefs.json";
  config.identifier = game->identifier;
  config.version = game->versionName;
  config.screenWidth = game->screenWidth;
  config.screenHeight = game->screenHeight;
  config.vSyncCount = game->vSyncCount;
  config.targetFrameRate = fps > 0 ? fps : game->targetFrameRate;
  // Meta-data values are texts; other kinds keep their JSON form.
  const auto metaData = nlohmann::json::parse(game->metaDataJson, nullptr, false);
  if (metaData.is_object()) {
    for (const auto& [key, value] : metaData.items()) {
      config.metaData[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
  }

  ConfigurePlugin({{"internalStoragePath", appRoot + "/internal"}, {"packagePath", game->packagePath}});

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  Engine::Player player(config);
  QuonCore::CoreMain::SetStepListener([](std::string_view step) { Engine::Log::Info("quon: " + std::string(step)); });

  // CI runs of a game end as soon as it has shown what they wait for.
  const int untilSubscription = until.empty() ? 0 : Engine::Log::Subscribe([&until](const Engine::LogMessage& m) {
    if (m.text.find(until) != std::string::npos) g_stop.store(true);
  });

  // The boot scene: the canvas and the boot component, configured before it wakes.
  auto canvas = Engine::GameObject::Create("Canvas");
  auto scaler = canvas->AddComponent<Engine::CanvasScaler>();
  scaler->referenceResolution = {game->referenceWidth, game->referenceHeight};
  canvas->AddComponent<Engine::Canvas>();
  canvas->AddComponent<Engine::RectTransform>();
  Engine::GameObject::Create("InitCustomGameLoading")->AddComponent<InitCustomGameLoading>();
  auto boot = Engine::GameObject::Create("GameMain");
  boot->SetActive(false);
  auto gameMain = boot->AddComponent<GameMain>();
  gameMain->isLandscape = game->landscape;
  boot->SetActive(true);
  // Made after the boot component, so each frame's events follow the game's update.
  if (input) Engine::GameObject::Create("InputScript")->AddComponent<Engine::InputScriptPlayer>()->SetScript(*input);

  Engine::Player::RunOptions options;
  options.maxFrames = frames;
  options.maxSeconds = seconds;
  options.stopFlag = &g_stop;
  player.Run(options);
  if (untilSubscription) Engine::Log::Unsubscribe(untilSubscription);
  QuonCore::CoreMain::SetStepListener(nullptr);
  Engine::Log::Info("quon: stopped after " + std::to_string(Engine::Time::frameCount()) + " frames");
  return 0;
}

}  // namespace QuonApp
