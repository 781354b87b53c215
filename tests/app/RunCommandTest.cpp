// `quon run` as a process: how a run ends and what its exit status says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "QuonProcess.h"
#include "TempDir.h"

#ifdef QUON_WINDOW_TEST
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdlib>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Far beyond what any of these runs needs: a bound against hanging, not a timing.
constexpr auto kBound = 60s;

// Prints "main loaded" when the module loads and "frame three" from its third Update, so a test
// can tell two stages apart: no "main loaded" means the scripts were not started, while "frame
// three" means frames really ran. `main` has to stay global here; the counter is private to the
// module.
const char* kGoodMain = R"(
main = {}
local n = 0
function main.Update(dt) n = n + 1; if n == 3 then print("frame three") end end
print("main loaded")
)";

const char* kSpinMain = R"(
main = {}
local function spin() local x = 0 while true do x = x + 1 end end
function main.Update(dt) print("spinning"); spin() end
)";

// A throwaway game folder under `dir`, made from the demo's content. A test packs its Lua with
// Scripts(), starts the program with Run() and judges the exit status and the output. The process
// objects live in the test bodies, so they are destroyed, and a child still running is killed,
// before `dir` goes.
struct RunCommandTest : ::testing::Test {
  QuonTest::TempDir dir;

  // Builds what a launch needs apart from the script archive, which depends on the test and comes
  // from Scripts(). XDG_DATA_HOME is set in the test's own environment because child processes
  // inherit it; it keeps runs without --data inside the temporary folder.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    // These come first because copy_file does not create parent folders. They also bring
    // `game/package` into being for the `develop` marker.
    fs::create_directories(dir / "game/package/Android/Update");
    fs::create_directories(dir / "game/package/Android/Script");
    fs::copy_file(QUON_DEMO_DIR "/package/Android/Update/update.json", dir / "game/package/Android/Update/update.json");
    QuonTest::WriteFile(dir / "game/package/develop", "");  // no update server to ask
    fs::copy(QUON_DEMO_DIR "/builtin", dir / "game/builtin", fs::copy_options::recursive);
    // The program under test builds its own asset bundles here. A failed assertion in SetUp makes
    // GoogleTest skip the test body, so a broken bundle step shows up once here and not as a
    // confusing launch failure later.
    ASSERT_EQ(Tool({"bundle", "build", QUON_DEMO_DIR "/content", dir / "game/package/Android/AssetBundle"}), 0);
    Manifest(R"({"identifier": "com.quon.runtest"})");
  }

  // Replaces the whole app.json, so a test that changes one setting has to repeat the identifier
  // too. SetUp writes a minimal one; a later call counts from the next started process on.
  void Manifest(const std::string& json) { QuonTest::WriteFile(dir / "game/app.json", json); }

  // Packs exactly `files` into the game's script archive. The loose folder is emptied first,
  // otherwise a module of an earlier case would be packed again: the "no main module" case would
  // still find the main.lua of the case before it. The ASSERT leaves just this helper; the calling
  // test goes on after it with a recorded failure.
  void Scripts(const std::map<std::string, std::string>& files) {
    fs::remove_all(dir / "scripts");
    fs::create_directories(dir / "scripts");
    for (const auto& [name, text] : files) QuonTest::WriteFile(dir / ("scripts/" + name), text);
    ASSERT_EQ(Tool({"yfs", "pack", dir / "scripts", dir / "game/package/Android/Script/data.yfs"}), 0);
  }

  // Runs one subcommand to its end. A timeout becomes -1, which cannot be confused with a real
  // result, since Wait gives 0 to 255 or 128 plus a signal number; the destructor then kills the
  // child. Each call overwrites tool.out.
  int Tool(const std::vector<std::string>& args) {
    QuonTest::QuonProcess tool(args, dir.path(), dir / "tool.out");
    return tool.Wait(kBound).value_or(-1);
  }

  // Starts `quon run` on the game and returns without waiting. The runs of a test share run.out,
  // which is truncated at each start, so read the output of one run before starting the next:
  // afterwards the older object's Output() gives the newer run's text. An empty `cwd` means `dir`,
  // and that is where relative paths in `extra` then resolve.
  std::unique_ptr<QuonTest::QuonProcess> Run(std::vector<std::string> extra, const std::string& cwd = "") {
    // A fresh data folder each time: the update tree keeps the archive of the first run.
    std::vector<std::string> args{"run", dir / "game", "--data", dir / ("data" + std::to_string(++runs_))};
    // The options under test follow the game folder and --data, so a case that brings its own
    // --data must not go through this helper.
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<QuonTest::QuonProcess>(args, cwd.empty() ? dir.path() : cwd, dir / "run.out");
  }

  // The text of the last run's log files whose names start with `prefix`.
  std::string LogFiles(const std::string& prefix) const {
    // Joins the matching files in whatever order the directory iterator yields them, so callers
    // should compare positions only within one log entry. An empty prefix matches each name,
    // because rfind("", 0) is 0.
    std::string text;
    std::error_code ec;
    // With `ec` given, a data folder that was not made yields an empty walk and so an empty text,
    // not an exception that would end the test without showing the program's output.
    for (const auto& entry : fs::recursive_directory_iterator(dir / ("data" + std::to_string(runs_)), ec)) {
      const std::string name = entry.path().filename().string();
      // rfind(prefix, 0) can match at position 0 only, which makes it a "starts with" test. The
      // parent folder has to be called Log, so files elsewhere in the data folder do not get in.
      if (entry.path().parent_path().filename() != "Log" || name.rfind(prefix, 0) != 0) continue;
      std::ifstream in(entry.path());
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }

 private:
  // Counts the runs of this test. Run() increments it before use, so the first folder is data1,
  // the second data2, and LogFiles() reads the folder of the latest run.
  int runs_ = 0;
};

// The release order ran to its last step.
bool Released(const std::string& output) { return output.find("quon: LuaEnv.Dispose") != std::string::npos; }

}  // namespace

// Pins the exit statuses as a contract: 0 when the awaited text came, 3 when the launch did not
// complete, 4 when the --until text did not appear, 5 after a script error. Each case also needs
// its explanation in the output and the release order run to its end, even where the launch itself
// failed.
TEST_F(RunCommandTest, ExitStatusTellsHowTheRunEnded) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> scripts;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // This main.lua lies outside the archive. In the last case the archive holds just other.lua, so
  // "loose main" can come only from the folder given with --scripts.
  const std::string loose = dir / "loose";
  QuonTest::WriteFile(loose + "/main.lua", "main = {}\nprint('loose main')\n");
  const Case cases[] = {
      {"until seen", {{"main.lua", kGoodMain}}, {"--seconds", "50", "--until", "frame three"}, 0, "frame three"},
      {"until never seen",
       {{"main.lua", kGoodMain}},
       {"--seconds", "3", "--until", "no such text"},
       4,
       "\"no such text\" never appeared"},
      {"error in every Update",
       {{"main.lua", "main = {}\nfunction main.Update() error('boom') end\n"}},
       {"--seconds", "50"},
       5,
       "1 script error reported; the first: main.lua:2: boom"},
      {"error at require",
       {{"main.lua", "main = {}\nerror('broken at load')\n"}},
       {"--seconds", "50"},
       3,
       "the launch did not complete: require 'main' failed"},
      {"no main module", {{"other.lua", "return 1\n"}}, {"--seconds", "50"}, 3, "module 'main' not found"},
      {"launch not finished",
       {{"main.lua", kGoodMain}},
       {"--frames", "2"},
       3,
       "the launch had not finished when the run ended"},
      {"loose scripts asked for",
       {{"other.lua", "return 1\n"}},
       {"--seconds", "50", "--until", "loose main", "--scripts", loose},
       0,
       "loose main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripts(c.scripts);
    auto run = Run(c.args);
    // Wait returns an optional, and an empty one is unequal to any int. A run that hangs past the
    // bound therefore fails here as a wrong status, and its destructor kills it at the end of the
    // iteration.
    EXPECT_EQ(run->Wait(kBound), c.status);
    const std::string output = run->Output();
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_TRUE(Released(output)) << output;
  }
}

