/*
 * Exercises the static Http calls against a local content server, or against a hand-held transport
 * where timing matters, and checks what their callbacks deliver. Each test starts its requests,
 * steps player frames so that the follow-up coroutines can run, and then inspects what the
 * callbacks stored. Results are matched by request id, since several requests are in flight
 * together and may end in a different order. The callbacks write into locals of the test, so those
 * must outlive the requests.
 */
#include <gtest/gtest.h>

#include "HttpFixture.h"
#include "engine/web/WebRequestManager.h"
#include "network/Http.h"

using QuonApp::ContentFault;
using QuonCore::Network::Http;
using namespace QuonHttpTest;
using Bytes = std::vector<uint8_t>;

namespace {

struct Report {
  int32_t id;
  bool success;
  std::optional<std::string> error;
  // Optional, so that an empty answer and no bytes at all compare as different results.
  std::optional<Bytes> data;
};

// The callback holds a pointer to this object, so a Reports must stay in place while its requests
// can still complete.
struct Reports {
  std::vector<Report> list;
  Http::CompleteCallback callback() {
    return [this](int32_t id, bool ok, const std::optional<std::string>& error, const std::optional<Bytes>& data) {
      list.push_back({id, ok, error, data});
    };
  }
  // Walks the whole list instead of stopping at the first hit, so a second report under one id
  // fails the test. Returns null when there is none; the pointer holds only until the next report
  // is added.
  const Report* Of(int32_t id) const {
    const Report* found = nullptr;
    for (const auto& r : list) {
      if (r.id != id) continue;
      EXPECT_EQ(found, nullptr) << "request " << id << " reported twice";
      found = &r;
    }
    return found;
  }
};

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct HttpTest : HttpFixture {};

}  // namespace

TEST_F(HttpTest, MissingArgumentsStartNothing) {
  Reports reports;
  // Sent by hand so that the "already sent" case below gets a request that is already under way.
  auto sent = Http::CreateRequest("http://127.0.0.1:9/");
  sent->SendWebRequest();
  // The last id given out; comparing it afterwards shows that a refused call uses up no id.
  const int32_t before = Http::requestId();
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  // Each case leaves out or spoils one argument and keeps the others valid, so a -1 can only come
  // from that one.
  const Case cases[] = {
      {"no request", [&] { return Http::Get(nullptr, reports.callback()); }},
      {"no callback", [&] { return Http::Get(Http::CreateRequest("http://127.0.0.1:9/"), nullptr); }},
      {"no body",
       [&] { return Http::Post(Http::CreateRequest("http://127.0.0.1:9/"), std::nullopt, reports.callback()); }},
      {"no download path",
       [&] { return Http::Download(Http::CreateRequest("http://127.0.0.1:9/"), "", reports.callback(), nullptr); }},
      {"no upload path",
       [&] { return Http::Upload(Http::CreateRequest("http://127.0.0.1:9/"), "", reports.callback(), nullptr); }},
      {"already sent", [&] { return Http::Get(sent, reports.callback()); }},
  };
  EXPECT_EQ(Http::CreateRequest(""), nullptr);
  for (const Case& c : cases) EXPECT_EQ(c.call(), -1) << c.name;
  EXPECT_EQ(Http::requestId(), before);
  // A few frames give a report that was wrongly queued the chance to show up.
  Frames(3);
  EXPECT_TRUE(reports.list.empty());
  sent->Abort();
}

