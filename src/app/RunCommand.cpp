#include "RunCommand.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "DevelopmentFolder.h"
#include "GameDirectory.h"
#include "PluginHost.h"
#include "engine/assets/AssetBundle.h"
#include "engine/audio/MicrophoneSignal.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/player/Player.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/FramePresenter.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/InputScript.h"
#include "engine/web/TrustedCertificates.h"
#include "launch/CoreMain.h"
#include "launch/GameMain.h"
#include "lua/LuaEnv.h"
#include "lua/LuaWatchdog.h"
#include "native/binding/NativeLibrary.h"
#include "resource/ResourceDefine.h"
#include "scriptapi/EventLogMgr.h"
#ifdef QUON_WITH_WINDOW
#include "engine/core/Screen.h"
#include "window/SdlWindow.h"
#endif

namespace QuonApp {
namespace {

// The exit statuses of a run (docs/running.md lists them).
constexpr int kStatusOk = 0;
constexpr int kStatusCannotStart = 1;  // the game folder or its data folder cannot be used
constexpr int kStatusUsage = 2;
constexpr int kStatusLaunchIncomplete = 3;  // "require 'main'" never ran to its end
constexpr int kStatusUntilNotSeen = 4;
constexpr int kStatusScriptErrors = 5;
// The longest --seconds: far beyond any run, still a deadline the clock can hold.
constexpr double kMaxSeconds = 1e9;

constexpr int kDefaultWatchdogMs = 10000;
// After a quit is asked for, how long the main thread may take to get back to the frame
// loop before the Lua code keeping it is interrupted, and then before the process gives up.
constexpr auto kQuitGrace = std::chrono::seconds(2);
constexpr auto kInterruptGrace = std::chrono::seconds(10);
// How often the supervisor looks at the Lua work in progress while the watchdog is on.
constexpr auto kWatchdogPoll = std::chrono::milliseconds(50);

// Everything `quon run` takes from its command line.
struct RunArguments {
  std::string gameDir, dataDir, logLevel = "log", until, scriptsDir, hostConfig, inputFile;
  std::string microphone, audioOut, audioDevice, eventLogServer;
  bool microphoneGiven = false;  // "" included
  long long frames = -1;
  double seconds = -1;
  int fps = 0;
  int watchdogMs = kDefaultWatchdogMs;
  int resourcePollMs = -1;  // -1: as the resource system defaults
  bool keepGoing = false;
  bool profile = false;
  bool window = false;
  bool watch = false;
  std::vector<Engine::FrameCapture::Shot> captures;
  std::vector<std::string> caFileOptions;

  int Run();
};

// Watches a run from a thread of its own. SIGINT, SIGTERM and the --seconds deadline ask
// the player to quit; when the main thread does not get back to the frame loop in time
// (a script that never returns) the Lua calls in progress are interrupted, and when even
// that does not help the process ends without its release order. A second signal ends
// the process at once. SIGINT and SIGTERM must be blocked in every thread before.
class RunSupervisor {
 public:
  RunSupervisor(Engine::Player& player, double seconds, const sigset_t& signals)
      : player_(player), signalFd_(::signalfd(-1, &signals, SFD_CLOEXEC)), doneFd_(::eventfd(0, EFD_CLOEXEC)) {
    // A negative value means no deadline; 0 is a deadline that has already passed when the thread
    // starts.
    if (seconds >= 0)
      deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Started last, when both descriptors and the deadline are in place, because Loop reads them
    // without a lock.
    thread_ = std::thread([this] { Loop(); });
  }
  ~RunSupervisor() {
    // An eventfd takes an 8-byte count, and a non-zero one wakes the poll in Loop. The thread is
    // joined before the descriptors are closed, as it polls them until then.
    const uint64_t one = 1;
    if (::write(doneFd_, &one, sizeof one) < 0) std::perror("quon run");
    thread_.join();
    ::close(signalFd_);
    ::close(doneFd_);
  }
  RunSupervisor(const RunSupervisor&) = delete;
  RunSupervisor& operator=(const RunSupervisor&) = delete;

