/*
 * Runs HttpMgr against a LocalContent server whose faults are chosen by path, and checks how often
 * a task reports, with what result, and what it leaves on disk. Requests go over real sockets,
 * while callbacks are awaited by stepping the player's frames through Until or Frames. Several
 * tests step more frames after the first report, so that a second one would show up in the
 * recorded list. Tests on HttpMgrManualTime move the clock by hand, which lets time-outs expire
 * while the server keeps to real time.
 */
#include <gtest/gtest.h>

#include "HttpFixture.h"
#include "network/HttpMgr.h"

using Assets::Source::Utility::HttpMgr;
using Assets::Source::Utility::HttpTask;
using Assets::Source::Utility::RequestHeader;
using QuonApp::ContentFault;
using namespace QuonHttpTest;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

struct Outcome {
  bool succ;
  std::optional<Bytes> data;
  std::optional<std::string> message;
};

// Records each report in order, so that a missing, repeated or late one shows in the list. The
// callback holds a pointer to this object, which must stay alive and in place while a task can
// still report.
struct Outcomes {
  std::vector<Outcome> list;
  Assets::Source::Utility::HttpCallback callback() {
    return [this](bool succ, const std::optional<Bytes>& data, const std::optional<std::string>& message) {
      list.push_back({succ, data, message});
    };
  }
};

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

HttpMgr& Mgr() { return HttpMgr::httpMgrInstance(); }

struct HttpMgrTest : HttpFixture {};

// SetUp replaces the base version instead of adding to it, so Boot runs once and installs the
// manual clock before the player is created.
struct HttpMgrManualTime : HttpFixture {
  void SetUp() override { Boot(true); }
  // Real time jumps; the next frame sees it.
  void Advance(double seconds) {
    // The clock jumps before the step, so a single frame sees the whole jump; Step itself is still
    // given 1/60 s.
    manualClock.AdvanceMilliseconds(seconds * 1000);
    player->Step(1.0f / 60);
  }
};

}  // namespace

TEST_F(HttpMgrTest, TriesMirrorsInOrderAndReportsOnceWithTheFirstSuccess) {
  LocalContent content({ContentFault::Parse("/b/*=status:500")});
  content.Put("/c/update.json", "{\"ok\":1}");
  Outcomes outcomes;
  auto task = std::make_shared<HttpTask>();
  // The mirrors stand for a refused connection, a status 500 and a success, so the task has to
  // move on after two different kinds of failure before it reports.
  task->SetGet({RefusedUrl("/a/update.json"), content.url("/b/update.json"), content.url("/c/update.json")},
               outcomes.callback(), 5);
  // The header belongs to the task, not to one URL, so both attempts that reach the server must
  // carry it.
  task->requestHeaderList.push_back({"X-Channel", "review"});
  const int32_t first = Mgr().ExecuteTask(task);
  EXPECT_GT(first, 0);
  ASSERT_TRUE(Until([&] { return !outcomes.list.empty(); }));
  Frames(10);
  ASSERT_EQ(outcomes.list.size(), 1u);
  EXPECT_TRUE(outcomes.list[0].succ);
  EXPECT_EQ(outcomes.list[0].data, B("{\"ok\":1}"));
  EXPECT_EQ(task->GetCurUrl(), content.url("/c/update.json"));
  EXPECT_EQ(task->tryID, 3);
  EXPECT_EQ(Mgr().GetProgress(first), 0.0f);  // finished

  std::vector<std::string> paths;
  for (const auto& record : content.records()) {
    paths.push_back(record.path);
    bool hasHeader = false;
    for (const auto& [name, value] : record.headers) hasHeader |= name == "X-Channel" && value == "review";
    EXPECT_TRUE(hasHeader) << record.path;
  }
  // The refused mirror has no server to record it, which leaves two paths, listed in the order of
  // the attempts.
  EXPECT_EQ(paths, (std::vector<std::string>{"/b/update.json", "/c/update.json"}));
}

