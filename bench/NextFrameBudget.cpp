// Drains a full next-frame queue (4095 actions) through CoroutineMgr under its tenth
// of the frame budget and reports how many frames it takes and how far the worst
// frame runs over the budget, in actions. Each action busy-waits on the real clock.
//
//   bench_nextframe_budget [ACTION_MICROSECONDS=20] [ROUNDS=3]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "engine/player/Player.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Round {
  int queued = 0;
  int frames = 0;
  int fewestPerFrame = 1 << 30;  // over the frames that ran out of budget
  int mostPerFrame = 0;
  double maxOverMs = -1e9;            // frame cost minus budget
  double maxOverBeyondLastMs = -1e9;  // the same minus the frame's last action: the loop's own share
  double meanActionMs = 0;
  double maxActionMs = 0;
};

Round Drain(double actionUs, double budgetMs) {
  Engine::Player player{Engine::PlayerConfig{}};
  QuonCore::GameTime::UpdateFrameTime();
  QuonCore::CoroutineMgr::Init();

  const auto length =
      std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::micro>(actionUs));
  double totalActionMs = 0;
  double lastActionMs = 0;
  int ran = 0;
  Round round;
  for (int i = 0; i < 4096; ++i) {  // one more than fits: the last is dropped
    QuonCore::CoroutineMgr::CallNextFrame([&] {
      const auto start = SteadyClock::now();
      while (SteadyClock::now() - start < length) {
      }
      lastActionMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
      totalActionMs += lastActionMs;
      round.maxActionMs = std::max(round.maxActionMs, lastActionMs);
      ++ran;
    });
  }

  round.queued = QuonCore::CoroutineMgr::PendingActions();
  while (QuonCore::CoroutineMgr::PendingActions() > 0 && round.frames < 100000) {
    const int before = ran;
    player.Step(1.0f / 30);
    ++round.frames;
    const double overMs = QuonCore::CoroutineMgr::CostTime() - budgetMs;
    round.maxOverMs = std::max(round.maxOverMs, overMs);
    round.maxOverBeyondLastMs = std::max(round.maxOverBeyondLastMs, overMs - lastActionMs);
    if (QuonCore::CoroutineMgr::PendingActions() > 0) {
      round.fewestPerFrame = std::min(round.fewestPerFrame, ran - before);
      round.mostPerFrame = std::max(round.mostPerFrame, ran - before);
    }
  }
  round.meanActionMs = ran > 0 ? totalActionMs / ran : 0;
  QuonCore::CoroutineMgr::Release();
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  const double actionUs = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const double budgetMs = QuonCore::GameTime::frameTime() * 0.1;
  std::printf("next-frame queue: %.1f us actions, budget %.3f ms (frame %.2f ms)\n", actionUs, budgetMs,
              QuonCore::GameTime::frameTime());
  double worstOverActions = -1e9;
  double worstBeyondUs = -1e9;
  int worstFrames = 0;
  int ideal = 0;
  for (int r = 0; r < rounds; ++r) {
    const Round round = Drain(actionUs, budgetMs);
    // An action starts while time is left, so a frame fits ceil(budget / action).
    const int perFrame = std::max(1, static_cast<int>(std::ceil(budgetMs / round.meanActionMs)));
    ideal = (round.queued + perFrame - 1) / perFrame;
    const double overActions = round.maxOverMs / round.meanActionMs;
    std::printf(
        "round %d: %d actions in %d frames (ideal %d; %d-%d per full frame), worst frame over budget by %.3f ms = "
        "%.3f mean actions, %.2f us beyond its own last action (mean action %.2f us, longest %.1f us)\n",
        r + 1, round.queued, round.frames, ideal, round.fewestPerFrame, round.mostPerFrame, round.maxOverMs,
        overActions, round.maxOverBeyondLastMs * 1000, round.meanActionMs * 1000, round.maxActionMs * 1000);
    worstOverActions = std::max(worstOverActions, overActions);
    worstBeyondUs = std::max(worstBeyondUs, round.maxOverBeyondLastMs * 1000);
    worstFrames = std::max(worstFrames, round.frames);
  }
  std::printf(
      "summary: next-frame queue: 4095 x %.0f us actions drained in %d frames (ideal %d); worst frame over budget by "
      "%.3f mean actions (goal <= 1), at most %.2f us beyond the frame's last action\n",
      actionUs, worstFrames, ideal, worstOverActions, worstBeyondUs);
  return 0;
}
