// Time from process start to the demo game's first main.Update, seen from outside: a
// child process is started and the clock stops when the line the demo's main.Update
// prints once ("demo: content version ...") arrives on its output.
//
//   no update pending: `quon run` of the demo on a data folder already at version 3
//                      (configuration fetch and application-information query only)
//   two patches:       `quon run` on a fresh data folder: both patches are downloaded,
//                      checked, unpacked, merged, and the resource layer is reloaded
//   baseline:          this program started again as a bare Lua 5.4 host that runs the
//                      same scripts (version 3's) from memory: new state, require
//                      'main', main.Update
//   start alone:       `quon --version` and this program with `--exit`, run to their
//                      end: what starting and ending each process costs by itself
//
// The demo is built with scripts/demo.sh and served by the content server in this
// process on an ephemeral port. The client runs at the demo's own frame rate, so its
// figures include the frames the launch waits (progress bar, frame tasks).
//
//   bench_launch [RUNS=5]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "ContentServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const FIRST_UPDATE_LINE = "demo: content version ";
constexpr double TIMEOUT_SECONDS = 60;

struct Launch {
  double wallMs = 0;  // from the spawn to the line
  double cpuMs = 0;   // the child's CPU time (user + system, every thread) up to the line
};

// Runs `argv` with its output (stdout and stderr) on a pipe until a line containing
// FIRST_UPDATE_LINE arrives; the times, or none when the child ends or the time-out
// passes first. The child is then stopped with `stopSignal`: SIGKILL ends it where it
// stands, so its CPU time (read from the kernel when it is reaped) is what it spent
// until then; SIGTERM lets it quit in order (and save what it saves at quit).
std::optional<Launch> TimeToFirstUpdate(const std::vector<std::string>& args, std::string* lineOut = nullptr,
                                        int stopSignal = SIGKILL) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::optional<Launch> result;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const double left = TIMEOUT_SECONDS - std::chrono::duration<double>(Clock::now() - start).count();
    pollfd wait{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    const size_t at = pending.find(FIRST_UPDATE_LINE);
    if (at != std::string::npos) {
      result = Launch{std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
      if (lineOut) {
        const size_t end = pending.find('\n', at);
        *lineOut = pending.substr(at, end == std::string::npos ? std::string::npos : end - at);
      }
      break;
    }
    // Keep only a tail long enough to hold a line start split across reads.
    if (pending.size() > 1 << 16) pending = pending.substr(pending.size() - 256);
  }
  kill(pid, result ? stopSignal : SIGKILL);
  // Drain so the child is not blocked writing while it quits.
  while (read(fds[0], buffer, sizeof buffer) > 0) {
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  if (result) result->cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  return result;
}

// Runs `args` to its end with its output discarded; its CPU time (user + system, every
// thread), or none when it cannot start or fails.
std::optional<double> CpuToExit(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The bare Lua host: every .lua file below `dir` in memory, a searcher over them,
// require 'main' and one main.Update. Prints what the scripts print.
int LuaBaseline(const std::string& dir) {
  std::map<std::string, std::string> modules;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
    std::string name = fs::relative(entry.path(), dir).replace_extension().generic_string();
    std::replace(name.begin(), name.end(), '/', '.');
    std::ifstream in(entry.path(), std::ios::binary);
    modules[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushlightuserdata(L, &modules);
  lua_pushcclosure(
      L,
      [](lua_State* S) -> int {
        auto* all = static_cast<std::map<std::string, std::string>*>(lua_touserdata(S, lua_upvalueindex(1)));
        const std::string name = luaL_checkstring(S, 1);
        const auto it = all->find(name);
        if (it == all->end()) {
          lua_pushstring(S, ("\n\tno module '" + name + "' in memory").c_str());
          return 1;
        }
        if (luaL_loadbuffer(S, it->second.data(), it->second.size(), name.c_str()) != LUA_OK) lua_error(S);
        return 1;
      },
      1);
  // Appended to package.searchers, as the client's loader is.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  lua_pushvalue(L, -3);
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
  lua_pop(L, 3);
  // Every global the scripts find undefined (the framework's tables and what they
  // register) is one inert object: every field, call and assignment is accepted and
  // does nothing (arithmetic on it gives 0), so the scripts run their own Lua work only.
  const char* inertApi =
      "local inert = setmetatable({}, {__index = function(t) return t end, __call = function(t) return t end,"
      " __newindex = function() end, __concat = function() return '' end, __tostring = function() return '' end,"
      " __len = function() return 0 end})\n"
      "local mt = getmetatable(inert)\n"
      "for _, op in ipairs({'add', 'sub', 'mul', 'div', 'mod', 'pow', 'unm', 'idiv'}) do"
      " mt['__' .. op] = function() return 0 end end\n"
      "setmetatable(_G, {__index = function() return inert end})";
  if (luaL_dostring(L, inertApi) != LUA_OK) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
  const int ok = luaL_dostring(L, "require 'main'; main.Update(1 / 30)");
  // The timing ends at the update's first line; what the inert API makes the rest of
  // the update do does not count, so an error after that line is only reported.
  if (ok != LUA_OK) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
  std::fflush(stdout);
  // Stay until stopped, like the client, so both are measured the same way.
  pause();
  lua_close(L);
  return ok == LUA_OK ? 0 : 1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int Run(const std::string& self, int runs) {
  const std::string work = (fs::temp_directory_path() / ("quon-bench-launch-" + std::to_string(getpid()))).string();
  const std::string demoScript = std::string(QUON_SOURCE_DIR) + "/scripts/demo.sh";
  const std::string quon = QUON_BINARY;
  auto cleanup = [&] {
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::remove(work + ".log", ec);
  };
  const std::string prepare =
      "bash '" + demoScript + "' prepare '" + quon + "' '" + work + "/demo' >/dev/null 2>'" + work + ".log'";
  if (std::system(prepare.c_str()) != 0) {
    // The build's log stays for a look.
    std::printf("summary: launch: not measured (scripts/demo.sh prepare failed, see %s.log)\n", work.c_str());
    return 1;
  }
  QuonApp::ContentServer::Options options;
  options.root = work + "/demo/served";
  fs::create_directories(options.root);
  QuonApp::ContentServer server(options);
  if (!server.Start()) {
    std::printf("summary: launch: not measured (%s)\n", server.error().c_str());
    cleanup();
    return 1;
  }
  const std::string render =
      "bash '" + demoScript + "' render '" + work + "/demo' " + std::to_string(server.port()) + " >/dev/null";
  if (std::system(render.c_str()) != 0) {
    std::printf("summary: launch: not measured (scripts/demo.sh render failed)\n");
    cleanup();
    return 1;
  }

  const std::string game = work + "/demo/game";
  auto client = [&](const std::string& data, const char* pollMs = nullptr) {
    std::vector<std::string> args{quon, "run", game, "--data", data, "--seconds", "120", "--log-level", "log"};
    if (pollMs) args.insert(args.end(), {"--resource-poll-ms", pollMs});
    return args;
  };
  std::vector<double> patched, current, currentFast, lua, currentCpu, currentFastCpu, luaCpu, cpuRatio;
  // The floor: the client started and ended with nothing to do (`quon --version`), and
  // the bare host's program the same way, both run to their exit.
  std::vector<double> quonStartCpu, hostStartCpu, floorRatio;
  std::string line;
  bool failed = false;
  for (int i = 0; i < runs && !failed; ++i) {
    const std::string data = work + "/data" + std::to_string(i);
    // A fresh data folder: both patches are installed before the first update; it quits
    // in order, as a player would leave it.
    const auto withPatches = TimeToFirstUpdate(client(data), &line, SIGTERM);
    // The same folder again: already at version 3.
    std::optional<Launch> noUpdate, noUpdateFast;
    if (withPatches) noUpdate = TimeToFirstUpdate(client(data));
    // And with the resource layer checking its waits every frame.
    if (noUpdate) noUpdateFast = TimeToFirstUpdate(client(data, "0"));
    const auto bare = TimeToFirstUpdate({self, "--lua-baseline", work + "/demo/src/v3/scripts"});
    const auto quonStart = CpuToExit({quon, "--version"});
    const auto hostStart = CpuToExit({self, "--exit"});
    if (!withPatches || !noUpdate || !noUpdateFast || !bare || !quonStart || !hostStart ||
        line.find("content version 3") == std::string::npos) {
      failed = true;
      break;
    }
    patched.push_back(withPatches->wallMs);
    current.push_back(noUpdate->wallMs);
    currentFast.push_back(noUpdateFast->wallMs);
    lua.push_back(bare->wallMs);
    currentCpu.push_back(noUpdate->cpuMs);
    currentFastCpu.push_back(noUpdateFast->cpuMs);
    luaCpu.push_back(bare->cpuMs);
    cpuRatio.push_back(noUpdate->cpuMs / std::max(bare->cpuMs, 1e-3));
    quonStartCpu.push_back(*quonStart);
    hostStartCpu.push_back(*hostStart);
    floorRatio.push_back(*quonStart / std::max(bare->cpuMs, 1e-3));
    std::printf(
        "run %d: two patches %.1f ms, no update %.1f ms (CPU %.1f ms; resource poll 0: %.1f ms, CPU %.1f ms), Lua "
        "alone %.1f ms (CPU %.1f ms); start and exit alone: quon CPU %.1f ms, host CPU %.1f ms\n",
        i + 1, patched.back(), current.back(), currentCpu.back(), currentFast.back(), currentFastCpu.back(), lua.back(),
        luaCpu.back(), quonStartCpu.back(), hostStartCpu.back());
    std::fflush(stdout);
  }
  server.Stop();
  cleanup();
  if (failed) {
    std::printf(
        "summary: launch to first main.Update: not measured (the demo did not reach version 3's first "
        "update, or `quon --version` or the host's start failed; line seen \"%s\")\n",
        line.c_str());
    return 1;
  }
  using QuonBench::Spread;
  using QuonBench::SpreadText;
  const double base = Median(lua);
  std::printf("summary: launch to first main.Update, no update pending: %.1f ms vs Lua alone %.1f ms, ratio %.3g\n",
              Median(current), base, Median(current) / base);
  std::printf("summary: launch to first main.Update, two patches: %.1f ms vs Lua alone %.1f ms, ratio %.3g\n",
              Median(patched), base, Median(patched) / base);
  std::printf("summary: launch CPU to first main.Update, no update pending: %s vs Lua alone %s, %s (goal <= 2)\n",
              SpreadText("ms", Spread::Of(currentCpu), "%.1f").c_str(),
              SpreadText("ms", Spread::Of(luaCpu), "%.1f").c_str(),
              SpreadText("ratio", Spread::Of(cpuRatio), "%.2f").c_str());
  std::printf(
      "summary: process start and exit alone (quon --version): %s vs the host's program %s; quon's start alone is "
      "%s of the Lua host's whole launch\n",
      SpreadText("CPU ms", Spread::Of(quonStartCpu), "%.1f").c_str(),
      SpreadText("CPU ms", Spread::Of(hostStartCpu), "%.1f").c_str(),
      SpreadText("ratio", Spread::Of(floorRatio), "%.2f").c_str());
  std::printf("summary: launch CPU to first main.Update, no update pending, RESOURCE_POLL_MS 0: %s\n",
              SpreadText("ms", Spread::Of(currentFastCpu), "%.1f").c_str());
  for (const auto& [label, figures] :
       {std::pair<const char*, const std::vector<double>*>{"RESOURCE_POLL_MS 100", &current},
        std::pair<const char*, const std::vector<double>*>{"RESOURCE_POLL_MS 0", &currentFast}}) {
    std::vector<double> seconds;
    for (double ms : *figures) seconds.push_back(ms / 1000);
    std::printf("summary: launch to first main.Update, no update pending, %s: %s\n", label,
                SpreadText("s", Spread::Of(seconds), "%.3f").c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--lua-baseline") return LuaBaseline(argv[2]);
  if (argc == 2 && std::string(argv[1]) == "--exit") return 0;
  std::signal(SIGPIPE, SIG_IGN);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::error_code ec;
  const std::string self = fs::canonical("/proc/self/exe", ec).string();
  return Run(self, runs);
}