TEST_F(HttpTest, GetAndPostReportOnceUnderFreshIds) {
  LocalContent content;
  content.Put("/update.json", "{\"version\":2}");
  Reports reports;
  // Four requests started back to back take consecutive ids: if the first is 7, the others are 8,
  // 9 and 10, and requestId() then gives 10.
  const int32_t get = Http::Get(Http::CreateRequest(content.url("/update.json")), reports.callback());
  const int32_t missing = Http::Get(Http::CreateRequest(content.url("/nothing.json")), reports.callback());
  const int32_t post = Http::Post(Http::CreateRequest(content.url("/echo")), B("body"), reports.callback());
  const int32_t empty = Http::Post(Http::CreateRequest(content.url("/echo")), Bytes(), reports.callback());
  EXPECT_GT(get, 0);
  EXPECT_EQ(missing, get + 1);
  EXPECT_EQ(post, get + 2);
  EXPECT_EQ(empty, get + 3);
  EXPECT_EQ(Http::requestId(), empty);
  EXPECT_TRUE(reports.list.empty());  // never within the call
  ASSERT_TRUE(Until([&] { return reports.list.size() == 4; }));
  // Stepping on after the fourth report lets a repeated one arrive, which Of() would flag.
  Frames(5);

  const Report* r = reports.Of(get);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->error, std::nullopt);
  EXPECT_EQ(r->data, B("{\"version\":2}"));
  r = reports.Of(missing);
  ASSERT_NE(r, nullptr);
  // An HTTP error status counts as a failure: the status line becomes the error and no data is
  // passed on.
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->error, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(r->data, std::nullopt);
  r = reports.Of(post);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->data, B("body"));
  r = reports.Of(empty);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->data, Bytes());  // an empty answer is bytes, not none
}

TEST_F(HttpTest, DownloadAndUploadReportProgressFromTheSendingFrameAndOne100BeforeASuccess) {
  // The delay applies to the download's path alone, which keeps that request open while the others
  // run.
  LocalContent content({ContentFault::Parse("/big.bin=delay:200")});
  const std::string body = Pattern(4 << 20);
  content.Put("/big.bin", body);
  QuonTest::WriteFile(tmp / "up.bin", body);
  struct Step {
    int32_t id;
    int32_t percent;  // -1: the completion
    bool success;
  };
  // One list for progress and completions of all three requests, so their relative order can be
  // checked.
  std::vector<Step> steps;
  auto complete = [&](int32_t id, bool ok, const std::optional<std::string>&, const std::optional<Bytes>& data) {
    steps.push_back({id, -1, ok});
    // The size is checked only when bytes are passed on; the upload gets its own body echoed back.
    if (id > 0 && ok && data) {
      EXPECT_EQ(data->size(), body.size());
    }
  };
  auto progress = [&](int32_t id, int32_t percent) { steps.push_back({id, percent, true}); };
  const int32_t down =
      Http::Download(Http::CreateRequest(content.url("/big.bin")), tmp / "big.bin", complete, progress);
  ASSERT_FALSE(steps.empty());  // the first report comes in the sending frame
  EXPECT_EQ(steps[0].id, down);
  const int32_t up = Http::Upload(Http::CreateRequest(content.url("/echo")), tmp / "up.bin", complete, progress);
  const int32_t failed =
      Http::Download(Http::CreateRequest(content.url("/none.bin")), tmp / "none.bin", complete, progress);
  // Completions are counted by their -1 marker: one each for the download, the upload and the
  // failing download.
  ASSERT_TRUE(Until([&] {
    int done = 0;
    for (const auto& s : steps) done += s.percent == -1;
    return done == 3;
  }));
  Frames(40);  // past another 0.5 s, so no report trails the completion

  for (const int32_t id : {down, up, failed}) {
    SCOPED_TRACE(id);
    std::vector<Step> mine;
    for (const auto& s : steps)
      if (s.id == id) mine.push_back(s);
    // The shortest valid sequence is one progress report and the completion. For a success with 0,
    // 40, 100, -1 the size is 4 and `reports` is 2, so index 2 must be the 100 and indexes 0 and 1
    // must lie below it. For a failure with 0, -1 `reports` is 1, and index 0 must be below 100.
    ASSERT_GE(mine.size(), 2u);
    EXPECT_EQ(mine.back().percent, -1);
    // 100 only right before a success; a failure ends without it.
    const size_t reports = id == failed ? mine.size() - 1 : mine.size() - 2;
    if (id != failed) {
      EXPECT_EQ(mine[reports].percent, 100);
    }
    for (size_t i = 0; i < reports; ++i) {
      EXPECT_GE(mine[i].percent, 0);
      EXPECT_LT(mine[i].percent, 100);
    }
    EXPECT_EQ(mine.back().success, id != failed);
  }
  // Compared inside EXPECT_TRUE so that a mismatch does not print two 4 MiB strings.
  EXPECT_TRUE(ReadFile(tmp / "big.bin") == body);
  EXPECT_FALSE(std::filesystem::exists(tmp / "none.bin"));
}