// Runs one faulty pair of modules from the archive, from a loose folder named relatively and from
// one with a long absolute path. The same three records are checked each time: the uncaught error
// on the console, LogError in the error log and LogStack in the hourly log. Just the file name may
// differ between the cases.
TEST_F(RunCommandTest, ScriptErrorsAndLogsPointAtTheFileAndLine) {
  const std::map<std::string, std::string> scripts = {
      {"main.lua", "main = {}\nlocal bad = require 'game.bad'\nfunction main.Update() bad.Fail() end\n"},
      {"game/bad.lua", R"(local M = {}
local D = QuonCore.Util.Debuger
function M.Fail()
  D.LogStack()
  D.LogError("asked for")
  error("boom")
end
return M
)"}};
  // Past the 59 characters Lua keeps of a chunk name.
  const std::string deep = dir / "a-folder-whose-name-is-long-enough-for-lua-to-cut-it/loose";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string cwd;
    std::string file;  // what errors call game/bad.lua
  };
  const Case cases[] = {
      {"from the archive", {}, dir.path(), "game/bad.lua"},
      // Relative to the current folder, as typed.
      {"loose", {"--scripts", dir / "loose"}, dir.path(), "loose/game/bad.lua"},
      // Absolute outside it, and whole however long.
      {"loose elsewhere", {"--scripts", deep}, dir / "elsewhere", deep + "/game/bad.lua"},
  };
  // The same files go into both loose folders, while Scripts() packs them into the archive. All
  // three sources thus have identical line numbers.
  for (const auto& [name, text] : scripts) {
    QuonTest::WriteFile(dir / ("loose/" + name), text);
    QuonTest::WriteFile(deep + "/" + name, text);
  }
  // The child changes into its working folder while being spawned, so the folder has to exist
  // before Run() or the process does not start.
  fs::create_directories(dir / "elsewhere");
  Scripts(scripts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--seconds", "50"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = Run(args, c.cwd);
    EXPECT_EQ(run->Wait(kBound), 5);
    // Cuts the 12 characters of "game/bad.lua" off the end and keeps what stands before:
    // "loose/game/bad.lua" gives "loose/" and so "loose/main.lua", and the archive's
    // "game/bad.lua" gives plain "main.lua".
    const std::string mainFile = c.file.substr(0, c.file.size() - std::string("game/bad.lua").size()) + "main.lua";
    // The console shows the message and, below it, the Lua traceback.
    const std::string output = run->Output();
    // The message and the traceback header are matched as one piece, which proves that the
    // traceback follows its own message directly. The offset found is where the next searches
    // start, so an earlier mention of the same file cannot satisfy them.
    const size_t error = output.find("[Error] " + c.file + ":6: boom\nstack traceback:\n");
    ASSERT_NE(error, std::string::npos) << output;
    // The line break and tab mark the start of a traceback entry; the bare name alone could also
    // match inside a message.
    const size_t inMain = output.find("\n\t" + mainFile + ":3: in ", error);
    EXPECT_NE(inMain, std::string::npos) << output;
    EXPECT_LT(output.find("\n\t" + c.file + ":6: in ", error), inMain) << output;

    // LogError from Lua records the script's place, not the binding's C++ frames.
    const std::string errors = LogFiles("Error_");
    const size_t asked = errors.find("asked for\nStackTrace:\nstack traceback:\n\t" + c.file + ":5: in ");
    ASSERT_NE(asked, std::string::npos) << errors;
    // Limits the checks to this one record, since the later boom error may be in the same log.
    // substr takes a length, hence the subtraction of the start.
    const std::string block = errors.substr(asked, errors.find("Error Log End", asked) - asked);
    EXPECT_NE(block.find("\t" + mainFile + ":3: in "), std::string::npos) << block;
    EXPECT_EQ(block.find("[0x"), std::string::npos) << block;  // a native frame

    // LogStack lists the Lua frames, outermost first.
    const std::string hourly = LogFiles("");  // a plain message: only the hourly log has it
    const size_t stack = hourly.find("-------logStack--------\n");
    ASSERT_NE(stack, std::string::npos) << hourly;
    // The record ends at the first blank line. Cutting there keeps frames of later records from
    // deciding the order checked next.
    const std::string frames = hourly.substr(stack, hourly.find("\n\n", stack) - stack);
    // The order is the reverse of the traceback above: main.lua:3, the caller, stands before
    // bad.lua:4, the LogStack call.
    EXPECT_LT(frames.find("\n" + mainFile + ":3: in "), frames.find("\n" + c.file + ":4: in ")) << frames;
    EXPECT_EQ(frames.find("Debuger"), std::string::npos) << frames;
  }
}

// Two ways for a package to be unusable, both ending with status 3: an archive that is not one,
// and an update configuration that is not there. Each failure has to be named in the output, and
// in the second the scripts must not have been loaded.
TEST_F(RunCommandTest, BrokenPackagesEndWithLaunchIncomplete) {
  Scripts({{"main.lua", kGoodMain}});
  // This has to come after Scripts(), which writes the same path; the other way round the pack
  // step would replace the damaged file with a good one.
  QuonTest::WriteFile(dir / "game/package/Android/Script/data.yfs", "not an archive");
  auto damaged = Run({"--seconds", "50"});
  EXPECT_EQ(damaged->Wait(kBound), 3);
  EXPECT_NE(damaged->Output().find("the script archive"), std::string::npos) << damaged->Output();

  // Without the development marker the launch needs its update configuration.
  Scripts({{"main.lua", kGoodMain}});
  // Both files were put there by SetUp. While the marker exists the launch does not need
  // update.json, so removing the configuration alone would not test this.
  fs::remove(dir / "game/package/develop");
  fs::remove(dir / "game/package/Android/Update/update.json");
  auto unconfigured = Run({"--seconds", "50"});  // ends at the failed step, not at 50 s
  EXPECT_EQ(unconfigured->Wait(kBound), 3);
  const std::string output = unconfigured->Output();
  EXPECT_EQ(output.find("main loaded"), std::string::npos) << output;
  // `/` binds tighter than `+`, so `dir / "game/package"` is formed first and the rest of the
  // message is then appended to that path as text. The expected message thus holds the full path
  // of the file.
  EXPECT_NE(output.find("the launch did not complete: OnInitCallback BuildJsonNotFound: " + dir / "game/package" +
                        "/Android/Update/update.json (the update configuration the package ships) is missing"),
            std::string::npos)
      << output;
}

// The same script, failing in each Update, is run twice. By default the first error ends the run,
// so the count is exactly 1; with --keep-going it lasts its three seconds and the errors add up.
// The status is 5 both times: going on does not turn a failed run into a good one.
TEST_F(RunCommandTest, KeepGoingRunsOnAndCountsEveryError) {
  Scripts({{"main.lua", "main = {}\nfunction main.Update() error('boom') end\n"}});
  auto stopping = Run({"--seconds", "50"});
  ASSERT_EQ(stopping->Wait(kBound), 5);
  EXPECT_NE(stopping->Output().find("1 script error reported"), std::string::npos) << stopping->Output();
  auto going = Run({"--seconds", "3", "--keep-going"});
  ASSERT_EQ(going->Wait(kBound), 5);
  const std::string output = going->Output();
  // The leading space matters: a total such as 21 contains "1 script error" as part of "21 script
  // errors", but not " 1 script error".
  EXPECT_EQ(output.find(" 1 script error"), std::string::npos) << output;
  EXPECT_NE(output.find(" script errors reported"), std::string::npos) << output;
}

// The archive has no `main`, while the current folder offers one that would print a line if it
// ran. The run must still end with status 3 as if no such file existed.
TEST_F(RunCommandTest, ModulesComeOnlyFromTheArchive) {
  // A main.lua in the current folder and a native module path must not be tried.
  Scripts({{"other.lua", "return 1\n"}});
  QuonTest::WriteFile(dir / "cwd/main.lua", "print('the current folder ran')\n");
  auto run = Run({"--seconds", "50"}, dir / "cwd");
  EXPECT_EQ(run->Wait(kBound), 3);
  const std::string output = run->Output();
  EXPECT_EQ(output.find("the current folder ran"), std::string::npos) << output;
  // Lua's standard searchers add a "no file '...'" line for each path they tried. Finding none
  // shows that the file system was not searched at all, not merely that it was searched without
  // success.
  EXPECT_EQ(output.find("no file"), std::string::npos) << output;  // the file searchers' report
}