TEST_F(HttpMgrTest, TheLastMirrorsFailureIsReportedWithItsErrorText) {
  LocalContent content({ContentFault::Parse("/fail/*=status:500")});
  Outcomes outcomes;
  // The mirrors fail in different ways, by a refused connection and by status 500, so the message
  // tells which attempt it came from.
  Mgr().Post({RefusedUrl("/api"), content.url("/fail/api")}, B("a=1"), outcomes.callback(), 5);
  Outcomes unusable;
  // An empty list and a list of empty URLs both return -1, yet each call still owes its callback
  // one failure, which is why the wait below expects two entries.
  EXPECT_EQ(Mgr().Get({}, unusable.callback()), -1);
  EXPECT_EQ(Mgr().Get({"", ""}, unusable.callback()), -1);
  EXPECT_TRUE(unusable.list.empty());  // reported in a later frame, not inside the call
  ASSERT_TRUE(Until([&] { return !outcomes.list.empty() && unusable.list.size() == 2; }));
  Frames(10);
  ASSERT_EQ(outcomes.list.size(), 1u);
  EXPECT_FALSE(outcomes.list[0].succ);
  EXPECT_EQ(outcomes.list[0].data, std::nullopt);
  EXPECT_EQ(outcomes.list[0].message, "HTTP/1.1 500 Internal Server Error");
  ASSERT_EQ(unusable.list.size(), 2u);
  for (const auto& o : unusable.list) EXPECT_FALSE(o.succ);
}

TEST_F(HttpMgrManualTime, AForcedExpiryFailsTheAttemptAndTheNextMirrorServes) {
  // The server answers /hang after 0.8 s of real time, long after the manual clock let
  // the attempts expire.
  LocalContent content({ContentFault::Parse("/hang/*=delay:800")});
  content.Put("/ok/update.json", "fresh");
  content.Put("/hang/update.json", "stale");
  Outcomes mirrored;
  Mgr().Get({content.url("/hang/update.json"), content.url("/ok/update.json")}, mirrored.callback(), 3);
  Outcomes single;
  // An old file at the target makes an unwanted write visible. The relative path given to DownLoad
  // lands under persistentDataPath, here tmp/data.
  QuonTest::WriteFile(tmp / "data/video.mp4", "old video");
  Mgr().DownLoad({content.url("/hang/update.json")}, single.callback(), "video.mp4", nullptr, 3);
  // The predicate never holds, so all 100 frames run, at least 0.1 s of real time, while the
  // manual clock stands still.
  StepUntil(*player, [] { return false; }, 100);  // real time for both requests to reach the server
  // With a time-out of 3 the expiry falls at 4 s: 3.9 s is just short of it, and 3.9 + 0.2 = 4.1 s
  // is past it.
  Advance(3.9);  // not yet: the expiry is at timeout + 1
  EXPECT_TRUE(mirrored.list.empty());
  Advance(0.2);
  // The manual clock is not moved again, so the second mirror's attempt cannot expire while its
  // transfer runs in real time.
  ASSERT_TRUE(Until([&] { return !mirrored.list.empty() && !single.list.empty(); }));
  ASSERT_EQ(mirrored.list.size(), 1u);
  EXPECT_TRUE(mirrored.list[0].succ);
  EXPECT_EQ(mirrored.list[0].data, B("fresh"));
  // With a single URL there is no mirror to fall back on, so the expiry itself becomes the report.
  ASSERT_EQ(single.list.size(), 1u);
  EXPECT_FALSE(single.list[0].succ);
  EXPECT_EQ(single.list[0].message, "force timeout");

  // The expired attempts were aborted: when the late answers come, nothing lands.
  auto answered = [&] {
    int hang = 0;
    for (const auto& r : content.records()) hang += r.path == "/hang/update.json";
    // Two, because the Get and the DownLoad each ask for this path once.
    return hang == 2;
  };
  ASSERT_TRUE(Until(answered));
  Frames(20);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Frames(20);
  EXPECT_EQ(mirrored.list.size(), 1u);
  EXPECT_EQ(single.list.size(), 1u);
  EXPECT_EQ(Listing(tmp / "data"), std::vector<std::string>{"video.mp4"});
  EXPECT_EQ(ReadFile(tmp / "data/video.mp4"), "old video");
}

TEST_F(HttpMgrTest, TheEnginesOwnTimeOutEndsAnAttemptBeforeTheForcedExpiry) {
  LocalContent content({ContentFault::Parse("*=delay:5000")});
  content.Put("/x", "x");
  Outcomes outcomes;
  // A time-out of 1 puts the forced expiry at 2 s, and the server answers after 5 s, so the
  // engine's own limit comes first. The text tells them apart: "force timeout" does not contain
  // "timed out".
  Mgr().Get({content.url("/x")}, outcomes.callback(), 1);
  ASSERT_TRUE(Until([&] { return !outcomes.list.empty(); }));
  EXPECT_FALSE(outcomes.list[0].succ);
  ASSERT_TRUE(outcomes.list[0].message);
  EXPECT_NE(outcomes.list[0].message->find("timed out"), std::string::npos) << *outcomes.list[0].message;
}

