/*
 * Checks that the static GameLoading calls reach the executor set last, in order and with their
 * arguments. A recording executor appends each call to one string, which is compared as a whole.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "update/GameLoading.h"

namespace {

class Recorder : public IGameLoading {
 public:
  std::string calls;
  void Show() override { calls += "Show;"; }
  void Hide() override { calls += "Hide;"; }
  void SetVersion(const std::string& v) override { calls += "V=" + v + ";"; }
  void SetVersion2(const std::string& v) override { calls += "V2=" + v + ";"; }
  void SetTips(const std::string& t) override { calls += "T=" + t + ";"; }
  void SetProgressBar(float value, float duration) override {
    calls += "P=" + std::to_string(value) + "/" + std::to_string(duration) + ";";
  }
  void Update() override { calls += "U;"; }
};

void CallEverything() {
  GameLoading::Show();
  GameLoading::SetVersion("1.0");
  GameLoading::SetVersion2("7");
  GameLoading::SetTips("正在检查更新");
  GameLoading::SetProgressBar(0.5f, 2);
  GameLoading::Update();
  GameLoading::Hide();
}

TEST(GameLoading, ForwardsToTheExecutorAndIgnoresCallsWithoutOne) {
  GameLoading::SetExecutor(nullptr);
  CallEverything();  // nothing to reach, nothing happens
  EXPECT_EQ(GameLoading::executor(), nullptr);

  auto recorder = std::make_shared<Recorder>();
  GameLoading::SetExecutor(recorder);
  CallEverything();
  // std::to_string prints six decimals, so 0.5 and 2 appear as 0.500000 and 2.000000.
  EXPECT_EQ(recorder->calls, "Show;V=1.0;V2=7;T=正在检查更新;P=0.500000/2.000000;U;Hide;");

  GameLoading::SetExecutor(nullptr);
  GameLoading::Show();
  // The first "Show;" fills positions 0 to 4, so a search from 5 finds only a second one, which
  // would mean the removed executor was still called.
  EXPECT_EQ(recorder->calls.find("Show;", 5), std::string::npos);
}

}  // namespace
