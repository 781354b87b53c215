/*
 * Checks the text format for scripted input and its playback in a UI scene. Parsing turns lines
 * into a flat list of actions, or fails with a message naming the line; a player component then
 * fires the actions as the scene is stepped. Buttons record the frame number of each click, which
 * shows the exact timing of frame-based, time-based, awaited and live actions.
 */
#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputScript.h"

using namespace Engine;

namespace {

TEST(InputScript, ParsesEveryActionAndReportsTheFirstBadLine) {
  const auto script = InputScript::Parse(
      "# demo\n"
      "\n"
      "3 tap 10 20\n"
      "1.5s down 1 2 3   # finger 3\n"
      "4 drag 0 0 100 0 4\n"
      "5 scroll 5 6 0 -2\n"
      "6 key Return\n"
      "7 text \"a \\\"b\\\"\\n\"\n"
      "8 text rest of line  \r\n"
      "9 capture \"shots/a b.png\"\n");
  ASSERT_TRUE(script);
  const auto& a = script->actions;
  // Nine script lines give 13 actions, since the drag over 4 frames becomes six: a press at index
  // 2, moves at 3 to 6 and the release at 7. The later indices follow from that.
  ASSERT_EQ(a.size(), 13u);
  EXPECT_EQ(a[0].kind, InputAction::Kind::Tap);
  EXPECT_EQ(a[0].frame, 3);
  EXPECT_TRUE(a[1].atTime);
  EXPECT_DOUBLE_EQ(a[1].time, 1.5);
  EXPECT_EQ(a[1].pointerId, 3);
  // A drag: a press, one move per frame, a release the frame after.
  EXPECT_EQ(a[2].kind, InputAction::Kind::Down);
  EXPECT_EQ(a[3].delayFrames, 1);
  // The first of four even moves from 0 to 100: 100 / 4 = 25.
  EXPECT_FLOAT_EQ(a[3].position.x, 25);
  EXPECT_EQ(a[7].kind, InputAction::Kind::Up);
  // Delays count from the drag's own frame: moves at 1 to 4, the release at 5.
  EXPECT_EQ(a[7].delayFrames, 5);
  EXPECT_FLOAT_EQ(a[8].delta.y, -2);
  EXPECT_EQ(a[9].text, "Return");
  EXPECT_EQ(a[10].text, "a \"b\"\n");
  EXPECT_EQ(a[11].text, "rest of line");
  EXPECT_EQ(a[12].kind, InputAction::Kind::Capture);
  EXPECT_EQ(a[12].text, "shots/a b.png");

  const std::pair<const char*, const char*> bad[] = {
      {"x tap 1 2", "line 1: bad frame 'x'"},
      {"\n-1s tap 1 2", "line 2: bad time '-1s'"},
      {"1 tap 1", "line 1: usage: tap X Y [ID]"},
      {"1 tap 1 2 3 4", "line 1: unexpected '4'"},
      {"1 tap nan 2", "line 1: usage: tap X Y [ID]"},
      {"1 fly 1 2", "line 1: unknown action 'fly'"},
      {"1 text \"open", "line 1: bad quoted text"},
      {"1 drag 0 0 1 1 0", "line 1: bad drag frame count"},
      {"1 key", "line 1: usage: key NAME"},
      {"wait", "line 1: usage: wait TEXT"},
      // Missing arguments and unquoted text would otherwise play something else than meant.
      {"1 drag 0 0 1 1", "line 1: usage: drag X1 Y1 X2 Y2 FRAMES [ID]"},
      {"wait \"a\"\nwait clicker # shown", "line 2: wait: the text goes in double quotes: wait \"clicker # shown\""},
      {"wait \"a\" b", "line 1: unexpected 'b'"},
      {"1 capture", "line 1: usage: capture PATH.png"},
      {"1 capture shot.jpg", "line 1: usage: capture PATH.png"},
      {"1 capture a.png b", "line 1: unexpected 'b'"},
  };
  for (const auto& [text, why] : bad) {
    std::string error;
    EXPECT_FALSE(InputScript::Parse(text, &error)) << text;
    EXPECT_EQ(error, why) << text;
  }
  std::string error;  // a key nothing would act on
  EXPECT_FALSE(InputScript::Parse("1 key Hyper", &error));
  EXPECT_EQ(error,
            "line 1: unknown key 'Hyper' (Up Down Left Right Return Enter Escape Backspace Delete Home End Back Menu)");
}

TEST(InputScript, PlayerFiresEachActionOnItsFrame) {
  UITest::Scene s;
  auto ok = s.Add("Ok", 0, 0, 100, 100);
  std::vector<int64_t> clicks;
  ok->AddComponent<Button>()->onClick.AddListener([&] { clicks.push_back(Time::frameCount()); });
  // The drag starts at frame 5, moves in 6 and 7 and releases in 8; both ends lie inside the 100
  // by 100 button, so it still clicks.
  auto script = InputScript::Parse("2 tap 50 50\n0.1s tap 50 50\n5 drag 50 50 60 50 2\n");
  ASSERT_TRUE(script);
  auto player = GameObject::Create("Input")->AddComponent<InputScriptPlayer>();
  player->SetScript(*script);
  // At 0.02 s a step, 0.1 s is reached after five steps. Twelve steps leave room for the last
  // release in frame 8.
  for (int i = 0; i < 12; ++i) s.player.Step(0.02f);
  // Frame 2; 0.1 s is frame 5; the drag presses on 5 and releases on 8.
  EXPECT_EQ(clicks, (std::vector<int64_t>{2, 5, 8}));
  EXPECT_TRUE(player->finished());
}

TEST(InputScript, ActionsAfterAWaitCountFromTheFrameTheAwaitedLineAppeared) {
  UITest::Scene s;
  auto ok = s.Add("Ok", 0, 0, 100, 100);
  std::vector<int64_t> clicks;
  ok->AddComponent<Button>()->onClick.AddListener([&] { clicks.push_back(Time::frameCount()); });
  auto script = InputScript::Parse("1 tap 50 50\nwait \"screen shown\"\n2 tap 50 50\n0.1s tap 50 50\n");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->actions[1].kind, InputAction::Kind::Wait);
  // The segment tells which wait an action counts from: one wait stands before this tap, so it is
  // in segment 1.
  EXPECT_EQ(script->actions[2].segment, 1);
  auto player = GameObject::Create("Input")->AddComponent<InputScriptPlayer>();
  player->SetScript(*script);
  for (int i = 0; i < 6; ++i) s.player.Step(0.02f);
  // Six steps pass both frame 2 and 0.1 s as counted from the start, yet neither later tap fires
  // before the wait is met.
  EXPECT_EQ(clicks, (std::vector<int64_t>{1}));  // the rest waits
  // The awaited text need not be the whole line; it is found inside this longer one.
  Log::Info("the screen shown at last");         // frame 6 is over; seen in frame 7
  EXPECT_EQ(player->pendingWait(), "screen shown");
  for (int i = 0; i < 12; ++i) s.player.Step(0.02f);
  // Passed in frame 7: two frames later, and 0.1 s (5 frames) after it.
  EXPECT_EQ(clicks, (std::vector<int64_t>{1, 9, 12}));
  EXPECT_TRUE(player->finished());
  EXPECT_EQ(player->pendingWait(), "");
}

