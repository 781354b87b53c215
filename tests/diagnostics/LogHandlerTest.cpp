/*
 * Writes through the engine log and reads back the files LogHandler keeps: one per hour for every
 * message, and one per process for errors and exceptions. Each test has its own temporary folder
 * and a simulated local clock, a start time plus the game time run so far, so stepping the player
 * moves the hour on. The fixture builds the player, the global folders, the frame time and the
 * scheduler before a test calls Init, and undoes them afterwards with LogHandler first. The
 * scheduler is needed both for the hourly rotation and for passing workers' errors to the handler
 * on the main thread.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "diagnostics/Debuger.h"
#include "diagnostics/LogHandler.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"
#include "native/binding/NativeLibrary.h"

namespace fs = std::filesystem;
using Engine::LogType;
using QuonCore::Util::Debuger;
using QuonCore::Util::LogHandler;

namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm t{};
  // A std::tm counts months from 0 and years from 1900, so March 2024 is stored as 2 and 124.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::tm Plus(std::tm t, int64_t seconds) {
  // Treats the local time as UTC both ways, so the machine's time zone and daylight saving cannot
  // shift it. Adding 90 s to 23:59:30 gives 00:01:00 on the next day.
  std::time_t at = timegm(&t) + static_cast<std::time_t>(seconds);
  std::tm out{};
  gmtime_r(&at, &out);
  return out;
}

std::string Read(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Block(const std::string& message, const std::string& stack) {
  std::string text = "Error Log Start==================================\n";
  // An empty message or stack leaves its line out, so Block("thrown", "") is just the message
  // between the two rulers. Stacks are passed without their last newline because one is added
  // here.
  if (!message.empty()) text += message + "\n";
  if (!stack.empty()) text += "StackTrace:\n" + stack + "\n";
  return text + "Error Log End====================================\n";
}

struct LogHandlerTest : ::testing::Test {
  QuonTest::TempDir dir;
  std::unique_ptr<Engine::Player> player;
  // The local clock: this start plus the game time run so far.
  std::tm start = At(2024, 3, 5, 9, 7);
  // The process id is part of both file names, so expected paths have to be built from it.
  const int pid = static_cast<int>(getpid());

  void SetUp() override {
    Engine::Log::SetConsoleEnabled(false);
    // Points at a library that does not exist, so that the tests run without the native plugin.
    QuonCore::Native::NativeLibrary::SetPath("/nonexistent/libandroidplugin.so");
    Engine::PlayerConfig config;
    config.persistentDataPath = dir.path();
    player = std::make_unique<Engine::Player>(config);
    // Has to follow the player, whose configuration holds the persistent folder that the log paths
    // are built from.
    QuonCore::GlobalDefine::Init({});
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
    // The callback holds a pointer to the fixture, so TearDown replaces it after releasing
    // LogHandler, its user.
    LogHandler::SetLocalTimeSource([this] { return Now(); });
  }
  void TearDown() override {
    LogHandler::Release();
    LogHandler::SetLocalTimeSource({});
    QuonCore::CoroutineMgr::Release();
    QuonCore::GlobalDefine::ResetForTests();
    player.reset();
    Debuger::set_level(0);
    QuonCore::Native::NativeLibrary::SetPath("");
    Engine::Log::SetConsoleEnabled(true);
  }

  // The cast cuts the game time to whole seconds, so the clock moves in steps of one second.
  std::tm Now() const { return Plus(start, static_cast<int64_t>(Engine::Time::time())); }
  std::string LogDir() const { return dir.path() + "/Log/"; }
  std::string HourlyPath(const std::tm& local) const { return LogDir() + LogHandler::HourlyFileName(pid, local); }
  std::string ErrorPath() const { return LogDir() + "Error_" + std::to_string(pid) + ".log"; }
};

TEST(LogHandlerNames, HourlyNameHasDayWithoutLeadingZero) {
  // Month and hour are padded to two digits but the day is not: 5 March at nine gives 03_5_09.
  const std::pair<std::tm, std::string> cases[] = {
      {At(2024, 3, 5, 9, 59), "4711_2024_03_5_09.log"},
      {At(2024, 12, 25, 23, 0), "4711_2024_12_25_23.log"},
      {At(2025, 1, 1, 0, 1), "4711_2025_01_1_00.log"},
  };
  for (const auto& [time, name] : cases) EXPECT_EQ(LogHandler::HourlyFileName(4711, time), name);
}

TEST_F(LogHandlerTest, WritesEveryMessageHourlyAndErrorBlocksToBothFiles) {
  fs::remove_all(LogDir());  // Init makes the folder when missing
  LogHandler::Init(false);
  EXPECT_EQ(LogHandler::LOG_FOLDER(), LogDir());
  EXPECT_EQ(LogHandler::ERROR_LOG_FILE(), ErrorPath());
  EXPECT_EQ(LogHandler::logFilePath(), LogDir() + std::to_string(pid) + "_2024_03_5_09.log");
  EXPECT_EQ(LogHandler::errorFilePath(), ErrorPath());

  Engine::Log::Write(LogType::Log, "plain line", "");
  Engine::Log::Write(LogType::Warning, "careful", "");
  // An empty message adds not even an empty line to the file.
  Engine::Log::Write(LogType::Log, "", "");
  // An assert is treated as a plain line: its stack is not written and it stays out of the error
  // file.
  Engine::Log::Write(LogType::Assert, "asserted", "assert stack\n");
  Engine::Log::Write(LogType::Error, "it broke", "frame a\nframe b\n");
  Engine::Log::Write(LogType::Exception, "thrown", "");
  Engine::Log::Write(LogType::Error, "", "only a stack");

  // The stacks logged with a final newline and the one without it must both end in exactly one.
  const std::string blocks = Block("it broke", "frame a\nframe b") + Block("thrown", "") + Block("", "only a stack");
  // Read while logging is still running, so each message has to reach the file without waiting for
  // StopLog.
  EXPECT_EQ(Read(LogHandler::logFilePath()), "plain line\ncareful\nasserted\n" + blocks);
  EXPECT_EQ(Read(ErrorPath()), blocks);
}

TEST_F(LogHandlerTest, DebugerMessagesReachTheFilesUnderTheLevel) {
  LogHandler::Init(false);
  Debuger::set_level(Debuger::LEVEL_ERROR);
  Debuger::Log("hidden log");
  Debuger::LogWarning("hidden warning");
  Debuger::LogError("shown error");
  const std::string hourly = Read(LogHandler::logFilePath());
  EXPECT_EQ(hourly.find("hidden"), std::string::npos);
  // The real stack differs between builds, so only the beginning is compared, up to where it
  // starts.
  EXPECT_EQ(hourly.rfind("Error Log Start==================================\nshown error\nStackTrace:\n", 0), 0u)
      << hourly;
  EXPECT_EQ(Read(ErrorPath()), hourly);
}

TEST_F(LogHandlerTest, ErrorFileOverTheCapStartsOverAtStartOnly) {
  struct Case {
    int64_t size;
    bool keptAtStart;
  };
  const int64_t limit = LogHandler::LOG_SIZE_LIMIT;
  // The limit itself is still kept and one byte more is not; the 4 MB and 6 MB cases lie on either
  // side of it.
  const Case cases[] = {{6 * 1024 * 1024, false}, {limit + 1, false}, {limit, true}, {4 * 1024 * 1024, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string old(static_cast<size_t>(c.size), 'x');
    // Replaces what the previous round left, so each case starts from a file of exactly its size.
    QuonTest::WriteFile(ErrorPath(), old);
    LogHandler::Init(false);
    // Init alone must have emptied an oversized file, before any error is written.
    EXPECT_EQ(fs::file_size(ErrorPath()), c.keptAtStart ? old.size() : 0u);
    // Errors past the cap while running are kept with every earlier one.
    const std::string big(200, 'e');
    Engine::Log::Write(LogType::Error, big, "");
    Engine::Log::Write(LogType::Error, "new error", "");
    // Closes the files so that the Init of the next round looks at the size again.
    LogHandler::StopLog();
    const std::string expected = (c.keptAtStart ? old : "") + Block(big, "") + Block("new error", "");
    const std::string content = Read(ErrorPath());
    EXPECT_EQ(content.size(), expected.size());
    // Compared as a bool so that a failure does not print megabytes of text; the size check above
    // gives the readable hint.
    EXPECT_TRUE(content == expected);
  }
}

TEST_F(LogHandlerTest, UnopenableFilesFallBackToNumberedNamesOrAreSkipped) {
  const std::string base = HourlyPath(start);
  // A folder in place of the file makes opening it fail, whatever rights the test runs with. With
  // the base name and _1 taken, _2 is the first that opens.
  fs::create_directories(base);
  fs::create_directories(base + "_1");
  fs::create_directories(ErrorPath());
  LogHandler::Init(false);
  EXPECT_EQ(LogHandler::logFilePath(), base + "_2");
  // The error file has no numbered names to fall back on; its path stays empty and errors go to
  // the hourly file alone.
  EXPECT_EQ(LogHandler::errorFilePath(), "");

  Engine::Log::Write(LogType::Log, "still logged", "");
  Engine::Log::Write(LogType::Error, "error without its file", "");
  EXPECT_EQ(Read(base + "_2"), "still logged\n" + Block("error without its file", ""));
}

TEST_F(LogHandlerTest, NumberedNamesAreBounded) {
  const std::string base = HourlyPath(start);
  fs::create_directories(base);
  // Blocks the base name and every numbered one, so the search has to give up instead of going on
  // without end.
  for (int i = 1; i <= LogHandler::MAX_NUMBERED_NAMES; ++i) fs::create_directories(base + "_" + std::to_string(i));
  LogHandler::Init(false);
  EXPECT_EQ(LogHandler::logFilePath(), "");
  Engine::Log::Write(LogType::Log, "nowhere to go", "");
  Engine::Log::Write(LogType::Error, "errors still have their file", "");
  // Losing the hourly file must not stop errors from reaching their own.
  EXPECT_EQ(Read(ErrorPath()), Block("errors still have their file", ""));
}

TEST_F(LogHandlerTest, RotatesAboutAMinutePastEachHour) {
  struct Case {
    std::tm start;
    std::vector<std::tm> rotations;  // earliest local time of each expected rotation
  };
  // The wait is counted in whole minutes to the next hour plus one, and the seconds carry over.
  // From 10:25:00 it is 35 + 1 minutes, to 11:01:00; from 23:59:30 it is 1 + 1, to 00:01:30. Later
  // rotations follow an hour apart.
  const Case cases[] = {
      {At(2024, 3, 5, 10, 25), {At(2024, 3, 5, 11, 1), At(2024, 3, 5, 12, 1)}},
      {At(2024, 12, 31, 23, 59, 30), {At(2025, 1, 1, 0, 1, 30), At(2025, 1, 1, 1, 1, 30)}},
  };
  // 20 s of game time per frame.
  Engine::Time::set_timeScale(60);
  const float frame = 1 / 3.f;
  for (const auto& c : cases) {
    SCOPED_TRACE(LogHandler::HourlyFileName(pid, c.start));
    // Game time goes on from one case to the next, so what has already run is taken off to make
    // Now() equal the case's start here.
    start = Plus(c.start, -static_cast<int64_t>(Engine::Time::time()));
    LogHandler::Init(false);
    Engine::Log::Write(LogType::Log, "before", "");
    std::vector<std::pair<std::tm, std::string>> seen;
    std::string path = LogHandler::logFilePath();
    EXPECT_EQ(path, HourlyPath(c.start));
    const std::string first = path;
    // Runs two minutes past the last rotation, so that one too many would show up in the count.
    const std::time_t end = timegm(const_cast<std::tm*>(&c.rotations.back())) + 120;
    for (std::tm now = Now(); timegm(&now) < end; now = Now()) {
      player->Step(frame);
      // A changed path is the sign that a rotation took place. The line written then marks the new
      // file, so a message landing in the wrong file would show.
      if (LogHandler::logFilePath() != path) {
        path = LogHandler::logFilePath();
        seen.emplace_back(Now(), path);
        Engine::Log::Write(LogType::Log, "after " + path, "");
      }
    }
    // Stops here on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(seen.size(), c.rotations.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      std::tm expected = c.rotations[i];
      const std::time_t due = timegm(&expected);
      const std::time_t at = timegm(&seen[i].first);
      EXPECT_GE(at, due);
      // The path is looked at once per frame, and a frame is 20 s of game time, so a rotation may
      // be seen that much late.
      EXPECT_LE(at, due + 20);  // within one frame
      EXPECT_EQ(seen[i].second, HourlyPath(expected));
      EXPECT_EQ(Read(seen[i].second), "after " + seen[i].second + "\n");
    }
    EXPECT_EQ(Read(first), "before\n");
    LogHandler::StopLog();
  }
}

TEST_F(LogHandlerTest, ErrorHandlerSeesErrorsOnTheMainThread) {
  LogHandler::Init(false);
  std::vector<std::pair<std::string, std::string>> calls;
  std::vector<std::thread::id> threads;
  LogHandler::SetErrorLogHandler([&](const std::string& message, const std::string& stack) {
    calls.emplace_back(message, stack);
    threads.push_back(std::this_thread::get_id());
    // An error raised by the handler is written but not handed back to it.
    if (message == "first") Debuger::LogError("raised by the handler");
  });

  // On the main thread the handler runs before Write returns, so the first check below needs no
  // frame.
  Engine::Log::Write(LogType::Error, "first", "s1\n");
  Engine::Log::Write(LogType::Warning, "not an error", "");
  Engine::Log::Write(LogType::Exception, "second", "");
  // The worker's error goes to the file straight away, but its handler call waits for the next
  // frame; the first check must not find it yet.
  std::thread([] { Engine::Log::Write(LogType::Error, "from a worker", "w\n"); }).join();
  using Calls = std::vector<std::pair<std::string, std::string>>;
  // The handler gets the stack unchanged, with the final newline that the file block would drop.
  EXPECT_EQ(calls, (Calls{{"first", "s1\n"}, {"second", ""}}));
  const std::string error = Read(ErrorPath());
  EXPECT_NE(error.find("\nraised by the handler\n"), std::string::npos);
  EXPECT_NE(error.find(Block("from a worker", "w")), std::string::npos);  // written at once

  player->Step(1 / 30.f);
  EXPECT_EQ(calls.back(), (std::pair<std::string, std::string>{"from a worker", "w\n"}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));

  // A queued call finds the handler gone.
  std::thread([] { Engine::Log::Write(LogType::Error, "late", ""); }).join();
  // Cleared between queueing and delivery. The queued call has to look the handler up when it
  // runs, not when it was posted.
  LogHandler::SetErrorLogHandler({});
  player->Step(1 / 30.f);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(LogHandlerTest, FailingHandlerDoesNotLoseTheError) {
  LogHandler::Init(false);
  int calls = 0;
  LogHandler::SetErrorLogHandler([&](const std::string&, const std::string&) {
    ++calls;
    throw std::runtime_error("handler failed");
  });
  // The handler's exception passes through Write to the caller.
  EXPECT_THROW(Engine::Log::Write(LogType::Error, "fatal", ""), std::runtime_error);
  // Being called a second time shows that a throw does not leave the handler marked as still
  // running, which would shut out later errors.
  EXPECT_THROW(Engine::Log::Write(LogType::Error, "fatal again", ""), std::runtime_error);
  EXPECT_EQ(calls, 2);
  // Both blocks are there although the handler threw, so writing comes before calling it.
  EXPECT_EQ(Read(ErrorPath()), Block("fatal", "") + Block("fatal again", ""));

  LogHandler::Release();  // drops the handler
  LogHandler::Init(false);
  Engine::Log::Write(LogType::Error, "after release", "");
  EXPECT_EQ(calls, 2);
}

TEST_F(LogHandlerTest, StopAndStartAgainAppendsToTheSameFiles) {
  LogHandler::Init(false);
  Engine::Log::Write(LogType::Log, "one", "");
  const std::string hourly = LogHandler::logFilePath();
  // Unlike Release, stopping is meant to be followed by StartLog, with no new Init in between.
  LogHandler::StopLog();
  EXPECT_FALSE(LogHandler::isStart());
  EXPECT_EQ(LogHandler::logFilePath(), "");
  // Both messages sent while stopped are lost, not kept for the restart.
  Engine::Log::Write(LogType::Log, "while stopped", "");
  Engine::Log::Write(LogType::Error, "while stopped", "");
  LogHandler::StartLog();
  Engine::Log::Write(LogType::Log, "two", "");
  // The clock has not moved, so the name for the hour is the same, and the file is continued
  // rather than emptied.
  EXPECT_EQ(LogHandler::logFilePath(), hourly);
  EXPECT_EQ(Read(hourly), "one\ntwo\n");
  EXPECT_EQ(Read(ErrorPath()), "");
}

TEST_F(LogHandlerTest, LinesFromManyThreadsStayWhole) {
  LogHandler::Init(false);
  std::set<std::string> expected;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    // Filled by the main thread alone; the workers build the same texts themselves and so share
    // nothing with it.
    for (int i = 0; i < 200; ++i) expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i));
    // Taken by value, since t moves on while the thread runs.
    writers.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        Engine::Log::Write(LogType::Log, "thread " + std::to_string(t) + " line " + std::to_string(i), "");
    });
  }
  for (auto& w : writers) w.join();
  std::istringstream in(Read(LogHandler::logFilePath()));
  std::set<std::string> lines;
  // A line that was already seen fails the insert. Torn or merged lines give texts outside the
  // expected 800 and fail the comparison below.
  for (std::string line; std::getline(in, line);) EXPECT_TRUE(lines.insert(line).second) << line;
  EXPECT_EQ(lines, expected);
}

TEST_F(LogHandlerTest, WithoutAPersistentFolderNothingIsWrittenButHandlersRun) {
  // Takes away the persistent folder set up by the fixture, so Init finds no place for its files.
  QuonCore::GlobalDefine::ResetForTests();
  LogHandler::Init(true);
  EXPECT_TRUE(LogHandler::useConsole());
  EXPECT_EQ(LogHandler::LOG_FOLDER(), "");
  EXPECT_EQ(LogHandler::logFilePath(), "");
  EXPECT_EQ(LogHandler::errorFilePath(), "");
  std::string seen;
  LogHandler::SetErrorLogHandler([&](const std::string& message, const std::string&) { seen = message; });
  Engine::Log::Write(LogType::Error, "no folder", "");
  // The handler does not depend on the files: it is called even with both paths empty.
  EXPECT_EQ(seen, "no folder");
}

}  // namespace