TEST_F(HttpMgrTest, ADownloadReplacesItsPathOnlyWhenTheWholeBodyArrived) {
  // One way a transfer can go. A refused case uses a port without a listener, so its LocalContent
  // is set up but not contacted.
  struct Case {
    const char* name;
    const char* fault;  // on /p/*
    bool refused;
    bool succeeds;
  };
  const Case cases[] = {
      {"complete", "", false, true},
      {"missing", "/p/*=status:404", false, false},
      {"truncated", "/p/*=truncate:4096", false, false},
      {"dropped", "/p/*=drop", false, false},
      {"refused", "", true, false},
  };
  const std::string body = Pattern(1 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ContentFault> faults;
    if (*c.fault) faults.push_back(ContentFault::Parse(c.fault));
    LocalContent content(faults);
    content.Put("/p/patch_2.zip", body);
    const std::string dir = tmp / "data/Update";
    // The cases share this folder, so it is emptied and given an old patch each time; otherwise
    // the file left by one case could pass for the result of the next.
    fs::remove_all(dir);
    QuonTest::WriteFile(dir + "/patch_2.zip", "the old patch");
    Outcomes outcomes;
    std::vector<int32_t> percents;
    const std::string url = c.refused ? RefusedUrl("/p/patch_2.zip") : content.url("/p/patch_2.zip");
    Mgr().DownLoad(
        {url}, outcomes.callback(), "Update/patch_2.zip",
        [&](int32_t, int32_t percent) {
          EXPECT_TRUE(outcomes.list.empty()) << "progress after the report";
          percents.push_back(percent);
        },
        -1);
    ASSERT_TRUE(Until([&] { return !outcomes.list.empty(); }));
    Frames(40);
    ASSERT_EQ(outcomes.list.size(), 1u);
    EXPECT_EQ(outcomes.list[0].succ, c.succeeds);
    EXPECT_EQ(outcomes.list[0].data, std::nullopt);
    // Even a refused connection has to yield at least one progress report.
    ASSERT_FALSE(percents.empty());
    int hundreds = 0;
    for (int32_t p : percents) hundreds += p == 100;
    if (c.succeeds) {
      EXPECT_EQ(outcomes.list[0].message, std::nullopt);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 1 MiB.
      EXPECT_TRUE(ReadFile(dir + "/patch_2.zip") == body);
      EXPECT_EQ(percents.back(), 100);
      EXPECT_EQ(hundreds, 1);
    } else {
      EXPECT_NE(outcomes.list[0].message.value_or(""), "");
      EXPECT_EQ(ReadFile(dir + "/patch_2.zip"), "the old patch");
      EXPECT_EQ(hundreds, 0);  // 100 stands for a complete file
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"patch_2.zip"});
  }
}

TEST_F(HttpMgrManualTime, AbortedAndClearedTasksNeverCallBack) {
  LocalContent content({ContentFault::Parse("/slow/*=delay:300")});
  content.Put("/slow/a.bin", Pattern(1 << 20));
  content.Put("/fast/w.bin", "w");
  Outcomes silent;
  int progressAfterAbort = 0;
  bool aborted = false;
  // Naming the same URL twice gives the task a mirror to move on to, so an abort that merely
  // failed the current attempt would start another one.
  const int32_t download = Mgr().DownLoad(
      {content.url("/slow/a.bin"), content.url("/slow/a.bin")}, silent.callback(), "a.bin",
      [&](int32_t, int32_t) { progressAfterAbort += aborted; }, 2);
  const int32_t get = Mgr().Get({content.url("/slow/a.bin")}, silent.callback(), 2);
  Frames(2);
  Mgr().AbortTask(download);
  aborted = true;
  EXPECT_EQ(Mgr().GetProgress(download), 0.0f);
  Mgr().AbortTask(download);  // twice, or for an unknown id: nothing happens
  Mgr().AbortTask(123456);
  Mgr().Post({content.url("/slow/echo")}, B("x"), silent.callback(), 2);
  Mgr().Clear();
  EXPECT_EQ(Mgr().GetProgress(get), 0.0f);

  // Past every time-out, and past the server's delayed answers.
  for (int i = 0; i < 5; ++i) Advance(2.0);
  // The manual clock has moved 5 x 2 = 10 s, past the expiry at 2 + 1 s; this real pause outlasts
  // the server's 300 ms delay.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // A request made after Clear must still be served. Waiting for it also steps the frames in which
  // a stale report would arrive.
  Outcomes witness;
  Mgr().Get({content.url("/fast/w.bin")}, witness.callback(), -1);
  ASSERT_TRUE(Until([&] { return !witness.list.empty(); }));
  Frames(10);
  EXPECT_TRUE(silent.list.empty());
  EXPECT_EQ(progressAfterAbort, 0);
  EXPECT_FALSE(fs::exists(tmp / "data/a.bin"));
  EXPECT_EQ(player->web().runningCount(), 0u);
}