  // The first signal received, 0 for none.
  int signal() const { return signal_.load(); }
  // Whether Lua code ran past the watchdog's limit (whether or not its hook ended it).
  bool overran() const { return overran_.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  // How far the shutdown has gone. It moves forward only, and each move sets the time at which the
  // next one falls due.
  enum class Stage { Running, Quitting, Interrupted };

  void Loop() {
    Stage stage = Stage::Running;
    Clock::time_point next = deadline_.value_or(Clock::time_point::max());
    for (;;) {
      pollfd fds[2] = {{signalFd_, POLLIN, 0}, {doneFd_, POLLIN, 0}};
      Clock::time_point wake = next;
      if (QuonLua::LuaWatchdog::limit().count() > 0) wake = std::min(wake, Clock::now() + kWatchdogPoll);
      int timeout = -1;
      if (wake != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
      }
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      CheckWatchdog();
      if (fds[0].revents) {
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) == sizeof info) {
          const int received = static_cast<int>(info.ssi_signo);
          if (signal_.load() != 0) {
            static const char kMessage[] = "quon run: second signal; exiting at once\n";
            ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
            (void)ignored;
            ::_exit(128 + received);
          }
          signal_ = received;
          std::fprintf(stderr, "quon run: %s received; quitting (again to exit at once)\n",
                       received == SIGINT ? "SIGINT" : "SIGTERM");
          if (stage == Stage::Running) {
            player_.RequestQuit();
            stage = Stage::Quitting;
            next = Clock::now() + kQuitGrace;
          }
        }
        continue;
      }
      if (ready != 0 || Clock::now() < next) continue;
      switch (stage) {
        case Stage::Running:  // the deadline
          player_.RequestQuit();
          stage = Stage::Quitting;
          next = Clock::now() + kQuitGrace;
          break;
        case Stage::Quitting:
          std::fprintf(stderr, "quon run: the scripts keep the main thread; interrupting them\n");
          QuonLua::LuaWatchdog::Interrupt();
          stage = Stage::Interrupted;
          next = Clock::now() + kInterruptGrace;
          break;
        case Stage::Interrupted:
          std::fprintf(stderr, "quon run: the scripts did not stop; exiting without the release order\n");
          ::_exit(kStatusScriptErrors);
      }
    }
  }

  // Lua work past the watchdog's limit that its hook did not end (a finalizer or a
  // message handler, where Lua runs no hooks, or a script that catches every error) is
  // interrupted and the run asked to quit; still running as long again, the process ends
  // without its release order.
  void CheckWatchdog() {
    const auto limit = QuonLua::LuaWatchdog::limit();
    const auto since = QuonLua::LuaWatchdog::busySince();
    if (limit.count() <= 0 || !since) return;
    const auto ran = Clock::now() - *since;
    if (ran < limit) return;
    if (*since != overrunSince_) {
      overrunSince_ = *since;
      overran_ = true;
      std::fprintf(stderr, "quon run: watchdog: Lua code ran longer than %lld ms; interrupting it\n",
                   static_cast<long long>(limit.count()));
      player_.RequestQuit();
      QuonLua::LuaWatchdog::Interrupt();
    } else if (ran >= 2 * limit) {
      std::fprintf(stderr, "quon run: watchdog: the Lua code did not stop; exiting without the release order\n");
      ::_exit(kStatusScriptErrors);
    }
  }

