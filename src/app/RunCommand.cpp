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
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "DevelopmentFolder.h"
#include "GameDirectory.h"
#include "PluginHost.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"
#include "engine/core/Profiler.h"
#include "engine/render/ScreenCapture.h"
#include "engine/audio/MicrophoneSignal.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/FramePresenter.h"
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
#include "window/SdlWindow.h"
#include "engine/core/Screen.h"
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
// A value refused with the reason (the number parsers' own texts say nothing).
struct BadValue : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// The longest --seconds: far beyond any run, still a deadline the clock can hold.
constexpr double kMaxSeconds = 1e9;

constexpr int kDefaultWatchdogMs = 10000;
// After a quit is asked for, how long the main thread may take to get back to the frame
// loop before the Lua code keeping it is interrupted, and then before the process gives up.
constexpr auto kQuitGrace = std::chrono::seconds(2);
constexpr auto kInterruptGrace = std::chrono::seconds(10);
// How often the supervisor looks at the Lua work in progress while the watchdog is on.
constexpr auto kWatchdogPoll = std::chrono::milliseconds(50);

void Usage() {
  std::fprintf(stderr,
               "usage: quon run GAME_DIR [--data DIR] [--frames N | --seconds S] [--fps F] [--log-level L]\n"
               "                [--until TEXT]   (stop after the frame that logs a line containing TEXT)\n"
               "                [--mic tone:HZ|wav:PATH|none]   (what the microphone hears; app.json \"microphone\")\n"
               "                [--audio-out FILE.wav]   (also write the audio mix to a WAV file)\n"
               "                [--audio-device alsa[:NAME]]   (also play the mix on a sound device)\n"
               "                [--watchdog MS]  (end a Lua call that runs longer; default %d, 0 for none)\n"
               "                [--keep-going]   (run on past script errors; they still fail the run)\n"
               "                [--profile]      (print the profiler's samples at quit)\n"
               "                [--scripts DIR]  (load Lua modules from DIR before the script archive)\n"
               "                [--watch]        (restart the scripts in place when a loose script changes)\n"
               "                [--resource-poll-ms MS]   (resource wait checks; 0 = every frame)\n"
               "                [--event-log-server URL]   (where event reports go)\n"
               "                [--host FILE]    (the plugin's host configuration; default GAME_DIR/host.json)\n"
               "                [--input FILE]   (timed taps, drags, scrolls, keys and text; see docs/running.md)\n"
               "                [--capture FRAME:PATH.png]   (write the drawn screen at the end of that frame; repeatable)\n"
               "                [--window]       (show the screen in a window; its mouse and keys are input)\n"
               "                [--ca-file FILE] (also trust its PEM certificates for HTTPS; or QUON_CA_FILE)\n",
               kDefaultWatchdogMs);
}

