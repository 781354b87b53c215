// The command line of every `quon` command, as a process: help, unknown commands and
// refused values, each with the exit status scripts rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandFixture.h"

namespace {

// Adds a way to run a command with its two streams in separate files, so a test can tell an answer
// on stdout from a complaint on stderr. It shares the `runs` counter with the base fixture's own
// call, which keeps output file names from colliding within a test.
struct CommandLineTest : QuonTest::CommandFixture {
  struct Result {
    int status = -1;
    std::string out, err;
  };
  // stdout and stderr apart.
  Result Split(const std::vector<std::string>& args) {
    const std::string n = std::to_string(++runs);
    QuonTest::QuonProcess p(args, dir.path(), dir / ("out" + n), dir / ("err" + n));
    Result r;
    // A wait that yields no exit status becomes -1, which no test here expects, so a hanging
    // command fails its case instead of passing for a refusal.
    r.status = p.Wait(std::chrono::seconds(60)).value_or(-1);
    r.out = Read(dir / ("out" + n));
    r.err = Read(dir / ("err" + n));
    return r;
  }
};

// Each command is asked in both spellings, and help counts as a success: status 0, text on stdout
// and nothing on stderr. The empty list stands for `quon` itself.
TEST_F(CommandLineTest, EveryCommandAnswersHelpOnStdout) {
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"new"},
      {"build"},
      {"run"},
      {"yfs"},
      {"yfs", "pack"},
      {"yfs", "ls"},
      {"yfs", "cat"},
      {"yfs", "unpack"},
      {"yfs", "merge"},
      {"bundle"},
      {"bundle", "build"},
      {"bundle", "ls"},
      {"patch"},
      {"patch", "make"},
      {"patch", "key"},
      {"serve"},
      {"serve", "content"},
      {"serve", "game"},
      {"api"},
  };
  for (const auto& command : commands) {
    std::string name = "quon";
    for (const auto& word : command) name += " " + word;
    SCOPED_TRACE(name);
    for (const char* ask : {"--help", "-h"}) {
      // The list is copied for each spelling, so `-h` is not appended after `--help`.
      auto args = command;
      args.push_back(ask);
      const Result r = Split(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      // The full command path must follow "usage: ". For {"yfs", "pack"} the searched text is
      // "usage: quon yfs pack ", and the closing space makes the last word match as a whole.
      EXPECT_NE(r.out.find("usage: " + name + " "), std::string::npos) << r.out;
    }
  }
  // The options' own texts, down to the fault kinds of the content server.
  const Result content = Split({"serve", "content", "--help"});
  for (const char* text : {"--port", "--threads", "--fault", "delay:MS", "drop", "status:CODE", "truncate:BYTES",
                           "trickle:MS", "times:N"}) {
    EXPECT_NE(content.out.find(text), std::string::npos) << text << "\n" << content.out;
  }
  // "help" where a command is expected is --help too.
  const Result help = Split({"yfs", "help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: quon yfs "), std::string::npos) << help.out;

  const Result version = Split({"--version"});
  EXPECT_EQ(version.status, 0);
  // Compared whole, so a script can read the version from stdout without stripping anything but
  // the newline. The macro has to be a string literal for the two pieces to join.
  EXPECT_EQ(version.out, QUON_VERSION "\n");
}

// Covers unknown words, missing arguments, values out of range and options that exclude or require
// each other. Whatever the mistake, the status is 2, the reason is on stderr and stdout stays
// empty.
TEST_F(CommandLineTest, BadUsageIsNamedWithExitStatusTwo) {
  // The second member is a part of the message, not all of it, so the surrounding wording may
  // change without breaking a case. Ranges are probed just outside their ends: port 65536, version
  // 0, a negative frame count.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"frob"}, "unknown command 'frob' for 'quon'"},
      {{"yfs", "frob"}, "unknown command 'frob' for 'quon yfs'"},
      {{"serve", "frob"}, "unknown command 'frob' for 'quon serve'"},
      {{"bundle", "frob", "x"}, "unknown command 'frob' for 'quon bundle'"},
      {{"patch", "take"}, "unknown command 'take' for 'quon patch'"},
      {{}, "A subcommand is required"},
      {{"serve"}, "A subcommand is required"},
      {{"run", "game", "--frob"}, "--frob"},
      {{"run", "game", "--frames", "-3"}, "bad value for --frames: -3 is not an integer of at least 0"},
      {{"run", "game", "--frames", "many"}, "bad value for --frames: many is not an integer"},
      {{"run", "game", "--frames", "5", "--seconds", "2"}, "--frames excludes --seconds"},
      {{"run", "game", "--fps", "-1"}, "bad value for --fps"},
      {{"run", "game", "--log-level", "loud"}, "unknown log level loud"},
      {{"run", "game", "--watchdog", "-1"}, "bad value for --watchdog"},
      {{"run", "game", "--capture", "x.png"}, "bad value for --capture"},
      {{"run", "game", "--data", "a", "--data", "b"}, "--data"},
      {{"serve", "content", "d", "--threads", "99"}, "bad value for --threads: 99 is not an integer from 1 to 16"},
      {{"serve", "content", "d", "--port", "65536"}, "bad value for --port"},
      {{"serve", "content", "d", "--fault", "/x=sparkle"}, "unknown kind \"sparkle\""},
      {{"serve", "game", "--drop", "2"}, "bad value for --drop: 2 is not a number from 0 to 1"},
      {{"serve", "game", "--reorder", "-0.5"}, "bad value for --reorder"},
      {{"serve", "game", "--seconds", "0"}, "bad value for --seconds"},
      {{"serve", "game", "--no-udp", "--delay", "5"}, "--no-udp excludes --delay"},
      {{"api", "--lua-defs", "a", "--components", "b"}, "2 were given"},
      {{"api"}, "[--lua-defs,--reference,--components] is required"},
      {{"build", "g", "out", "--version", "0"}, "bad value for --version: 0 is not a positive integer"},
      {{"patch", "make", "a", "b", "c", "--version", "2", "--url-base", "u", "--product", "p"},
       "--product requires --patch-list"},
      {{"yfs", "ls"}, "ARCHIVE is required"},
      {{"yfs", "merge", "a", "b"}, "OUT is required"},
  };
  for (const auto& [args, says] : cases) {
    // The joined arguments label a failure, since the table has no names of its own. The case
    // without arguments therefore gives an empty label.
    std::string name;
    for (const auto& word : args) name += " " + word;
    SCOPED_TRACE(name);
    const Result r = Split(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    // A refused call must not put half an answer where a script reads results.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