// Bad manifests and an impossible data folder end with status 1. Four identifiers are refused for
// their form: with parent folder steps, with a slash, without a dot and with an empty part. The
// last case has a valid identifier, but its data folder would lie below a plain file.
TEST_F(RunCommandTest, UnusableGameFoldersAreRefusedBeforeTheRun) {
  Scripts({{"main.lua", kGoodMain}});
  QuonTest::WriteFile(dir / "a-file", "not a folder");
  struct Case {
    const char* manifest;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {R"({"identifier": "../../../escaped"})", {}, "is not a reverse-domain name"},
      {R"({"identifier": "com/../x"})", {}, "is not a reverse-domain name"},
      {R"({"identifier": "single"})", {}, "is not a reverse-domain name"},
      {R"({"identifier": "com..x"})", {}, "is not a reverse-domain name"},
      {R"({"identifier": "com.quon.runtest"})", {"--data", dir / "a-file/data"}, "cannot make the data folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    Manifest(c.manifest);
    // Built by hand and not with Run(), which would add a --data folder of its own: the identifier
    // cases have to go without one, and the last case brings the one it tests.
    std::vector<std::string> args{"run", dir / "game", "--frames", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    QuonTest::QuonProcess run(args, dir.path(), dir / "run.out");
    EXPECT_EQ(run.Wait(kBound), 1);
    EXPECT_NE(run.Output().find(c.says), std::string::npos) << run.Output();
  }
  // A refusal message alone would not show that nothing was created first, so the places an
  // identifier with "../" could lead to are looked at too.
  EXPECT_FALSE(fs::exists(dir / "escaped"));
  EXPECT_FALSE(fs::exists(dir / "xdg/escaped"));
}

// Trusted certificates can be named by --ca-file or by QUON_CA_FILE. The first run has a file that
// cannot be read, the second one that can be read but holds no certificate. Both end with status
// 2, and the message starts with the source that was used, so the user knows which setting to
// correct.
TEST_F(RunCommandTest, TrustedCertificateFilesThatCannotBeUsedAreRefused) {
  Scripts({{"main.lua", kGoodMain}});
  QuonTest::WriteFile(dir / "plain.pem", "no certificate here\n");
  auto missing = Run({"--frames", "3", "--ca-file", "missing.pem"});
  EXPECT_EQ(missing->Wait(kBound), 2);
  EXPECT_NE(missing->Output().find("quon run: --ca-file: cannot read missing.pem"), std::string::npos)
      << missing->Output();
  ::setenv("QUON_CA_FILE", (dir / "plain.pem").c_str(), 1);
  // The variable is set only around this call. The child receives its copy of the environment when
  // it is spawned in the constructor, so removing the variable right afterwards does not affect it
  // and keeps it out of later runs.
  auto plain = Run({"--frames", "3"});
  ::unsetenv("QUON_CA_FILE");
  EXPECT_EQ(plain->Wait(kBound), 2);
  EXPECT_NE(plain->Output().find("quon run: QUON_CA_FILE: " + dir / "plain.pem" + " holds no PEM certificate"),
            std::string::npos)
      << plain->Output();
}

// Each case gives one option a value the run cannot use. The contract is status 2, a message that
// names the problem, and no "main loaded": the check comes before any script runs, not at the
// frame where the value would first matter.
TEST_F(RunCommandTest, ConfigurationTheRunCannotUseStopsItBeforeItStarts) {
  Scripts({{"main.lua", kGoodMain}});
  QuonTest::WriteFile(dir / "bad.wav", "RIFF\x10\x00\x00\x00WAVEfmt ");
  QuonTest::WriteFile(dir / "host.json", R"({"permissions": 7})");
  // Opening a FIFO for reading normally blocks until somebody writes to it, and nobody does here.
  // If the program opened it before looking at its type, the run would hang until kBound and the
  // status check would fail.
  ASSERT_EQ(::mkfifo((dir / "mic.fifo").c_str(), 0600), 0);
  QuonTest::WriteFile(dir / "key.txt", "1 key Return\n2 key Bogus\n");
  // Four coordinates but no FRAMES, so the expected answer is the usage line of `drag`.
  QuonTest::WriteFile(dir / "drag.txt", "1 drag 10 10 20 20\n");
  QuonTest::WriteFile(dir / "wait.txt", "wait clicker\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Both halves of a limit are covered where there are two: "inf" and "nan" parse as
  // floating-point numbers and still have to be refused, as does a negative value, and 99999 is a
  // well-formed number above 65535, the highest TCP port.
  const Case cases[] = {
      {{"--mic", "wav:" + dir / "bad.wav"}, "microphone file"},
      {{"--mic", "wav:" + dir.path()}, "not a regular file"},
      {{"--mic", "wav:" + dir / "mic.fifo"}, "not a regular file"},  // refused without blocking
      {{"--host", dir / "host.json"}, "host configuration"},
      {{"--host", dir / "mic.fifo"}, "is not a regular file"},
      {{"--input", dir / "mic.fifo"}, "not a regular file"},
      {{"--event-log-server", "garbage"}, "does not start with http://"},
      {{"--event-log-server", "http://127.0.0.1:99999"}, "the port must be"},
      {{"--event-log-server", "http://127.0.0.1:8080/x#y"}, "no path, query or fragment"},
      {{"--seconds", "inf"}, "bad value for --seconds"},
      {{"--seconds", "nan"}, "bad value for --seconds"},
      {{"--seconds", "-5"}, "bad value for --seconds"},
      {{"--frames", "-5"}, "bad value for --frames"},
      {{"--watch", "--keep-going"}, "--watch needs loose scripts"},  // the game has only an archive
      {{"--mic", "wav:" + dir / "nofile.wav"}, "nofile.wav"},
      {{"--host", dir / "nofile.json"}, "--host: cannot read"},
      {{"--input", dir / "nofile.txt"}, "nofile.txt"},
      {{"--capture", "2:" + dir.path()}, "cannot write it: it is a folder"},
      {{"--input", dir / "key.txt"}, "key.txt: line 2: unknown key 'Bogus'"},
      {{"--input", dir / "drag.txt"}, "drag.txt: line 1: usage: drag X1 Y1 X2 Y2 FRAMES [ID]"},
      {{"--input", dir / "wait.txt"}, "wait.txt: line 1: wait: the text goes in double quotes"},
  };
  for (const Case& c : cases) {
    // The label uses the first two arguments, so a new case needs at least two.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // Should an option wrongly be accepted, this text ends the run early with another status. The
    // case then fails quickly and does not run on until the bound.
    std::vector<std::string> args{"--until", "frame three"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = Run(args);
    EXPECT_EQ(run->Wait(kBound), 2);
    EXPECT_NE(run->Output().find(c.says), std::string::npos) << run->Output();
    EXPECT_EQ(run->Output().find("main loaded"), std::string::npos) << run->Output();
  }
}

// The text waited for does not come, so the tap behind it is not sent. The run still ends with 0,
// because its own --until was met: the unfinished input script is reported, but it does not change
// the status.
TEST_F(RunCommandTest, AWaitThatNeverFiredIsReportedAtTheEnd) {
  Scripts({{"main.lua", kGoodMain}});
  QuonTest::WriteFile(dir / "steps.txt", "wait \"never logged\"\n1 tap 10 10\n");
  auto run = Run({"--seconds", "50", "--until", "frame three", "--input", dir / "steps.txt"});
  EXPECT_EQ(run->Wait(kBound), 0);
  EXPECT_NE(run->Output().find("steps.txt: the run ended while the script waited for \"never logged\""),
            std::string::npos)
      << run->Output();
}

// The same impossible size arrives in two ways. In the manifest it stops the run with status 1.
// From a script it is an ordinary Lua error that pcall can catch, and the run goes on, reaches
// frame three and still writes its screenshot.
TEST_F(RunCommandTest, ScreenSizesTheRendererCannotHoldAreRefused) {
  Manifest(R"({"identifier": "com.quon.runtest", "screen": {"width": 1000000, "height": 1000000}})");
  Scripts({{"main.lua", kGoodMain}});
  auto huge = Run({"--frames", "3", "--capture", "1:x.png"});
  EXPECT_EQ(huge->Wait(kBound), 1);
  EXPECT_NE(huge->Output().find("screen 1000000x1000000 is not a screen size"), std::string::npos) << huge->Output();

  Manifest(R"({"identifier": "com.quon.runtest", "screen": {"width": 64, "height": 32}})");
  // pcall gives false and the error text, which are printed as "set: false ..."; without pcall the
  // error would end the run with status 5 and the checks below would not be reached.
  Scripts({{"main.lua", R"(
main = {}
local ok, err = pcall(QuonCore.Api.SysApi.SetScreenSize, 1000000, 1000000, false)
print("set: " .. tostring(ok) .. " " .. tostring(err))
local n = 0
function main.Update(dt) n = n + 1; if n == 3 then print("frame three") end end
)"}});
  auto script = Run({"--seconds", "50", "--until", "frame three", "--capture", "2:" + dir / "shot.png"});
  EXPECT_EQ(script->Wait(kBound), 0);
  EXPECT_NE(script->Output().find("set: false"), std::string::npos) << script->Output();
  EXPECT_NE(script->Output().find("1000000x1000000 is not a screen size"), std::string::npos) << script->Output();
  EXPECT_TRUE(fs::exists(dir / "shot.png")) << script->Output();
}

// 2147483648 is 2^31, one more than a signed 32-bit integer can hold. Read into one, it could turn
// negative and be clamped to 0; the warning has to show the number as written and the upper limit,
// 4. A clamped value is no failure, so the status stays 0.
TEST_F(RunCommandTest, HugeVSyncCountIsClampedWithAWarning) {
  Manifest(R"({"identifier": "com.quon.runtest", "frameRate": {"vSyncCount": 2147483648}})");
  Scripts({{"main.lua", kGoodMain}});
  auto run = Run({"--seconds", "50", "--until", "frame three"});
  EXPECT_EQ(run->Wait(kBound), 0);
  EXPECT_NE(run->Output().find("vSyncCount 2147483648 is outside 0-4; using 4"), std::string::npos) << run->Output();
}

// Nothing but the watchdog can end this run: there is no --seconds, --frames or --until. After 300
// ms the call is broken off with an error that names the function and line, which counts as a
// script error (status 5), and the release order is still completed.
TEST_F(RunCommandTest, WatchdogEndsAnOverrunningCallAndTheRunQuitsInOrder) {
  Scripts({{"main.lua", kSpinMain}});
  auto run = Run({"--watchdog", "300"});
  EXPECT_EQ(run->Wait(kBound), 5);
  const std::string output = run->Output();
  EXPECT_NE(output.find("watchdog: Lua call ran longer than 300 ms in function 'spin' at main.lua:3"),
            std::string::npos)
      << output;
  EXPECT_TRUE(Released(output)) << output;
}

// Lua runs no hooks inside finalizers and nested message handlers, and a script can catch
// every error the hook raises: past the limit the run is interrupted, and as long again
// later the process ends without its release order.
TEST_F(RunCommandTest, WatchdogEndsTheRunWhereItsHookCannotEndTheCall) {
  // The table is given its __gc field before setmetatable is called, which Lua requires to mark an
  // object for finalization. Used as a statement, the object is garbage at once; the third case
  // stores it in a global instead and so keeps it alive until the state closes.
  const char* loopingFinalizer = "setmetatable({}, {__gc = function() print('finalizer spins') while true do end end})";
  struct Case {
    const char* name;
    std::string main;
    std::vector<std::string> args;
  };
  // The cases reach the endless loop along different paths: a full collection called by the
  // script, a collection driven by 100 new tables per Update, the closing of the state after
  // --until has ended the frames, an xpcall handler called because error() raises, and a pcall
  // that swallows each interruption. The huge --frames values keep the frame limit from ending a
  // run first.
  const Case cases[] = {
      {"a finalizer run by collectgarbage",
       std::string("main = {}\nfunction main.Update() ") + loopingFinalizer + " collectgarbage() end\n",
       {"--frames", "1000000"}},
      {"a finalizer run by the per-frame collector step",
       std::string("main = {}\n") + loopingFinalizer +
           "\nfunction main.Update() local t = {} for i = 1, 100 do t[i] = {} end end\n",
       {"--frames", "100000000"}},
      {"a finalizer run when the state closes at release",
       std::string("main = {}\nkept = ") + loopingFinalizer + "\nfunction main.Update() print('frame done') end\n",
       {"--frames", "1000000", "--until", "frame done"}},
      {"a message handler",
       "main = {}\nfunction main.Update() xpcall(error, function() print('handler spins') while true do end end) end\n",
       {"--frames", "1000000"}},
      {"a loop that catches every error",
       "main = {}\nfunction main.Update() while true do pcall(function() while true do end end) end end\n",
       {"--frames", "1000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripts({{"main.lua", c.main}});
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--watchdog", "300"});
    auto run = Run(args);
    EXPECT_EQ(run->Wait(kBound), 5);
    const std::string output = run->Output();
    // With a limit of 300 ms the interruption is due about 300 ms into the call and the forced
    // exit at about 600 ms. Both messages are required, so a run that skipped the milder step
    // would fail.
    EXPECT_NE(output.find("watchdog: Lua code ran longer than 300 ms; interrupting it"), std::string::npos) << output;
    EXPECT_NE(output.find("did not stop; exiting without the release order"), std::string::npos) << output;
  }
  // Scripts cannot take the watchdog's hook away.
  Scripts({{"main.lua", "main = {}\nfunction main.Update() debug.sethook() while true do end end\n"}});
  // In stock Lua, debug.sethook() without arguments removes the current hook, and the loop after
  // it could then not be interrupted by one. Here the attempt has to show up in the output and the
  // run has to end in order, so Released() is expected, unlike in the cases above.
  auto run = Run({"--frames", "1000000", "--watchdog", "300"});
  EXPECT_EQ(run->Wait(kBound), 5);
  EXPECT_NE(run->Output().find("sethook"), std::string::npos) << run->Output();
  EXPECT_TRUE(Released(run->Output())) << run->Output();
}

// --watchdog 0 leaves the two seconds as the one thing that can end the run, although the script
// does not return to the frame loop where time could be checked. The call is interrupted for the
// purpose, and that interruption counts as a script error, hence 5 and not 0.
TEST_F(RunCommandTest, SecondsEndARunWhoseScriptNeverReturns) {
  Scripts({{"main.lua", kSpinMain}});
  auto run = Run({"--seconds", "2", "--watchdog", "0"});
  EXPECT_EQ(run->Wait(kBound), 5);
  const std::string output = run->Output();
  EXPECT_NE(output.find("watchdog: Lua call interrupted in function 'spin'"), std::string::npos) << output;
  EXPECT_TRUE(Released(output)) << output;
}

// SIGINT and SIGTERM ask for an orderly end: status 130 (128 + 2) or 143 (128 + 15) when the
// scripts are between calls, 5 when a call had to be broken off.
TEST_F(RunCommandTest, SignalsEndTheRunThroughTheReleaseOrder) {
  Scripts({{"main.lua", kGoodMain}});
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    auto run = Run({});  // no end of its own
    // The signal is sent after the third Update, when the program is certainly in its frame loop.
    // Sent right after the spawn, it could arrive during start-up and test something else.
    ASSERT_TRUE(run->WaitForOutput("frame three", kBound)) << run->Output();
    run->Signal(signal);
    // Wait() also gives 128 + N for a child killed by signal N, so this status alone does not tell
    // an orderly end from a sudden death. The Released() check below makes the difference.
    EXPECT_EQ(run->Wait(kBound), 128 + signal);
    EXPECT_TRUE(Released(run->Output())) << run->Output();
  }
  Scripts({{"main.lua", kSpinMain}});
  auto spinning = Run({"--watchdog", "0"});
  ASSERT_TRUE(spinning->WaitForOutput("spinning", kBound)) << spinning->Output();
  spinning->Signal(SIGINT);
  EXPECT_EQ(spinning->Wait(kBound), 5);  // the interrupted call is a script error
  EXPECT_TRUE(Released(spinning->Output())) << spinning->Output();
}

// The first SIGINT asks for an orderly end, which this script resists; the second ends the process
// immediately. The release order is not expected here, only the message and status 130.
TEST_F(RunCommandTest, SecondSigintExitsAtOnce) {
  // Catches every interruption and spins on: only the second signal can end it.
  Scripts({{"main.lua", R"(
main = {}
function main.Update() print("stubborn"); while true do pcall(function() while true do end end) end end
)"}});
  auto run = Run({"--watchdog", "0"});
  ASSERT_TRUE(run->WaitForOutput("stubborn", kBound)) << run->Output();
  run->Signal(SIGINT);
  // Waiting for this message between the two signals is necessary: two pending SIGINTs merge into
  // one, so sending them back to back could deliver a single signal and leave the run spinning.
  ASSERT_TRUE(run->WaitForOutput("SIGINT received", kBound)) << run->Output();
  run->Signal(SIGINT);
  EXPECT_EQ(run->Wait(kBound), 128 + SIGINT);
  EXPECT_NE(run->Output().find("second signal; exiting at once"), std::string::npos) << run->Output();
}

// The script opens a nested pair of samples in each Update and ends the run in the fifth, so the
// table must show a count of 5 for game.tick. Begin and end calls pair up like brackets: the first
// EndSample closes game.inner, the second game.tick.
TEST_F(RunCommandTest, ProfilePrintsTheScriptsSamplesAtQuit) {
  Scripts({{"main.lua", R"(
main = {}
local n = 0
local D = QuonCore.Util.Debuger
function main.Update(dt)
  n = n + 1
  D.BeginSample("game.tick")
  D.BeginSample("game.inner")
  D.EndSample()
  D.EndSample()
  if n == 5 then print("frame five") end
end
)"}});
  auto run = Run({"--seconds", "50", "--until", "frame five", "--profile"});
  EXPECT_EQ(run->Wait(kBound), 0);
  const std::string output = run->Output();
  // The header and the start of the column line are searched as one text. The assertion after it
  // has to be fatal, because substr with npos as its start would throw.
  const size_t table = output.find("quon: profile\nsample ");
  ASSERT_NE(table, std::string::npos) << output;
  // Five frames ran the samples; the report follows the release order.
  EXPECT_TRUE(std::regex_search(output.substr(table), std::regex("\ngame\\.tick +5 "))) << output;
  EXPECT_NE(output.find("game.inner", table), std::string::npos) << output;
  // Beside them the framework's own: the frame's phases and the launch and release steps.
  for (const char* framework : {"Player.Frame", "Player.Update", "Player.LateUpdate", "launch.ResourceMgr.Init",
                                "release.ResourceMgr.Release"}) {
    EXPECT_NE(output.find(std::string("\n") + framework + " ", table), std::string::npos) << framework << "\n"
                                                                                          << output;
  }
  // The table comes after the last release step, which is why it can contain the release samples
  // too.
  EXPECT_LT(output.find("quon: LuaEnv.Dispose"), table);
  // Without the option there is no table.
  auto plain = Run({"--seconds", "50", "--until", "frame five"});
  EXPECT_EQ(plain->Wait(kBound), 0);
  EXPECT_EQ(plain->Output().find("quon: profile"), std::string::npos);
}

// Frames 2 and 3 are written, one to a relative path (found in `dir`, the working folder) and one
// to an absolute path. Frame 50 lies beyond the end of a four-frame run and has to be reported,
// not silently dropped. Bad requests are refused with status 2.
TEST_F(RunCommandTest, CaptureWritesPngsOfTheChosenFrames) {
  Scripts({{"main.lua", kGoodMain}});
  auto run = Run(
      {"--frames", "4", "--capture", "2:two.png", "--capture", "3:" + dir / "three.png", "--capture", "50:never.png"});
  run->Wait(kBound);
  const std::string output = run->Output();
  for (const std::string& path : {dir / "two.png", dir / "three.png"}) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes are just enough: 8 of PNG signature, 4 of chunk length, 4 of chunk type "IHDR",
    // then the width at offset 16 and the height at 20. The signature's first byte is not a
    // letter, so "PNG" starts at index 1.
    std::string head(24, '\0');
    ASSERT_TRUE(in.read(head.data(), 24)) << path << "\n" << output;
    EXPECT_EQ(head.substr(1, 3), "PNG");
    // The picture has the screen's size (app.json's default, 1920x1080).
    auto be32 = [&](size_t at) {
      // PNG stores numbers with the highest byte first: 00 00 07 80 is 0x780, or 1920. The cast to
      // uint8_t comes first because char may be signed, and a byte such as 0x80 would otherwise be
      // extended with one bits and spoil the higher bytes.
      return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
             (uint32_t(uint8_t(head[at + 2])) << 8) | uint8_t(head[at + 3]);
    };
    EXPECT_GT(be32(16), 0u);
    EXPECT_GT(be32(20), 0u);
  }
  EXPECT_NE(output.find("frame 50 was not captured to never.png: the run ended at frame 4"), std::string::npos)
      << output;
  // Frames are counted from 1, so 0 is a bad value and not "the first frame".
  auto bad = Run({"--frames", "1", "--capture", "0:x.png"});
  EXPECT_EQ(bad->Wait(kBound), 2);
  EXPECT_NE(bad->Output().find("bad value for --capture"), std::string::npos);

  // A shot that cannot be written stops the run before it starts.
  auto unwritable = Run({"--frames", "50", "--capture", "2:" + dir / "no/such/folder/x.png"});
  EXPECT_EQ(unwritable->Wait(kBound), 2);
  EXPECT_NE(unwritable->Output().find("cannot write it: no folder"), std::string::npos) << unwritable->Output();
  EXPECT_EQ(unwritable->Output().find("main loaded"), std::string::npos) << unwritable->Output();
}

// Checks where captures of an input script land in time: one before the wait, one at the frame
// that logged the awaited text. The positions of their messages in the output, relative to "frame
// three", prove the order.
TEST_F(RunCommandTest, InputScriptCapturesFollowItsWaits) {
  Scripts({{"main.lua", kGoodMain}});
  // Made by the test because a capture does not create its folder; the last part of this test
  // relies on that, with a folder that was left out.
  fs::create_directories(dir / "work/shots");
  // Relative to the folder quon runs in; the second shot is taken where the wait passed.
  QuonTest::WriteFile(dir / "steps.txt",
                      "1 capture shots/first.png\nwait \"frame three\"\n0 capture \"shots/after three.png\"\n");
  // The run waits for the message about the second file, so when it ends with 0 both pictures have
  // been written and can be opened below.
  auto run = Run({"--seconds", "50", "--input", dir / "steps.txt", "--until", "written to shots/after three.png"},
                 dir / "work");
  EXPECT_EQ(run->Wait(kBound), 0) << run->Output();
  const std::string output = run->Output();
  for (const char* name : {"first.png", "after three.png"}) {
    std::ifstream in(dir / (std::string("work/shots/") + name), std::ios::binary);
    std::string head(4, '\0');
    ASSERT_TRUE(in.read(head.data(), 4)) << name << "\n" << output;
    EXPECT_EQ(head.substr(1, 3), "PNG");
  }
  // The frame that logged the text, not one counted from the start.
  const size_t logged = output.find("frame three");
  ASSERT_NE(logged, std::string::npos) << output;
  EXPECT_GT(output.find("shots/after three.png"), logged) << output;
  EXPECT_LT(output.find("shots/first.png"), logged) << output;

  // A shot the script can never write is refused before the run, with its line.
  QuonTest::WriteFile(dir / "nowhere.txt", "wait \"frame three\"\n0 capture missing/x.png\n");
  // The faulty capture stands behind a wait, yet it is found before the run starts: the whole
  // script is checked at once, not line by line as it is played.
  auto refused = Run({"--frames", "8", "--input", dir / "nowhere.txt"}, dir / "work");
  EXPECT_EQ(refused->Wait(kBound), 2);
  EXPECT_NE(refused->Output().find("nowhere.txt: line 2: cannot write missing/x.png: no folder missing"),
            std::string::npos)
      << refused->Output();
  EXPECT_EQ(refused->Output().find("main loaded"), std::string::npos) << refused->Output();
}

// A game's listener of app events, printing each as "app event EVENT ARG".
const char* kAppListenerMain = R"(
main = {}
local heard = {}
QuonCore.Api.SysApi.SetAppListener(function(event, arg)
  heard[#heard + 1] = event .. ':' .. arg
  print('app event ' .. event .. ' ' .. arg)
  if #heard == 6 then print('app events: ' .. table.concat(heard, ' ')) end
end)
print('main loaded')
)";

// Plays app events and host keys from a file and compares what the listener got, as
// "event:argument" pairs. The pairs expected are 0 for background, 1 for foreground with the time
// away, 51 for Back and again for Escape, 52 for Menu and 3 for the memory warning; 2.5 seconds
// arrive as 2500.
TEST_F(RunCommandTest, InputScriptAppEventsAndHostKeysReachTheAppListener) {
  Scripts({{"main.lua", kAppListenerMain}});
  QuonTest::WriteFile(dir / "input.txt",
                      "wait \"main loaded\"\n1 app background\n2 app foreground 2.5\n3 key Back\n4 key Escape\n"
                      "5 key Menu\n6 app memory-warning\n");
  // The host's own memory pressure must not add warnings to the ones scripted here.
  QuonTest::WriteFile(dir / "game/host.json", R"({"memoryPressure": false})");
  auto run = Run({"--seconds", "50", "--input", dir / "input.txt", "--until", "app events:"});
  EXPECT_EQ(run->Wait(kBound), 0) << run->Output();
  // Escape is the back key too; the time away travels in milliseconds.
  EXPECT_NE(run->Output().find("app events: 0:0 1:2500 51:0 51:0 52:0 3:0"), std::string::npos) << run->Output();

  // Terminate reaches the listener, then the run quits through the release order.
  QuonTest::WriteFile(dir / "terminate.txt", "wait \"main loaded\"\n1 app network-change\n2 app terminate\n");
  // There is no --until here: `app terminate` itself has to end the run, well before the 50
  // seconds, with status 0.
  auto terminated = Run({"--seconds", "50", "--input", dir / "terminate.txt"});
  EXPECT_EQ(terminated->Wait(kBound), 0) << terminated->Output();
  EXPECT_NE(terminated->Output().find("app event 2 0"), std::string::npos) << terminated->Output();
  EXPECT_TRUE(Released(terminated->Output())) << terminated->Output();

  const std::pair<const char*, const char*> bad[] = {
      {"1 tap 1 1\n2 app sleep\n", "line 2: usage: app background|foreground [SECONDS]|"},
      {"1 app foreground soon\n", "line 1: app foreground: bad SECONDS"},
      {"1 app foreground -1\n", "line 1: app foreground: bad SECONDS"},
      {"1 app foreground 3000000\n", "line 1: app foreground: bad SECONDS (a number from 0 to 2073600)"},
      {"1 app terminate now\n", "line 1: unexpected 'now'"},
  };
  for (const auto& [script, says] : bad) {
    QuonTest::WriteFile(dir / "bad.txt", script);
    auto refused = Run({"--frames", "3", "--input", dir / "bad.txt"});
    EXPECT_EQ(refused->Wait(kBound), 2) << script;
    EXPECT_NE(refused->Output().find(says), std::string::npos) << refused->Output();
  }
}

// Sends text and keys to an open edit box. "1a2" leaves "12" because the box takes digits; Return
// is reported but keeps the box open; "3" makes "123"; Backspace makes "12" again; Escape closes
// the box, so "9" has nowhere to go. The closing memory warning makes the script print the text
// that ends the run.
TEST_F(RunCommandTest, InputScriptTextAndKeysGoToTheEditBoxWhileItShows) {
  Scripts({{"main.lua", R"(
main = {}
local Input = QuonCore.Native.Input
local Edit = Input.NativeEditDialog
local style = Input.NativeEditTextStyle.New()
style.inputType = 1      -- digits
style.returnKeyType = 1  -- next: the box stays
Edit.onInputTextChanged = function(text) print('edit text [' .. text .. ']') end
Edit.onInputReturn = function() print('edit return') end
Edit.ShowEditDialog('', style)
QuonCore.Api.SysApi.SetAppListener(function(event) if event == 3 then print('script done') end end)
print('main loaded')
)"}});
  QuonTest::WriteFile(dir / "input.txt",
                      "wait \"main loaded\"\n1 text \"1a2\"\n2 key Return\n3 text \"3\"\n4 key Backspace\n"
                      "5 key Escape\n6 text \"9\"\n7 app memory-warning\n");
  QuonTest::WriteFile(dir / "game/host.json", R"({"memoryPressure": false})");
  auto run = Run({"--seconds", "50", "--input", dir / "input.txt", "--until", "script done"});
  EXPECT_EQ(run->Wait(kBound), 0) << run->Output();
  const std::string output = run->Output();
  // Gives the first place of a text, or npos, which is larger than any offset. "edit text [12]"
  // occurs twice, before the Return and after the Backspace, so the last comparison needs rfind to
  // get the second one.
  const auto at = [&](const std::string& text) { return output.find(text); };
  // Only digits; Return kept the box; Backspace edited it; "9" came after Escape hid it.
  EXPECT_LT(at("edit text [12]"), at("edit return")) << output;
  EXPECT_LT(at("edit return"), at("edit text [123]")) << output;
  EXPECT_LT(at("edit text [123]"), output.rfind("edit text [12]")) << output;
  EXPECT_EQ(at("edit text [1a"), std::string::npos) << output;
  EXPECT_EQ(at("9]"), std::string::npos) << output;
}

#ifdef QUON_WINDOW_TEST
namespace {

// A virtual X display of its own (Xvfb picks a free number), ended with the test.
class VirtualDisplay {
 public:
  // Starts Xvfb with the write end of a pipe as -displayfd and reads the chosen number back. If
  // the pipe, the spawn or the server fails, name() stays empty, and the callers test for that.
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs just the write end. It keeps that one under the same descriptor number the
    // parent has, which is why the number can be passed on the command line.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // It writes the display number once it accepts clients.
    std::string number;
    // The read blocks until the server is ready, so no polling is needed. The parent has closed
    // its own write end by now; if Xvfb dies early, the last writer is gone, read returns 0 and
    // the loop ends instead of hanging. "99" and a line break give ":99".
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  // SIGTERM, not SIGKILL, lets the server shut down properly; waitpid then collects it, so no
  // zombie stays behind for the rest of the test program.
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Sets (or, with nullptr, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // getenv points into the environment itself, so the old value is copied into old_ before
    // setenv or unsetenv can change it.
    const char* old = std::getenv(name);
    if (old) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Puts back the exact former state: a variable that did not exist is removed again and not left
  // behind as an empty one.
  ~ScopedEnv() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  // Empty when the variable was not set. An empty string is a different case, a variable that was
  // set to nothing, and is restored as such.
  std::optional<std::string> old_;
};

// Looks through PATH for an executable of that name, so that tests can be skipped where a tool is
// not installed. Empty parts of PATH are passed over: "/usr/bin::/bin" leads to two lookups. An
// unset PATH finds nothing.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The top-level window whose title starts with `prefix`; 0 while there is none.
Window FindWindow(Display* display, const std::string& prefix) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  // XQueryTree lists the direct children of the root. That is enough on these displays: no window
  // manager runs there that would put the game's window inside a frame window of its own.
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    // A window without a title gives no name and is skipped. The name belongs to the caller, so it
    // is freed once compared, whether it matched or not.
    if (XFetchName(display, children[i], &name) && name) {
      if (std::string(name).rfind(prefix, 0) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// The window's pixels as 0xRRGGBB, rows top to bottom; empty when it cannot be read.
std::vector<uint32_t> ReadWindow(Display* display, Window window, int& width, int& height) {
  XWindowAttributes attributes{};
  // A window that is not mapped yet has no contents to read, and XGetImage would fail on it.
  // Returning empty makes the callers' polling try again.
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return {};
  width = attributes.width, height = attributes.height;
  XImage* image =
      XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return {};
  // Row by row without padding: pixel (x, y) is at y * width + x. The multiplication is done in
  // size_t.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return pixels;
}

// Polls `ready` until it holds; false after `limit`.
template <typename Fn>
bool Eventually(Fn&& ready, std::chrono::milliseconds limit) {
  // The condition is tested before the clock, so it is tried at least once even with a limit of
  // zero. It may store what it found: callers assign the window or its pixels inside it and use
  // them after a true result.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A virtual display of its own named by DISPLAY for the programs started from here, and
// a connection to it on which failed requests (a window not yet, or no longer, there)
// are ignored; null when Xvfb did not start.
class TestDisplay {
 public:
  TestDisplay()
      : env_("DISPLAY", xvfb_.name().empty() ? nullptr : xvfb_.name().c_str()),
        connection_(xvfb_.name().empty() ? nullptr : XOpenDisplay(xvfb_.name().c_str()), XCloseDisplay) {
    // Xlib's default handler prints the error and exits the whole test program. The replacement
    // applies to the process, not to this connection, and stays in place after the object is gone.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  Display* get() const { return connection_.get(); }

 private:
  // The order of these members matters. The server has to run before DISPLAY can name it and a
  // connection be opened; destruction goes the other way, closing the connection while the server
  // still lives. Xlib ends the process when a server disappears under an open connection.
  VirtualDisplay xvfb_;
  ScopedEnv env_;
  std::unique_ptr<Display, int (*)(Display*)> connection_;
};

// The text of the display's CLIPBOARD selection as its owner hands it over; none when
// nobody owns it or no answer comes.
std::optional<std::string> ReadClipboard(Display* display) {
  // X hands a selection over as a conversation between windows, so the reader needs one of its
  // own. It is not mapped; it just receives the answer and holds the property into which the owner
  // writes the text.
  const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False), utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom into = XInternAtom(display, "QUON_TEST_CLIPBOARD", False);
  // Asks the owner to convert the clipboard to UTF-8. The reply is an event that arrives later,
  // and without an owner the server sends it with the property None; both are handled below.
  XConvertSelection(display, clipboard, utf8, into, requestor, CurrentTime);
  XFlush(display);
  std::optional<std::string> text;
  XEvent event{};
  const bool answered =
      Eventually([&] { return XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event) == True; }, 10s);
  if (answered && event.xselection.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1 << 20 allows 4 MiB in one read. For text the
    // items are bytes, and `count` is then the length of the string.
    if (XGetWindowProperty(display, requestor, into, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &left,
                           &data) == Success &&
        data) {
      text.emplace(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
  }
  XDestroyWindow(display, requestor);
  return text;
}

}  // namespace

// Follows a frame from the renderer to a real window and a click back into the game. The window's
// pixels are compared with a screenshot the game wrote itself; then xdotool clicks the demo's OK
// button and the window is closed as a desktop would do it.
TEST_F(RunCommandTest, WindowShowsTheFramesAndTurnsItsClicksIntoTheGamesInput) {
  if (!OnPath("Xvfb") || !OnPath("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/bootstrap.sh installs xvfb and xdotool)";
  VirtualDisplay xvfb;
  ASSERT_FALSE(xvfb.name().empty()) << "Xvfb did not start";
  const ScopedEnv displayName("DISPLAY", xvfb.name().c_str());  // for the programs started from here
  const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(xvfb.name().c_str()), XCloseDisplay);
  Display* display = connection.get();
  ASSERT_NE(display, nullptr);
  // A window not yet (or no longer) there fails a request; the polls try again.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // The demo's UI screen on a third of its 2340x1080 screen: its input script's points / 3.
  Manifest(R"({"identifier": "com.quon.windowtest",
               "screen": {"width": 780, "height": 360, "referenceWidth": 1280, "referenceHeight": 720}})");
  // The demo's game modules (the UI screen and what it uses), under a main of its own.
  std::map<std::string, std::string> scripts;
  // Takes just the files directly in the demo's game folder and gives them their module path, so
  // `require 'game.uidemo'` finds them in the archive.
  for (const auto& entry : fs::directory_iterator(QUON_DEMO_DIR "/scripts/game")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    scripts["game/" + entry.path().filename().string()] = text.str();
  }
  // The game also writes a screenshot of the frame its screen was shown in.
  const std::string shot = dir / "shown.png";
  // Wraps uidemo.Show to learn when the screen appears, then takes one screenshot, trying again in
  // the next Update while CaptureScreenshot returns false. The path is pasted into a single-quoted
  // Lua string, so it must not contain a quote or a backslash.
  scripts["main.lua"] = R"(
main = {}
local uidemo = require 'game.uidemo'
local show, shown, captured = uidemo.Show, false, false
uidemo.Show = function() shown = show() or shown; return shown end
function main.Update(dt)
  uidemo.Update(dt)
  if shown and not captured then
    captured = QuonCore.Api.SysApi.CaptureScreenshot(')" +
                        shot + R"(')
    print('window test: captured ' .. tostring(captured))
  end
end
)";
  Scripts(scripts);
  auto run = Run({"--window", "--seconds", "120"});
  ASSERT_TRUE(run->WaitForOutput("window test: captured true", kBound)) << run->Output();
  Window window = 0;
  ASSERT_TRUE(Eventually([&] { return (window = FindWindow(display, "quon run: com.quon.windowtest")) != 0; }, kBound));

  // Taller than the screen's aspect: the picture is 1.5 times as large, between bars of
  // 90 pixels above and below.
  XMoveResizeWindow(display, window, 0, 0, 1170, 720);
  XSync(display, False);
  std::vector<uint32_t> shown;
  int width = 0, height = 0;
  // The scale is the smaller of 1170 / 780 = 1.5 and 720 / 360 = 2, so the picture is 540 rows
  // high and (720 - 540) / 2 = 90 rows stay free on each side. Rows 40 and 680 lie in the bars,
  // rows 95 and 625 just inside the picture.
  const auto letterboxed = [&] {
    shown = ReadWindow(display, window, width, height);
    // Until the resize has taken effect the window has another size, or could not be read at all;
    // indexing with the fixed rows below would then go past the pixels.
    if (width != 1170 || height != 720) return false;
    const auto at = [&](int px, int py) { return shown[static_cast<size_t>(py) * width + px]; };
    // Black bars; the picture's rows right inside them are drawn.
    bool drawn = false;
    for (int px = 0; px < width; px += 10) {
      if (at(px, 40) != 0 || at(px, 680) != 0) return false;
      drawn = drawn || at(px, 95) != 0 || at(px, 625) != 0;
    }
    return drawn;
  };
  ASSERT_TRUE(Eventually(letterboxed, kBound)) << "the window does not show the letterboxed frame";
  // What it shows is the renderer's frame, 1.5 times as large: sampled on a grid, nearly
  // every point matches the screenshot (what moves may have moved since).
  png_image png{};
  // libpng's simplified interface has a fixed order: the version before the header is read, the
  // output format after it, and only then the buffer size, which follows from the format. RGB
  // gives three bytes per pixel without gaps.
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, shot.c_str()));
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> frame(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, frame.data(), 0, nullptr));
  ASSERT_EQ(std::make_pair(png.width, png.height), std::make_pair(780u, 360u));
  // The grid has 52 rows of 112 points, 5824 in all, of which 97 percent must match; up to 174 may
  // differ. The step of 7 spreads the points over the picture and meets both odd and even pixels.
  int samples = 0, same = 0;
  for (int sy = 1; sy < 360; sy += 7) {
    for (int sx = 1; sx < 780; sx += 7) {
      const uint8_t* want = &frame[(static_cast<size_t>(sy) * 780 + sx) * 3];
      // Maps a screen pixel to the window pixel over its centre, in whole numbers: for sx = 8 the
      // centre is 8.5 * 1.5 = 12.75 and (8 * 3 + 1) / 2 is 12; for sx = 1 both give 2. The rows
      // are shifted by the bar of 90.
      const uint32_t got = shown[static_cast<size_t>(90 + (sy * 3 + 1) / 2) * width + (sx * 3 + 1) / 2];
      const int channels[3] = {static_cast<int>(got >> 16 & 255), static_cast<int>(got >> 8 & 255),
                               static_cast<int>(got & 255)};
      bool close = true;
      // A difference of up to 8 in 255 per colour is accepted, which leaves room for rounding when
      // the picture is scaled but not for a wrong colour.
      for (int c = 0; c < 3; ++c) close = close && std::abs(channels[c] - want[c]) <= 8;
      ++samples;
      same += close ? 1 : 0;
    }
  }
  EXPECT_GE(same * 100, samples * 97) << same << " of " << samples << " points match the screenshot";
  // The OK button (white, under the click below) spans 1.5 times its columns.
  const auto whiteRun = [](auto white, int from) {
    // Widens from a white starting column to both sides; the result is half open, with `left` the
    // first white column and `right` the first one after. The predicate has to refuse columns
    // outside the picture, since that is what stops the loops at its edges.
    int left = from, right = from;
    while (white(left - 1)) --left;
    while (white(right)) ++right;
    return std::make_pair(left, right);
  };
  // Row 230 is the button's height from the top: the game counts y from the bottom, and 360 - 130
  // = 230. In the window the same point is column 490 * 1.5 = 735 and row 90 + 230 * 1.5 = 435.
  const auto [left, right] = whiteRun(
      [&](int sx) {
        return sx >= 0 && sx < 780 && frame[(230u * 780 + sx) * 3] == 255 && frame[(230u * 780 + sx) * 3 + 2] == 255;
      },
      490);
  const auto [windowLeft, windowRight] =
      whiteRun([&](int px) { return px >= 0 && px < width && shown[435u * width + px] == 0xFFFFFF; }, 735);
  // Keeps the comparison honest: if the whole row were white, both runs would reach the edges and
  // their ratio would be 1.5 without saying anything about the button.
  EXPECT_LT(right - left, 300);
  EXPECT_NEAR(windowLeft, left * 1.5, 1);
  EXPECT_NEAR(windowRight, right * 1.5, 1);

  // A real press and release on the OK button at screen pixel (490, 130): window pixel
  // (735, 90 + (360 - 130) * 1.5).
  const std::string click =
      "xdotool mousemove --window " + std::to_string(window) + " 735 435 mousedown 1 sleep 0.3 mouseup 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  ASSERT_TRUE(run->WaitForOutput("uidemo: ok clicked (1)", kBound)) << run->Output();
  const std::string output = run->Output();
  // The window position has to come back as the game's own coordinates, with the bar removed, the
  // scale undone and y counted from the bottom.
  EXPECT_NE(output.find("uidemo: ok pointer 4 at 490,130"), std::string::npos) << output;

  // Closing the window quits the run through the release order.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XSync(display, False);
  EXPECT_EQ(run->Wait(kBound), 0) << run->Output();
  EXPECT_NE(run->Output().find("quon run: the window was closed"), std::string::npos) << run->Output();
  EXPECT_TRUE(Released(run->Output())) << run->Output();
}

// Ties window events to the app events of a phone: losing the focus is background (0), getting it
// back is foreground (1), and a destroyed window is terminate (2). On the way it checks that the
// script's clipboard is the desktop's, with text beyond ASCII.
TEST_F(RunCommandTest, WindowFocusIsTheAppsForegroundAndItsDestructionATerminate) {
  if (!OnPath("Xvfb") || !OnPath("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/bootstrap.sh installs xvfb and xdotool)";
  const TestDisplay x;
  Display* display = x.get();
  ASSERT_NE(display, nullptr) << "Xvfb did not start";
  Manifest(R"({"identifier": "com.quon.focustest", "screen": {"width": 320, "height": 240}})");
  // With a window the clipboard is the desktop's.
  Scripts({{"main.lua", std::string(kAppListenerMain) + R"(
QuonCore.Api.SysApi.SetClipboardText('quon 剪贴板')
QuonCore.Api.SysApi.GetClipboardText(function(text) print('clipboard reads ' .. text) end)
)"}});
  auto run = Run({"--window", "--seconds", "120"});
  ASSERT_TRUE(run->WaitForOutput("main loaded", kBound)) << run->Output();
  Window window = 0;
  ASSERT_TRUE(Eventually([&] { return (window = FindWindow(display, "quon run: com.quon.focustest")) != 0; }, kBound));
  XWindowAttributes attributes{};
  // X refuses to focus a window that is not viewable, and the error handler would swallow that
  // refusal. The focus steps below would then do nothing, without a hint why.
  ASSERT_TRUE(Eventually(
      [&] { return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable; },
      kBound));
  ASSERT_TRUE(run->WaitForOutput("clipboard reads quon 剪贴板", kBound)) << run->Output();
  // Read over the test's own connection while the game is still running: the owner of an X
  // selection has to answer the request itself, so this would fail after the run has ended.
  EXPECT_EQ(ReadClipboard(display), "quon 剪贴板");
  // Focus given, taken away (background), given back (foreground with the time away).
  XSetInputFocus(display, window, RevertToNone, CurrentTime);
  XSync(display, False);
  // XSync waits until the server has handled the request, so the next focus change cannot overtake
  // this one.
  const auto focus = [&](Window to) {
    XSetInputFocus(display, to, RevertToNone, CurrentTime);
    XSync(display, False);
  };
  focus(None);
  ASSERT_TRUE(run->WaitForOutput("app event 0 0", kBound)) << run->Output();
  focus(window);
  // The argument is the real time spent in the background and differs from run to run, so only the
  // event number and the space after it are matched.
  ASSERT_TRUE(run->WaitForOutput("app event 1 ", kBound)) << run->Output();
  // Destroyed by the window system: terminate, then the release order.
  ASSERT_EQ(std::system(("xdotool windowclose " + std::to_string(window)).c_str()), 0);
  EXPECT_EQ(run->Wait(kBound), 0) << run->Output();
  const std::string output = run->Output();
  EXPECT_NE(output.find("app event 2 0"), std::string::npos) << output;
  EXPECT_NE(output.find("quon run: the window was closed"), std::string::npos) << output;
  EXPECT_TRUE(Released(output)) << output;
  // "X Error" begins the report of Xlib's default handler. Its absence shows that the program did
  // not go on using the window after it had been destroyed.
  EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
}

// Checks the edit box that the program draws itself: its place and colours, the typed text
// appearing in it, the limit of five characters and the Return key.
TEST_F(RunCommandTest, WindowDrawsTheEditBoxAndTypesIntoItWithinItsMaxLength) {
  if (!OnPath("Xvfb") || !OnPath("xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/bootstrap.sh installs xvfb and xdotool)";
  const TestDisplay x;
  Display* display = x.get();
  ASSERT_NE(display, nullptr) << "Xvfb did not start";
  Manifest(R"({"identifier": "com.quon.edittest", "screen": {"width": 320, "height": 240}})");
  Scripts({{"main.lua", R"(
main = {}
local Input = QuonCore.Native.Input
local Edit = Input.NativeEditDialog
local style = Input.NativeEditTextStyle.New()
style.left, style.top, style.width, style.height = 20, 100, 280, 40
style.textSize = 20
style.maxLength = 5
Edit.onInputCover = function() print('edit shown') end
Edit.onInputTextChanged = function(text) print('edit text [' .. text .. ']') end
Edit.onInputReturn = function() print('edit return') end
Edit.ShowEditDialog('', style)
)"}});
  auto run = Run({"--window", "--seconds", "120"});
  ASSERT_TRUE(run->WaitForOutput("edit shown", kBound)) << run->Output();
  Window window = 0;
  ASSERT_TRUE(Eventually([&] { return (window = FindWindow(display, "quon run: com.quon.edittest")) != 0; }, kBound));
  // The box lies over the game's screen where its style puts it: a light field inside a
  // border.
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; };
  // The style puts the box at x 20 to 300 and y 100 to 140. So (150, 100) lies on the top border
  // and (150, 104) in the field, while x = 19 is just outside the left edge and x = 21 inside it.
  ASSERT_TRUE(Eventually(
      [&] {
        pixels = ReadWindow(display, window, width, height);
        return width == 320 && height == 240 && at(150, 104) == 0xFAFAFA && at(150, 100) == 0x8C8C99 &&
               at(19, 104) != 0xFAFAFA && at(21, 104) == 0xFAFAFA;
      },
      kBound))
      << "the edit box is not drawn";
  const std::string id = std::to_string(window);
  // --sync waits until the window really has the focus before typing starts, otherwise the first
  // letters could be lost. Of the eleven characters sent, the box has room for "hello".
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + id + " type --delay 30 'hello world'").c_str()), 0);
  ASSERT_TRUE(run->WaitForOutput("edit text [hello]", kBound)) << run->Output();
  // Its text is drawn: dark pixels inside the field now.
  ASSERT_TRUE(Eventually(
      [&] {
        // The field is nearly white, so one pixel in its inner area with a low blue value is
        // enough to show that glyphs were drawn. The area keeps clear of the border, which is
        // darker than the field.
        pixels = ReadWindow(display, window, width, height);
        for (int x = 28; x < 120; ++x)
          for (int y = 105; y < 135; ++y)
            if (width == 320 && (at(x, y) & 0xFF) < 0x40) return true;
        return false;
      },
      kBound))
      << "the typed text is not drawn";
  ASSERT_EQ(std::system(("xdotool key --window " + id + " --clearmodifiers Return").c_str()), 0);
  ASSERT_TRUE(run->WaitForOutput("edit return", kBound)) << run->Output();
  // The script has no end of its own. After the Wait nothing more is written, so the search below
  // sees the complete output and a late "hello " could not slip past it.
  run->Signal(SIGTERM);
  run->Wait(kBound);
  // The sixth character and everything after it found the box full.
  EXPECT_EQ(run->Output().find("edit text [hello "), std::string::npos) << run->Output();
}

// Without a usable display --window has to fail with status 1 and a clear message, and the game
// must not run unseen. The third case names a display but picks SDL's dummy driver, which starts
// without one and shows nothing.
TEST_F(RunCommandTest, WindowWithoutADisplayIsRefusedBeforeTheRun) {
  Scripts({{"main.lua", kGoodMain}});
  // Whatever driver SDL would pick: one that needs a display, its own choice, or one
  // that shows nothing although a display is named.
  const std::pair<const char*, const char*> cases[] = {{nullptr, "x11"}, {nullptr, nullptr}, {":9999", "dummy"}};
  for (const auto& [display, videoDriver] : cases) {
    SCOPED_TRACE(videoDriver ? videoDriver : "SDL's choice");
    // A null value removes the variable for this iteration. WAYLAND_DISPLAY goes too, or SDL could
    // open a window on the desktop of whoever runs the tests.
    const ScopedEnv x11("DISPLAY", display), wayland("WAYLAND_DISPLAY", nullptr),
        driver("SDL_VIDEODRIVER", videoDriver);
    auto run = Run({"--window", "--frames", "3"});
    EXPECT_EQ(run->Wait(kBound), 1);
    EXPECT_NE(run->Output().find("quon run: --window: cannot start the video: no display"), std::string::npos)
        << run->Output();
    EXPECT_EQ(run->Output().find("frame three"), std::string::npos);
  }
}
#endif

// A development game made by `quon new`, run with --watch while the test edits its scripts.
struct WatchTest : ::testing::Test {
  // Declared before `run` so that it is destroyed after it: a child still running is killed first
  // and does not work in a folder that is being removed.
  QuonTest::TempDir dir;
  std::unique_ptr<QuonTest::QuonProcess> run;

  // `quon new g` makes the game with its loose scripts, which --watch needs. No archive is packed
  // in these tests.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    QuonTest::QuonProcess made({"new", "g"}, dir.path(), dir / "new.out");
    ASSERT_EQ(made.Wait(kBound), 0) << made.Output();
  }
  // Written whole and renamed into place, as editors save, so no look sees half a file.
  void Script(const std::string& name, const std::string& text) {
    // The temporary file stands in the same folder as its target, so the rename is a single step
    // within one file system and replaces an existing script atomically.
    const std::string path = dir / ("g/scripts/" + name);
    fs::create_directories(fs::path(path).parent_path());
    QuonTest::WriteFile(path + ".part", text);
    fs::rename(path + ".part", path);
  }
  // The game is given as the relative path "g", which is why the messages checked below say
  // "g/scripts/...". The tests end through `until`; 120 seconds are longer than kBound, so a
  // missed edit fails in the test's own wait.
  void Start(const std::string& until) {
    run = std::make_unique<QuonTest::QuonProcess>(
        std::vector<std::string>{"run", "g", "--watch", "--seconds", "120", "--until", until}, dir.path(),
        dir / "run.out");
  }
  // Waits for `text` to appear after offset `from` of the output; its offset, or npos.
  size_t WaitAfter(const std::string& text, size_t from) {
    // Unlike WaitForOutput it gives the position and can skip older output, which is what a test
    // needs to show that something happened after an event and not merely at some time.
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
      const std::string output = run->Output();
      if (size_t at = output.find(text, from); at != std::string::npos) return at;
      // Wait(0ms) looks at the child once without sleeping. The condition asks whether there is a
      // status, not whether it is 0. The output is read again because the text may have been
      // written between the read above and the exit.
      if (run->Wait(0ms)) return run->Output().find(text, from);
      std::this_thread::sleep_for(20ms);
    }
    return std::string::npos;
  }
};

// Edits a module that main requires, not main itself. The old main set the global `leftover`, and
// the new greeting prints it: "hello v2 nil" shows that the restart began with a new Lua state,
// while a mere reload of the module would print "old".
TEST_F(WatchTest, AnEditedModuleRestartsTheScriptsInAFreshState) {
  Script("main.lua",
         "main = {}\nleftover = 'old'\nlocal greeting = require 'ui.greeting'\n"
         "function main.Update(dt) if not shown then shown = true print(greeting) end end\n");
  Script("ui/greeting.lua", "return 'hello v1'\n");
  Start("hello v2");
  ASSERT_TRUE(run->WaitForOutput("hello v1", kBound)) << run->Output();

  // The edit comes after "hello v1" was seen, so the first version is known to have run and the
  // change cannot be taken for part of the start.
  Script("ui/greeting.lua", "return 'hello v2 ' .. tostring(leftover)\n");
  EXPECT_EQ(run->Wait(kBound), 0) << run->Output();
  const std::string output = run->Output();
  // The Lua release steps, then the new state: the old one's global is gone.
  const size_t changed = output.find("quon: g/scripts/ui/greeting.lua changed; restarting the scripts");
  ASSERT_NE(changed, std::string::npos) << output;
  // These searches start at the change message, since the same release steps are printed again
  // when the run ends. The old state has to be cleaned and disposed of before the new scripts say
  // anything.
  const size_t cleaned = output.find("quon: LuaCleaner.Clean", changed);
  const size_t disposed = output.find("quon: LuaEnv.Dispose", changed);
  const size_t greeted = output.find("hello v2 nil", changed);
  EXPECT_LT(cleaned, disposed) << output;
  EXPECT_LT(disposed, greeted) << output;
  EXPECT_NE(output.find("quon: scripts restarted"), std::string::npos) << output;
}

// A faulty edit must not cost the running game: the error is reported with its file and line, the
// old scripts go on, and the next good edit replaces them. The first version prints at each fifth
// frame, so there is steady proof that it is alive.
TEST_F(WatchTest, AScriptThatDoesNotCompileKeepsTheRunningVersion) {
  Script("main.lua",
         "main = {}\nlocal n = 0\n"
         "function main.Update(dt) n = n + 1 if n % 5 == 0 then print('v1 frame ' .. n) end end\n");
  Start("v2 runs");
  ASSERT_TRUE(run->WaitForOutput("v1 frame", kBound)) << run->Output();

  Script("main.lua", "main = {}\nfunction main.Update(dt)\n  if then end\nend\n");
  // The position of the error serves as the mark: a "v1 frame" found after it was printed by the
  // old scripts once the bad file had been rejected.
  const size_t error = WaitAfter("g/scripts/main.lua:3:", 0);
  ASSERT_NE(error, std::string::npos) << run->Output();
  EXPECT_NE(run->Output().find("(the running scripts are kept)", error), std::string::npos) << run->Output();
  // The old scripts still run after the error; the next good edit takes over.
  ASSERT_NE(WaitAfter("v1 frame", error), std::string::npos) << run->Output();
  // Checked before the good edit below, which does cause a restart and would put this text into
  // the output.
  EXPECT_EQ(run->Output().find("restarting the scripts"), std::string::npos) << run->Output();
  Script("main.lua", "main = {}\nfunction main.Update(dt) print('v2 runs') end\n");
  EXPECT_EQ(run->Wait(kBound), 0) << run->Output();
}