// Watches a run from a thread of its own. SIGINT, SIGTERM and the --seconds deadline ask
// the player to quit; when the main thread does not get back to the frame loop in time
// (a script that never returns) the Lua calls in progress are interrupted, and when even
// that does not help the process ends without its release order. A second signal ends
// the process at once. SIGINT and SIGTERM must be blocked in every thread before.
class RunSupervisor {
 public:
  RunSupervisor(Engine::Player& player, double seconds, const sigset_t& signals)
      : player_(player), signalFd_(::signalfd(-1, &signals, SFD_CLOEXEC)), doneFd_(::eventfd(0, EFD_CLOEXEC)) {
    if (seconds >= 0)
      deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    thread_ = std::thread([this] { Loop(); });
  }
  ~RunSupervisor() {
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
  const std::string path =
      (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / kWindowModuleFile).string();
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto open = module ? reinterpret_cast<OpenWindowFunction>(::dlsym(module, kOpenWindowSymbol)) : nullptr;
  if (!open) {
    const char* why = ::dlerror();
    error = "cannot load " + path + ": " + (why ? why : "no entry point");
    return nullptr;
  }
  char why[512] = "";
  std::unique_ptr<Engine::FramePresenter> window(open(title.c_str(), width, height, why, sizeof why));
  if (!window) error = why;
  return window;
}
#endif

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

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  std::string gameDir, dataDir, logLevel = "log", until, scriptsDir, hostConfig, inputFile;
  std::string microphone, audioOut, audioDevice;
  bool microphoneGiven = false;
  long long frames = -1;
  double seconds = -1;
  int fps = 0;
  int watchdogMs = kDefaultWatchdogMs;
  bool keepGoing = false;
  bool profile = false;
  bool window = false;
  bool watch = false;
  std::vector<Engine::FrameCapture::Shot> captures;
  std::vector<std::pair<std::string, std::string>> caFiles;  // where given, the file
  // Options that take a value, each parsed into its variable.
  const std::pair<const char*, std::function<void(const std::string&)>> valued[] = {
      {"--data", [&](const std::string& v) { dataDir = v; }},
      {"--frames",
       [&](const std::string& v) {
         frames = std::stoll(v);
         if (frames < 0) throw std::out_of_range(v);
       }},
      {"--seconds",
       [&](const std::string& v) {
         seconds = std::stod(v);
         if (!(seconds >= 0 && seconds <= kMaxSeconds)) throw std::out_of_range(v);  // also NaN
       }},
      {"--fps", [&](const std::string& v) { fps = std::stoi(v); }},
      {"--log-level", [&](const std::string& v) { logLevel = v; }},
      {"--until", [&](const std::string& v) { until = v; }},
      {"--mic",
       [&](const std::string& v) {
         microphone = v;
         microphoneGiven = true;
       }},
      {"--audio-out", [&](const std::string& v) { audioOut = v; }},
      {"--audio-device", [&](const std::string& v) { audioDevice = v; }},
      {"--scripts", [&](const std::string& v) { scriptsDir = v; }},
      {"--watchdog",
       [&](const std::string& v) {
         size_t used = 0;
         watchdogMs = std::stoi(v, &used);
         if (used != v.size() || watchdogMs < 0) throw std::invalid_argument(v);
       }},
      {"--resource-poll-ms",
       [&](const std::string& v) {
         const int ms = std::stoi(v);
         if (ms < 0 || ms > 60000) throw std::out_of_range(v);
         QuonCore::Resource::ResourceDefine::pollMilliseconds = ms;
       }},
      {"--event-log-server",
       [&](const std::string& v) {
         std::string why;
         if (!Game::Utils::EventLogMgr::IsServerAddress(v, why)) throw BadValue(why);
         Game::Utils::EventLogMgr::SetServer(v);
       }},
      {"--host", [&](const std::string& v) { hostConfig = v; }},
      {"--input", [&](const std::string& v) { inputFile = v; }},
      {"--ca-file", [&](const std::string& v) { caFiles.emplace_back("--ca-file", v); }},
      {"--capture",
       [&](const std::string& v) {
         auto shot = Engine::FrameCapture::Parse(v);
         if (!shot) throw std::invalid_argument(v);
         captures.push_back(*shot);
       }},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto option = std::find_if(std::begin(valued), std::end(valued), [&](const auto& o) { return a == o.first; });
    if (option != std::end(valued)) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "quon run: %s needs a value\n", a.c_str());
        return kStatusUsage;
      }
      try {
        option->second(args[++i]);
      } catch (const BadValue& e) {
        std::fprintf(stderr, "quon run: bad value for %s: %s\n", a.c_str(), e.what());
        return kStatusUsage;
      } catch (const std::exception&) {
        std::fprintf(stderr, "quon run: bad value for %s\n", a.c_str());
        return kStatusUsage;
      }
    } else if (a == "--keep-going") {
      keepGoing = true;
    } else if (a == "--profile") {
      profile = true;
    } else if (a == "--window") {
      window = true;
    } else if (a == "--watch") {
      watch = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      return kStatusOk;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quon run: unknown option %s\n", a.c_str());
      Usage();
      return kStatusUsage;
    } else if (gameDir.empty()) {
      gameDir = a;
    } else {
      Usage();
      return kStatusUsage;
    }
  }
  if (gameDir.empty()) {
    Usage();
    return kStatusUsage;
  }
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
  if (!audioDevice.empty() && audioDevice != "alsa" && audioDevice.rfind("alsa:", 0) != 0) {
    std::fprintf(stderr, "quon run: unknown audio device %s (expected alsa or alsa:NAME)\n", audioDevice.c_str());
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
  if (!captures.empty() || presenter) {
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
      until.empty() ? 0 : Engine::Log::Subscribe([&until, &untilSeen, &player](const Engine::LogMessage& m) {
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
    scriptPlayer->SetHostHandler([&pluginHost](const Engine::InputAction& a) { return pluginHost.Take(a); });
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

}  // namespace QuonApp
