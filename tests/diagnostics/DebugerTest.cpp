/*
 * Captures what Debuger writes to the engine log and compares type, text, linked object and stack.
 * The fixture starts a scheduler because the main-thread variants post their message to it, to be
 * written when a frame runs on the test's thread. Level, clock and console switch are static, so
 * the fixture puts them back after each test. A small pair of functions outside the anonymous
 * namespace gives the stack test known callers.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "diagnostics/Debuger.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/player/Player.h"

using Engine::LogType;
using QuonCore::Util::Debuger;

// External linkage, so the exported symbols name these frames in the stack text.
struct DebugerStackProbe {
  static void Outer();
  static void Inner();
};
// Without noinline the two could be folded into their caller and their lines would be missing from
// the stack text.
[[gnu::noinline]] void DebugerStackProbe::Inner() { Debuger::LogStack(); }
[[gnu::noinline]] void DebugerStackProbe::Outer() { DebugerStackProbe::Inner(); }

namespace {

using Written = std::vector<std::pair<LogType, std::string>>;

// Leaves out stack and context, since a stack differs from build to build and would break exact
// comparison.
Written TypesAndTexts(const QuonTest::LogCapture& capture) {
  Written out;
  for (const auto& m : capture.Messages()) out.emplace_back(m.type, m.text);
  return out;
}

struct DebugerTest : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  void SetUp() override {
    // Captures subscribe to the log and still see the messages; only the console output is turned
    // off.
    Engine::Log::SetConsoleEnabled(false);
    Debuger::set_level(0);
    QuonCore::GameTime::UpdateFrameTime();
    QuonCore::CoroutineMgr::Init();
  }
  void TearDown() override {
    QuonCore::CoroutineMgr::Release();
    Engine::Clock::SetBackend(nullptr);
    Debuger::set_level(0);
    Engine::Log::SetConsoleEnabled(true);
  }
  void Frame() { player.Step(1 / 30.f); }
};

TEST_F(DebugerTest, LevelIsTheLowestLevelWritten) {
  struct Case {
    int32_t level;
    Written expected;
  };
  const std::pair<LogType, std::string> log{LogType::Log, "a log"}, warning{LogType::Warning, "a warning"},
      error{LogType::Error, "an error"}, exception{LogType::Exception, "std::runtime_error: boom"};
  // Each level drops the kinds below it: at 2 only errors and exceptions remain, and 4 silences
  // even exceptions.
  const Case cases[] = {
      {0, {log, warning, error, exception}},
      {1, {warning, error, exception}},
      {2, {error, exception}},
      {3, {exception}},
      {4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Debuger::set_level(c.level);
    // A new capture for each level, so messages of the earlier rounds do not count.
    QuonTest::LogCapture capture;
    Debuger::Log("a log");
    Debuger::LogWarning("a warning");
    Debuger::LogError("an error");
    Debuger::LogException(std::runtime_error("boom"));
    EXPECT_EQ(TypesAndTexts(capture), c.expected);
  }
}

TEST_F(DebugerTest, ExceptionsAreNamedByTheirType) {
  QuonTest::LogCapture capture;
  Debuger::LogException(std::make_exception_ptr(std::invalid_argument("bad path")));
  // Something thrown that is not a std::exception has no message to show and gets a fixed text.
  Debuger::LogException(std::make_exception_ptr(42));
  // A null pointer writes nothing, which is why three calls give two messages.
  Debuger::LogException(std::exception_ptr());
  EXPECT_EQ(TypesAndTexts(capture), (Written{{LogType::Exception, "std::invalid_argument: bad path"},
                                             {LogType::Exception, "unknown exception"}}));
}

TEST_F(DebugerTest, MainThreadVariantsArriveThroughTheNextFrameQueue) {
  QuonTest::LogCapture capture;
  std::vector<std::thread::id> deliveredOn;
  // This listener records which thread each message is delivered on. It refers to a local vector,
  // so it is unsubscribed before the test ends.
  const int id =
      Engine::Log::Subscribe([&](const Engine::LogMessage&) { deliveredOn.push_back(std::this_thread::get_id()); });
  std::thread worker([] {
    Debuger::LogInMainThread("worker says hi");
    Debuger::LogErrorInMainThread("worker failed");
  });
  worker.join();
  // The worker has ended, yet nothing is written until a frame runs the queued actions.
  EXPECT_TRUE(capture.Messages().empty());

  Frame();
  Engine::Log::Unsubscribe(id);
  EXPECT_EQ(TypesAndTexts(capture), (Written{{LogType::Log, "worker says hi"}, {LogType::Error, "worker failed"}}));
  EXPECT_EQ(deliveredOn, std::vector<std::thread::id>(2, std::this_thread::get_id()));
  // The error carries the worker's stack, not the frame loop's that delivered it.
  const std::string stack = capture.Messages().at(1).stack;
  EXPECT_FALSE(stack.empty());
  // The fragment is in mangled form, where a name follows its length: 6Update stands for Update.
  EXPECT_EQ(stack.find("CoroutineMgr6Update"), std::string::npos) << stack;
}

// The linked object's path travels with the message, also across the hand-over to the
// main thread; an object destroyed or released before delivery leaves it unlinked.
TEST_F(DebugerTest, ContextLinksTheMessageToTheObjectsPath) {
  auto root = Engine::GameObject::Create("Canvas");
  auto button = Engine::GameObject::Create("Ok");
  button->transform()->SetParent(root->transform());
  auto gone = Engine::GameObject::Create("Gone");
  QuonTest::LogCapture capture;
  // The context may be the object itself or one of its components, as in the next call; both give
  // the path of the object.
  Debuger::Log("plain", button.get());
  Debuger::LogError("component", button->transform());
  Debuger::LogWarning("unlinked");
  std::thread([&] {
    Debuger::LogInMainThread("from a worker", button.get());
    Debuger::LogErrorInMainThread("object gone", gone.get());
  }).join();
  // The message is already queued but not yet delivered. Delivery must notice that the object is
  // gone and write the text with an empty context.
  Engine::GameObject::Destroy(gone.get());
  gone.reset();
  Frame();
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& m : capture.Messages()) seen.emplace_back(m.text, m.context);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"plain", "Canvas/Ok"},
                                                                    {"component", "Canvas/Ok"},
                                                                    {"unlinked", ""},
                                                                    {"from a worker", "Canvas/Ok"},
                                                                    {"object gone", ""}}));
}

TEST_F(DebugerTest, MainThreadVariantsTestTheLevelWhenCalled) {
  QuonTest::LogCapture capture;
  // Drops the plain log at the call but lets the error into the queue.
  Debuger::set_level(Debuger::LEVEL_WARNING);
  std::thread([] {
    Debuger::LogInMainThread("filtered at the call");
    Debuger::LogErrorInMainThread("kept");
  }).join();
  Debuger::set_level(Debuger::LEVEL_EXCEPTION);  // too late to drop what is queued
  Frame();
  EXPECT_EQ(TypesAndTexts(capture), (Written{{LogType::Error, "kept"}}));

  Debuger::set_level(0);
  QuonCore::CoroutineMgr::Release();
  // With no scheduler to carry it, the message is lost; starting one afterwards does not bring it
  // back.
  Debuger::LogInMainThread("no scheduler");
  QuonCore::CoroutineMgr::Init();
  Frame();
  EXPECT_FALSE(capture.Contains(LogType::Log, "no scheduler"));
}

TEST_F(DebugerTest, TimeRecordsReportWholeMillisecondsWhateverTheLevel) {
  Engine::ManualClock clock;
  Engine::Clock::SetBackend(&clock);
  // One above the highest level, which silences the ordinary calls; the time records must still
  // appear.
  Debuger::set_level(Debuger::LEVEL_EXCEPTION + 1);
  QuonTest::LogCapture capture;

  Debuger::BeginTimeRecord("load");
  // The interval is cut, not rounded: 1234.9 ms is reported as 1234.
  clock.AdvanceMilliseconds(1234.9);
  Debuger::EndTimeRecord("load");
  Debuger::EndTimeRecord("load");   // forgotten after its end
  Debuger::EndTimeRecord("never");  // never begun
  // An empty tag records nothing, so these two calls add no message.
  Debuger::BeginTimeRecord("");
  Debuger::EndTimeRecord("");

  Debuger::BeginTimeRecord("again");
  clock.AdvanceMilliseconds(500);
  // Only the time after the second Begin counts: 20 ms, not 520.
  Debuger::BeginTimeRecord("again");  // restarts the clock
  clock.AdvanceMilliseconds(20);
  Debuger::EndTimeRecord("again");

  EXPECT_EQ(TypesAndTexts(capture),
            (Written{{LogType::Log, "Tag:load  Interval:1234ms"}, {LogType::Log, "Tag:again  Interval:20ms"}}));
}

TEST_F(DebugerTest, ObjectPathRunsFromTheRootDown) {
  auto root = Engine::GameObject::Create("UIRoot");
  auto panel = Engine::GameObject::Create("Panel");
  auto button = Engine::GameObject::Create("Button");
  panel->transform()->SetParent(root->transform());
  button->transform()->SetParent(panel->transform());
  // A null object gives an empty path, and a root gives just its own name.
  const std::pair<const Engine::GameObject*, std::string> cases[] = {
      {nullptr, ""}, {root.get(), "UIRoot"}, {button.get(), "UIRoot/Panel/Button"}};
  for (const auto& [go, path] : cases) EXPECT_EQ(Debuger::GetObjectPath(go), path);
}

TEST_F(DebugerTest, LogStackListsCallersOutermostFirstWithoutItself) {
  QuonTest::LogCapture capture;
  DebugerStackProbe::Outer();
  const auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, LogType::Log);
  const std::string& text = messages[0].text;
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the header.
  EXPECT_EQ(text.rfind("-------logStack--------\n", 0), 0u) << text;
  // What lies above Outer belongs to the test runner and varies, so only the end is compared. The
  // text stops at Inner, which shows that LogStack left itself out.
  const std::string tail = "\nDebugerStackProbe:Outer\nDebugerStackProbe:Inner\n";
  // Stops the test if the text is too short, because the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

}  // namespace
