// The web layer's stall rule, over a backend whose transfers move only when the test says
// and a clock that advances only when told.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/player/Player.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebRequestManager.h"

namespace {

using Engine::WebRequest;
using Engine::WebTransfer;

// Nothing here moves or finishes a transfer: TakeFinished leaves its output untouched, so a
// request can end only by the manager's stall rule or by Abort. Both lists are shared with the
// fixture, which lets a test read them without reaching into the transport.
struct Held : Engine::IWebTransport {
  std::shared_ptr<std::vector<std::shared_ptr<WebTransfer>>> started, cancelled;
  void Start(std::shared_ptr<WebTransfer> transfer) override { started->push_back(std::move(transfer)); }
  void Cancel(const std::shared_ptr<WebTransfer>& transfer) override { cancelled->push_back(transfer); }
  void TakeFinished(std::vector<std::shared_ptr<WebTransfer>>&) override {}
};

struct WebRequestStall : ::testing::Test {
  Engine::ManualClock clock;
  std::shared_ptr<std::vector<std::shared_ptr<WebTransfer>>> started =
      std::make_shared<std::vector<std::shared_ptr<WebTransfer>>>();
  std::shared_ptr<std::vector<std::shared_ptr<WebTransfer>>> cancelled =
      std::make_shared<std::vector<std::shared_ptr<WebTransfer>>>();
  std::unique_ptr<Engine::Player> player;

  void SetUp() override {
    Engine::Clock::SetBackend(&clock);
    Engine::WebRequestManager::SetTransportFactory([this] {
      auto t = std::make_unique<Held>();
      t->started = started;
      t->cancelled = cancelled;
      return t;
    });
    player = std::make_unique<Engine::Player>(Engine::PlayerConfig{});
  }
  void TearDown() override {
    // The player goes while the factory and the manual clock are still installed. The clock is a
    // member of the fixture, so it must be uninstalled before the fixture is destroyed.
    player.reset();
    Engine::WebRequestManager::SetTransportFactory(nullptr);
    Engine::Clock::SetBackend(nullptr);
  }
  // One frame after `seconds` more of real time.
  void After(double seconds) {
    // The step gets 16 ms however far the clock jumped, so a stall seen here was timed by the
    // clock and not by summed frame deltas.
    clock.AdvanceMilliseconds(seconds * 1000);
    player->Step(0.016f);
  }
};

TEST_F(WebRequestStall, ARequestMovingTooLittleInAnIntervalFailsAndIsStopped) {
  struct Case {
    const char* name;
    double stallSeconds;
    std::vector<int64_t> downloadedAt;  // bytes received by the end of each 10 s interval
    std::vector<int64_t> uploadedAt;    // bytes sent (none: not an upload)
    int failsAfter;                     // intervals until it fails; 0: it never does
  };
  // The floor applies to what moved within the interval, not to the total: 1024 then 1500 passes
  // the first interval, but the second moved only 476 bytes and fails.
  const Case cases[] = {
      {"no byte at all", 10, {0}, {}, 1},
      {"one byte short of the floor", 10, {1023}, {}, 1},
      {"at the floor, then stuck", 10, {1024, 1500}, {}, 2},
      {"slow but moving", 10, {1024, 2048, 3072}, {}, 0},
      {"sent bytes count too", 10, {0, 0}, {2048, 4096}, 0},
      {"no rule", 0, {0, 0, 0}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    started->clear();
    cancelled->clear();
    auto request = WebRequest::Create("http://stall.invalid/body");
    request->set_stallSeconds(c.stallSeconds);
    request->SendWebRequest();
    ASSERT_EQ(started->size(), 1u);
    WebTransfer& transfer = *started->front();
    int failedAfter = 0;
    for (size_t i = 0; i < c.downloadedAt.size() && !request->isDone(); ++i) {
      // 9.9 s and then 0.1 s make exactly one 10 s interval. The byte counts are set between the
      // two frames, so the frame that closes the interval is the first to see them.
      After(9.9);
      EXPECT_FALSE(request->isDone()) << "before interval " << i + 1 << " ended";
      transfer.downloaded = c.downloadedAt[i];
      if (!c.uploadedAt.empty()) transfer.uploaded = c.uploadedAt[i];
      After(0.1);
      if (request->isDone()) failedAfter = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(failedAfter, c.failsAfter);
    if (c.failsAfter > 0) {
      EXPECT_EQ(request->error().rfind("stalled: ", 0), 0u) << request->error();
      EXPECT_EQ(cancelled->size(), 1u);  // the transfer is stopped, not left running
    } else {
      EXPECT_TRUE(cancelled->empty());
      // The held transport would never end this request, so it is aborted here, after the check
      // that the rule itself cancelled nothing.
      request->Abort();
    }
  }
}

}  // namespace