TEST(InputScript, LiveInputPlaysOnTheNextFrameAfterTheScriptsActions) {
  UITest::Scene s;
  auto ok = s.Add("Ok", 0, 0, 100, 100);
  std::vector<std::pair<int64_t, std::string>> seen;
  ok->AddComponent<Button>()->onClick.AddListener([&] { seen.emplace_back(Time::frameCount(), "click"); });
  auto script = InputScript::Parse("2 tap 50 50\n");
  ASSERT_TRUE(script);
  auto player = GameObject::Create("Input")->AddComponent<InputScriptPlayer>();
  player->SetScript(*script);
  // Ends frame 1, so the input queued below plays in frame 2, together with the script's own tap.
  s.player.Step(0.02f);
  // A press and release that arrive between frames, WHEN and waits not read.
  InputAction down, up, wait;
  // Frame 1000 would put the press far beyond this test; a queued action ignores it.
  down.kind = InputAction::Kind::Down, down.position = {50, 50}, down.frame = 1000;
  up.kind = InputAction::Kind::Up, up.position = {50, 50};
  // Nothing logs this text. If the queued wait held, the release behind it would not play and the
  // second click would be missing.
  wait.kind = InputAction::Kind::Wait, wait.text = "never";
  player->Enqueue(down);
  player->Enqueue(wait);
  player->Enqueue(up);
  s.player.Step(0.02f);
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, std::string>>{{2, "click"}, {2, "click"}}));
  s.player.Step(0.02f);
  EXPECT_EQ(seen.size(), 2u);  // each played once
  EXPECT_TRUE(player->finished());
}

}  // namespace