  Engine::Player& player_;
  int signalFd_;
  int doneFd_;
  std::optional<Clock::time_point> deadline_;
  std::atomic<int> signal_{0};
  Clock::time_point overrunSince_;  // the start of the stretch last interrupted
  std::atomic<bool> overran_{false};
  std::thread thread_;
};

#ifdef QUON_WITH_WINDOW
// The window lives in a module beside the program, loaded only here; it stays loaded
// until the process ends.
std::unique_ptr<Engine::FramePresenter> OpenWindow(const std::string& title, int width, int height,
                                                   std::string& error) {
  std::error_code ec;
  // The link leads to the running program itself, so the module is looked for in its folder and
  // not in the working directory.
  const std::string path =
      (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / kWindowModuleFile).string();
  // RTLD_NOW makes an unresolved function fail here, where it can be reported, instead of at its
  // first call.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto open = module ? reinterpret_cast<OpenWindowFunction>(::dlsym(module, kOpenWindowSymbol)) : nullptr;
  if (!open) {
    // Holds the reason of whichever step failed, dlopen or dlsym. Reading it also clears it, so it
    // is fetched once and kept.
    const char* why = ::dlerror();
    error = "cannot load " + path + ": " + (why ? why : "no entry point");
    return nullptr;
  }
  // The module writes its reason here; starting empty keeps it a valid text if nothing is written.
  char why[512] = "";
  std::unique_ptr<Engine::FramePresenter> window(open(title.c_str(), width, height, why, sizeof why));
  if (!window) error = why;
  return window;
}
#endif

// Why a PNG could not be written to `path`, "" when it can: its folder must exist and be
// writable, and the path must not be a folder or some other file it cannot replace.
std::string CannotWrite(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(path);
  if (fs::is_directory(file, ec)) return "it is a folder";
  if (fs::exists(file, ec) && ::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (!fs::is_directory(folder, ec)) return "no folder " + folder.string();
  if (::access(folder.c_str(), W_OK) != 0) return folder.string() + ": " + std::strerror(errno);
  return {};
}

// Whether a window could show anywhere: SDL would otherwise fall back to a driver that
// shows nothing.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// Tells the desktop plugin the host's facts before the framework binds it; false with
// the plugin's reason when it refuses them (a missing plugin is only warned about).
bool ConfigurePlugin(const nlohmann::json& facts, std::string& refusal) {
  using Control = int (*)(const char*, const char*);
  auto control = reinterpret_cast<Control>(QuonCore::Native::NativeLibrary::Bind("HostControl"));
  if (!control) {
    Engine::Log::Warning("quon run: the native plugin library is not available");
    return true;
  }
  if (control("configure", facts.dump().c_str())) return true;
  using LastError = const char* (*)();
  auto lastError = reinterpret_cast<LastError>(QuonCore::Native::NativeLibrary::Bind("HostLastError"));
  const char* reason = lastError ? lastError() : nullptr;
  refusal = reason ? reason : "unknown reason";
  return false;
}

int RunArguments::Run() {
  if (resourcePollMs >= 0) QuonCore::Resource::ResourceDefine::pollMilliseconds = resourcePollMs;
  if (!eventLogServer.empty()) Game::Utils::EventLogMgr::SetServer(eventLogServer);
  std::vector<std::pair<std::string, std::string>> caFiles;  // where given, the file
  for (const auto& file : caFileOptions) caFiles.emplace_back("--ca-file", file);
#ifndef QUON_WITH_WINDOW
  if (window) {
    std::fprintf(stderr, "quon run: --window: this build has no window support (it needs libsdl2-dev)\n");
    return kStatusUsage;
  }
#endif
  if (const char* env = std::getenv("QUON_CA_FILE"); env && *env) caFiles.emplace_back("QUON_CA_FILE", env);
  for (const auto& [where, file] : caFiles) {
    const std::string why = Engine::TrustedCertificates::AddFile(file);
    if (!why.empty()) {
      std::fprintf(stderr, "quon run: %s: %s\n", where.c_str(), why.c_str());
      return kStatusUsage;
    }
  }
  Engine::LogType level;
  if (!Engine::ParseLogType(logLevel, level)) {
    std::fprintf(stderr, "quon run: unknown log level %s\n", logLevel.c_str());
    return kStatusUsage;
  }
  Engine::Log::SetConsoleLevel(level);

  std::optional<Engine::InputScript> input;
  if (!inputFile.empty()) {
    std::string why;
    const auto text = Engine::ReadWholeFile(inputFile, &why);  // regular files only: a FIFO would block
    if (!text) {
      std::fprintf(stderr, "quon run: cannot read %s: %s\n", inputFile.c_str(), why.c_str());
      return kStatusUsage;
    }
    input =
        Engine::InputScript::Parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), &why);
    if (!input) {
      std::fprintf(stderr, "quon run: %s: %s\n", inputFile.c_str(), why.c_str());
      return kStatusUsage;
    }
  }
  // Every picture the run is for must have a place to go before it starts.
  bool scriptCaptures = false;
  for (const auto& action : input ? input->actions : std::vector<Engine::InputAction>{}) {
    if (action.kind != Engine::InputAction::Kind::Capture) continue;
    scriptCaptures = true;
    if (const std::string why = CannotWrite(action.text); !why.empty()) {
      std::fprintf(stderr, "quon run: %s: line %d: cannot write %s: %s\n", inputFile.c_str(), action.line,
                   action.text.c_str(), why.c_str());
      return kStatusUsage;
    }
  }
  for (const auto& shot : captures) {
    if (const std::string why = CannotWrite(shot.path); !why.empty()) {
      std::fprintf(stderr, "quon run: --capture %lld:%s: cannot write it: %s\n", static_cast<long long>(shot.frame),
                   shot.path.c_str(), why.c_str());
      return kStatusUsage;
    }
  }
  if (window && !HasDisplay()) {
    std::fprintf(
        stderr,
        "quon run: --window: cannot start the video: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return kStatusCannotStart;
  }

  std::string error;
  auto game = GameDirectory::Open(gameDir, error);
  if (!game) {
    std::fprintf(stderr, "quon run: %s\n", error.c_str());
    return kStatusCannotStart;
  }
  const std::string appRoot = DefaultDataRoot(game->identifier);
  if (dataDir.empty()) dataDir = appRoot + "/files";
  std::error_code ec;
  for (const std::string& folder : {dataDir, appRoot + "/internal"}) {
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
      std::fprintf(stderr, "quon run: cannot make the data folder %s\n", folder.c_str());
      return kStatusCannotStart;
    }
  }
  if (DevelopmentFolder::IsDevelopment(game->packagePath)) {
    // Scripts load from the folder as they are; changed content is rebuilt first.
    const std::string looseScripts = game->root + "/" + DevelopmentFolder::kScripts;
    if (scriptsDir.empty() && std::filesystem::is_directory(looseScripts, ec)) scriptsDir = looseScripts;
    bool rebuilt = false;
    if (!DevelopmentFolder::RefreshContent(game->root, game->packagePath, rebuilt, error)) {
      std::fprintf(stderr, "quon run: %s\n", error.c_str());
      return kStatusCannotStart;
    }
    if (rebuilt) std::fprintf(stderr, "quon run: rebuilt %s/%s\n", game->root.c_str(), DevelopmentFolder::kContent);
  }
  if (!scriptsDir.empty() && !std::filesystem::is_directory(scriptsDir, ec)) {
    std::fprintf(stderr, "quon run: --scripts %s is not a folder\n", scriptsDir.c_str());
    return kStatusCannotStart;
  }
  if (watch && scriptsDir.empty()) {
    std::fprintf(stderr,
                 "quon run: --watch needs loose scripts: --scripts DIR, or a development game folder with "
                 "scripts/\n");
    return kStatusUsage;
  }