TEST_F(HttpTest, ADownloadWhoseBytesAreAllInBeforeItIsDoneReports100Once) {
  // A backend that has counted every byte but holds the transfer until released, as
  // a transport does between the last byte and the end of the request.
  struct Held : Engine::IWebTransport {
    // Shared with the test, because the web layer owns the transport while the test decides when a
    // transfer finishes.
    std::shared_ptr<std::vector<std::shared_ptr<Engine::WebTransfer>>> held, released;
    void Start(std::shared_ptr<Engine::WebTransfer> transfer) override {
      // Total and count are both 4, the length of "body", so the transfer looks complete by its
      // bytes although it has not finished.
      transfer->downloadTotal = 4;
      transfer->downloaded = 4;
      held->push_back(std::move(transfer));
    }
    void Cancel(const std::shared_ptr<Engine::WebTransfer>&) override {}
    // Hands over what the test released and clears the list, so a transfer is returned as finished
    // only once.
    void TakeFinished(std::vector<std::shared_ptr<Engine::WebTransfer>>& out) override {
      out.insert(out.end(), released->begin(), released->end());
      released->clear();
    }
  };
  auto held = std::make_shared<std::vector<std::shared_ptr<Engine::WebTransfer>>>();
  auto released = std::make_shared<std::vector<std::shared_ptr<Engine::WebTransfer>>>();
  // The factory must be set before the player is rebuilt below; the one made by the fixture's
  // SetUp already exists.
  Engine::WebRequestManager::SetTransportFactory([=] {
    auto t = std::make_unique<Held>();
    t->held = held;
    t->released = released;
    return t;
  });
  TearDown();
  SetUp();  // a player whose web layer uses the backend

  std::vector<int32_t> percents;
  int completions = 0;
  const int32_t id = Http::Download(
      Http::CreateRequest("http://held.invalid/x.bin"), tmp / "x.bin",
      [&](int32_t, bool ok, const std::optional<std::string>&, const std::optional<Bytes>&) { completions += ok; },
      [&](int32_t, int32_t percent) { percents.push_back(percent); });
  ASSERT_GT(id, 0);
  // Three reports while the transfer is held would reveal a 100 given on byte count alone, as it
  // would then repeat.
  ASSERT_TRUE(Until([&] { return percents.size() >= 3; }));  // reports while all bytes are in
  ASSERT_EQ(held->size(), 1u);
  // This transport writes no file itself, so the test puts the 4 bytes in place before it releases
  // the transfer.
  QuonTest::WriteFile(held->front()->downloadFile, "body");
  released->push_back(held->front());
  ASSERT_TRUE(Until([&] { return completions == 1; }));
  // The factory is not tied to this player, so it is cleared for the tests that follow.
  Engine::WebRequestManager::SetTransportFactory(nullptr);
  EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(HttpTest, StoppingTheFollowUpAbortsTheRequestWithoutAReport) {
  // Delays every path, so both requests are still open when their follow-ups are stopped.
  LocalContent content({ContentFault::Parse("*=delay:200")});
  content.Put("/slow.bin", "slow");
  Reports reports;
  Http::Download(Http::CreateRequest(content.url("/slow.bin")), tmp / "slow.bin", reports.callback(), nullptr);
  Http::Get(Http::CreateRequest(content.url("/slow.bin")), reports.callback());
  Frames(1);
  QuonCore::CoroutineMgr::Release();  // as at shutdown
  // Started again because the witness request needs a running follow-up of its own.
  QuonCore::CoroutineMgr::Init();
  // The witness asks for the same slow path later than the other two. Once it has reported, they
  // have had time to report as well, so an empty list means they were really stopped.
  Reports witness;
  Http::Get(Http::CreateRequest(content.url("/slow.bin")), witness.callback());
  ASSERT_TRUE(Until([&] { return !witness.list.empty(); }));
  EXPECT_TRUE(reports.list.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp / "slow.bin"));
  // No transfer may stay behind: both stopped requests are aborted and the witness is done.
  EXPECT_EQ(player->web().runningCount(), 0u);
}