  Engine::PlayerConfig config;
  config.persistentDataPath = std::filesystem::absolute(dataDir, ec).lexically_normal().string();
  config.packageContentPath = game->packagePath;
  config.builtinPath = game->builtinPath;
  config.preferencesPath = appRoot + "/prefs.json";
  config.identifier = game->identifier;
  config.version = game->versionName;
  config.screenWidth = game->screenWidth;
  config.screenHeight = game->screenHeight;
  config.vSyncCount = static_cast<int>(std::clamp(game->vSyncCount, 0LL, 4LL));
  if (config.vSyncCount != game->vSyncCount) {
    Engine::Log::Warning("quon run: vSyncCount " + std::to_string(game->vSyncCount) + " is outside 0-4; using " +
                         std::to_string(config.vSyncCount));
  }
  config.targetFrameRate = fps > 0 ? fps : game->targetFrameRate;
  // Meta-data values are texts; other kinds keep their JSON form.
  const auto metaData = nlohmann::json::parse(game->metaDataJson, nullptr, false);
  if (metaData.is_object()) {
    for (const auto& [key, value] : metaData.items()) {
      config.metaData[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
  }

  // The microphone of app.json names its WAV file relative to the game directory.
  if (!microphoneGiven) {
    microphone = game->microphone;
    if (microphone.rfind("wav:", 0) == 0 && !microphone.substr(4).empty() && microphone[4] != '/') {
      microphone = "wav:" + game->root + "/" + microphone.substr(4);
    }
  }
  std::string micError;
  // A WAV file that cannot be used gives a silent microphone and an error: not what was asked.
  if (!Engine::MicrophoneSignal::Parse(microphone, &micError) || !micError.empty()) {
    std::fprintf(stderr, "quon run: %s\n", micError.c_str());
    return kStatusUsage;
  }
  config.audio.microphone = microphone;
  config.audio.outputWavPath = audioOut;
  config.audio.device = audioDevice;

  // Blocked before any thread starts, so that they reach only the supervisor.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::string refusal;
  if (!ConfigurePlugin({{"internalStoragePath", appRoot + "/internal"},
                        {"packagePath", game->packagePath},
                        {"externalStoragePath", appRoot + "/external"},
                        {"photoAlbumPath", config.persistentDataPath + "/DCIM"},
                        {"metaData", config.metaData},
                        {"packageInfo", {{"packageName", game->identifier}, {"versionName", game->versionName}}}},
                       refusal)) {
    Engine::Log::Warning("quon run: the native plugin refused its configuration: " + refusal);
  }
  // What a phone's user and system would decide; a file the run cannot use stops it.
  if (hostConfig.empty() && std::filesystem::is_regular_file(game->root + "/host.json", ec)) {
    hostConfig = game->root + "/host.json";
  }
  if (!hostConfig.empty()) {
    // Checked here too: without the plugin nothing else would notice a file that is not there.
    if (::access(hostConfig.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "quon run: --host: cannot read %s: %s\n", hostConfig.c_str(), std::strerror(errno));
      return kStatusUsage;
    }
  }
  if (!hostConfig.empty() &&
      !ConfigurePlugin({{"hostConfigPath", std::filesystem::absolute(hostConfig, ec).string()}}, refusal)) {
    std::fprintf(stderr, "quon run: %s: %s\n", hostConfig.c_str(), refusal.c_str());
    return kStatusUsage;
  }

  Engine::Player player(config);
  PluginHost pluginHost(player);
  std::unique_ptr<Engine::FramePresenter> presenter;
#ifdef QUON_WITH_WINDOW
  if (window) {
    std::string why;
    presenter = OpenWindow("quon run: " + game->identifier, config.screenWidth, config.screenHeight, why);
    if (!presenter) {
      std::fprintf(stderr, "quon run: --window: %s\n", why.c_str());
      return kStatusCannotStart;
    }
    pluginHost.UseClipboardOf(presenter.get());
  }
#endif
  // What the game shows: the screenshot function, the captured frames and the window draw it.
  Engine::SoftwareRenderer renderer;
  Engine::FrameCapture capture(renderer);
  for (const auto& shot : captures) capture.Add(shot);
  Engine::ScreenCapture::SetFrameSource(
      [&renderer](int width, int height, std::vector<uint8_t>& rgba) { renderer.Render(width, height, rgba); });
  // The window's input goes where an input script's goes, on the frame after it arrived.
  std::weak_ptr<Engine::InputScriptPlayer> inputPlayer;
  std::shared_ptr<Engine::InputScriptPlayer> scriptKept;  // read once more after the run
  std::vector<uint8_t> shown;
  std::vector<Engine::InputAction> arrived;
  if (!captures.empty() || scriptCaptures || presenter) {
    player.SetFrameEndListener([&] {
      const int failures = capture.failures();
      capture.OnFrameEnd(Engine::Time::frameCount());
      if (capture.failures() > failures) player.RequestQuit();  // what the run was for cannot be had
      if (!presenter) return;
      const int width = std::max(1, Engine::Screen::width()), height = std::max(1, Engine::Screen::height());
      renderer.Render(width, height, shown);
      pluginHost.DrawEditBox(renderer, width, height, shown);
      arrived.clear();
      if (!presenter->Present(width, height, shown, arrived) && !player.quitRequested()) {
        Engine::Log::Info("quon run: the window was closed");
        pluginHost.Terminate();
      }
      if (auto input = inputPlayer.lock())
        for (auto& a : arrived) input->Enqueue(std::move(a));
    });
  }
  QuonCore::CoreMain::SetStepListener([](std::string_view step) { Engine::Log::Info("quon: " + std::string(step)); });

  // What the exit status tells.
  std::atomic<bool> untilSeen{false};
  bool launchCompleted = false;
  std::string launchFailure = "the launch had not finished when the run ended";
  int scriptErrors = 0;
  std::string firstScriptError;
  std::string overrun;

  // CI runs of a game end as soon as it has shown what they wait for.
  const int untilSubscription =
      until.empty() ? 0 : Engine::Log::Subscribe([until = until, &untilSeen, &player](const Engine::LogMessage& m) {
        if (m.text.find(until) == std::string::npos) return;
        untilSeen = true;
        player.RequestQuit();
      });
  QuonLua::LuaEnv::SetErrorListener([&](const std::string& message, const std::string& traceback) {
    // The console has just shown the message; its traceback follows it there too.
    if (!traceback.empty() && level <= Engine::LogType::Error) std::fprintf(stderr, "%s\n", traceback.c_str());
    if (scriptErrors++ == 0) firstScriptError = message;
    if (!keepGoing) player.RequestQuit();
  });
  QuonLua::LuaWatchdog::SetLimit(std::chrono::milliseconds(watchdogMs));
  QuonLua::LuaWatchdog::SetOverrunListener([&](const std::string& message) {
    if (overrun.empty()) overrun = message;
    player.RequestQuit();
  });

  // The boot scene: the canvas and the boot component, configured before it wakes.
  auto gameMain = GameMain::CreateBootScene({game->referenceWidth, game->referenceHeight});
  gameMain->isLandscape = game->landscape;
  if (!scriptsDir.empty())
    gameMain->looseScriptsPath = std::filesystem::absolute(scriptsDir, ec).lexically_normal().string();
  gameMain->watchScripts = watch;
  gameMain->onLaunchEnded = [&](const std::string& failure) {
    launchCompleted = failure.empty();
    if (launchCompleted) {
      Engine::Log::Info("quon: the launch completed at frame " + std::to_string(Engine::Time::frameCount()));
      return;
    }
    launchFailure = failure;
    Engine::Log::Error("quon run: the launch did not complete: " + failure);
    player.RequestQuit();  // it would wait on the loading screen for ever
  };
  gameMain->gameObject()->SetActive(true);
  // Made after the boot component, so each frame's events follow the game's update.
  if (input || presenter) {
    auto scriptPlayer = Engine::GameObject::Create("InputScript")->AddComponent<Engine::InputScriptPlayer>();
    if (input) scriptPlayer->SetScript(*input);
    scriptPlayer->SetHostHandler([&pluginHost, &capture](const Engine::InputAction& a) {
      // Written at the end of the frame the script stands at, as --capture shots are.
      if (a.kind == Engine::InputAction::Kind::Capture) {
        capture.Add({Engine::Time::frameCount(), a.text});
        return true;
      }
      return pluginHost.Take(a);
    });
    inputPlayer = scriptPlayer;
    scriptKept = scriptPlayer;
  }

  int signal = 0;
  {
    RunSupervisor supervisor(player, seconds, signals);
    Engine::Player::RunOptions options;
    options.maxFrames = frames;
    options.maxSeconds = seconds;
    player.Run(options);
    signal = supervisor.signal();
    if (supervisor.overran() && overrun.empty())
      overrun = "watchdog: Lua code ran longer than " + std::to_string(watchdogMs) + " ms";
  }
  if (untilSubscription) Engine::Log::Unsubscribe(untilSubscription);
  QuonCore::CoreMain::SetStepListener(nullptr);
  QuonLua::LuaEnv::SetErrorListener(nullptr);
  QuonLua::LuaWatchdog::SetOverrunListener(nullptr);
  player.SetFrameEndListener(nullptr);
  Engine::ScreenCapture::SetFrameSource(nullptr);
  for (const auto& shot : capture.Pending()) {
    std::fprintf(stderr, "quon run: frame %lld was not captured to %s: the run ended at frame %lld\n",
                 static_cast<long long>(shot.frame), shot.path.c_str(),
                 static_cast<long long>(Engine::Time::frameCount()));
  }
  if (scriptKept && !scriptKept->pendingWait().empty()) {
    std::fprintf(stderr, "quon run: %s: the run ended while the script waited for \"%s\"\n", inputFile.c_str(),
                 scriptKept->pendingWait().c_str());
  }
  Engine::Log::Info("quon: stopped after " + std::to_string(Engine::Time::frameCount()) + " frames");
  if (profile) std::fprintf(stdout, "quon: profile\n%s", Engine::Profiler::Report().c_str());

  // The run stopped at the failed shot, whatever it had reached.
  if (capture.failures() > 0) {
    std::fprintf(stderr, "quon run: %d --capture file%s could not be written\n", capture.failures(),
                 capture.failures() == 1 ? "" : "s");
    return kStatusCannotStart;
  }
  if (!untilSeen && !launchCompleted) {
    std::fprintf(stderr, "quon run: the launch did not complete: %s\n", launchFailure.c_str());
    return kStatusLaunchIncomplete;
  }
  if (!overrun.empty()) std::fprintf(stderr, "quon run: %s\n", overrun.c_str());
  if (scriptErrors > 0 || !overrun.empty()) {
    std::fprintf(stderr, "quon run: %d script error%s reported; the first: %s\n", scriptErrors,
                 scriptErrors == 1 ? "" : "s", firstScriptError.empty() ? overrun.c_str() : firstScriptError.c_str());
    return kStatusScriptErrors;
  }
  if (!until.empty() && !untilSeen) {
    std::fprintf(stderr, "quon run: \"%s\" never appeared in the log\n", until.c_str());
    return kStatusUntilNotSeen;
  }
  return signal ? 128 + signal : kStatusOk;
}

}  // namespace

void AddRunCommand(CLI::App& quon) {
  CLI::App* run = AddCommand(quon, "run", "run a game");
  run->footer("Exit statuses: docs/running.md.");
  auto a = std::make_shared<RunArguments>();
  run->add_option("GAME_DIR", a->gameDir, "the game folder (app.json, package/, builtin/)")->required();
  run->add_option("--data", a->dataDir, "the data folder; default the game's own below XDG_DATA_HOME")
      ->type_name("DIR");
  CLI::Option* frames = run->add_option("--frames", a->frames, "run N frames, fixed-step")
                            ->type_name("N")
                            ->check(Within(0LL, std::numeric_limits<long long>::max()));
  CLI::Option* seconds = run->add_option("--seconds", a->seconds, "run S seconds of real time, paced")
                             ->type_name("S")
                             ->check(Within(0.0, kMaxSeconds));
  frames->excludes(seconds);
  run->add_option("--fps", a->fps, "the target frame rate; 0 for app.json's")->type_name("F")->check(Within(0, 1000));
  run->add_option("--log-level", a->logLevel, "the least level the console shows")
      ->type_name("log|warning|error|exception|assert")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](const std::string& v) {
            Engine::LogType level;
            return Engine::ParseLogType(v, level) ? std::string() : "unknown log level " + v;
          },
          ""));
  run->add_option("--until", a->until, "stop after the frame that logs a line containing TEXT")->type_name("TEXT");
  run->add_option("--mic", a->microphone, "what the microphone hears; default app.json \"microphone\"")
      ->type_name("tone:HZ|wav:PATH|none")
      ->each([a](const std::string&) { a->microphoneGiven = true; });
  run->add_option("--audio-out", a->audioOut, "also write the audio mix to a WAV file")->type_name("FILE.wav");
  run->add_option("--audio-device", a->audioDevice, "also play the mix on a sound device")
      ->type_name("alsa[:NAME]")
      ->check(CLI::Validator(
          [](const std::string& v) {
            return v == "alsa" || v.starts_with("alsa:")
                       ? std::string()
                       : "unknown audio device " + v + " (expected alsa or alsa:NAME)";
          },
          ""));
  run->add_option("--watchdog", a->watchdogMs, "end a Lua call that runs longer; 0 for none")
      ->type_name("MS")
      ->capture_default_str()
      ->check(Within(0, 24 * 3600 * 1000));
  run->add_flag("--keep-going", a->keepGoing, "run on past script errors; they still fail the run");
  run->add_flag("--profile", a->profile, "print the profiler's samples at quit");
  run->add_option("--scripts", a->scriptsDir, "load Lua modules from DIR before the script archive")->type_name("DIR");
  run->add_flag("--watch", a->watch, "restart the scripts in place when a loose script changes");
  run->add_option("--resource-poll-ms", a->resourcePollMs, "resource wait checks; 0 = every frame")
      ->type_name("MS")
      ->check(Within(0, 60000));
  run->add_option("--event-log-server", a->eventLogServer, "where event reports go")
      ->type_name("URL")
      ->check(CLI::Validator(
          [](const std::string& v) {
            std::string why;
            return Game::Utils::EventLogMgr::IsServerAddress(v, why) ? std::string() : why;
          },
          ""));
  run->add_option("--host", a->hostConfig, "the plugin's host configuration; default GAME_DIR/host.json")
      ->type_name("FILE");
  run->add_option("--input", a->inputFile, "timed taps, drags, scrolls, keys and text; see docs/running.md")
      ->type_name("FILE");
  run->add_option_function<std::vector<std::string>>(
         "--capture",
         [a](const std::vector<std::string>& shots) {
           for (const auto& text : shots) {
             auto shot = Engine::FrameCapture::Parse(text);
             if (!shot) throw CLI::ValidationError("--capture", text + " is not FRAME:PATH.png with FRAME from 1");
             a->captures.push_back(*shot);
           }
         },
         "write the drawn screen at the end of that frame; repeatable")
      ->type_name("FRAME:PATH.png")
      ->allow_extra_args(false);
  run->add_flag("--window", a->window, "show the screen in a window; its mouse and keys are input");
  run->add_option("--ca-file", a->caFileOptions,
                  "also trust its PEM certificates for HTTPS (or QUON_CA_FILE); repeatable")
      ->type_name("FILE")
      ->allow_extra_args(false);
  OnRun(*run, [a] { return a->Run(); });
}

}  // namespace QuonApp
