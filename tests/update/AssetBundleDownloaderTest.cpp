// The bundle downloader against the local content server (and a range-answering one),
// with faults: statuses, wrong digests, cut and dropped bodies, a gone server, a full disk.
#include <cerrno>

#include "RangeFileServer.h"
#include "UpdateFixture.h"
#include "engine/web/WebFileSink.h"
#include "network/HttpMgr.h"
#include "update/AssetBundleDownloader.h"

using QuonCore::Resource::AssetBundleDownloader;
using namespace UpdateTest;

namespace {

// Collects the downloader's callbacks as name and result pairs, in the order tasks end. The
// downloader, the free space probe and the write function are static state, so what one test sets
// would reach the next unless TearDown resets it.
struct AssetBundleDownloaderTest : UpdateFixture {
  std::vector<std::pair<std::string, bool>> reports;

  void TearDown() override {
    // Released first, while reports and the base fixture still exist, because the callback given
    // to Init writes into this object.
    AssetBundleDownloader::Release();
    AssetBundleDownloader::SetFreeSpaceProbe(nullptr);
    Engine::WebFileSink::SetWriteFunction(nullptr);
    UpdateFixture::TearDown();
  }
  void Init(int concurrency = 15) {
    AssetBundleDownloader::Init(
        concurrency, [this](const std::string& name, bool ok) { reports.emplace_back(name, ok); }, 3);
  }
  std::string Save(const std::string& name) const { return data() + "/Android/AssetBundle/" + name; }
  // Returns as soon as n reports are in, so a surplus one could still follow; tests that must rule
  // that out run more frames and check the size again.
  bool UntilReports(size_t n) {
    return Until([&] { return reports.size() >= n; });
  }
  // Counts every request for the path, including those answered with a fault, which makes it the
  // number of attempts the server saw.
  int RequestsFor(const std::string& path) {
    const auto seen = Requests();
    return static_cast<int>(std::count(seen.begin(), seen.end(), path));
  }
};

}  // namespace

TEST_F(AssetBundleDownloaderTest, EachTaskEndsInOneReportAfterAtMostThreeAttempts) {
  const std::string body(150000, 'b');
  struct Case {
    const char* name;
    const char* fault;  // on the task's file, "" for none
    bool serve;         // the file exists on the server
    std::string md5;    // "" for no check
    bool success;
    int attempts;  // requests the server saw; -1 for "at least 2"
  };
  const std::string good = Md5Hex(body);
  // A fault with times:1 hits one answer only, so the second attempt succeeds and the server sees
  // 2 requests. A missing file and a digest that never matches fail on each attempt and use up all
  // three. The lower-case digest shows that letter case does not matter in the comparison.
  const Case cases[] = {
      {"lettercase", "", true, Lower(good), true, 1},
      {"nodigest", "", true, "", true, 1},
      {"missing", "", false, good, false, 3},
      {"status500", "status:500,times:1", true, good, true, 2},
      {"truncated", "truncate:1000,times:1", true, good, true, -1},
      {"dropped", "drop,times:1", true, good, true, 2},
      {"wrongdigest", "", true, std::string(32, '0'), false, 3},
  };
  Init();
  std::vector<QuonApp::ContentFault> faults;
  for (const Case& c : cases) {
    const std::string path = std::string("/res/") + c.name;
    if (c.serve) WriteAll(www() + path, body);
    // The fault text is the path, an equals sign and the rule, for example
    // "/res/dropped=drop,times:1".
    if (*c.fault) faults.push_back(QuonApp::ContentFault::Parse(path + "=" + c.fault));
    // An older file at the target stays until a verified body replaces it.
    WriteAll(Save(c.name), "old");
  }
  server->SetFaults(faults);
  for (const Case& c : cases) {
    AssetBundleDownloader::AddDownloadTask(c.name, server->url(std::string("/res/") + c.name), Save(c.name),
                                           c.md5.empty() ? std::nullopt : std::optional(c.md5));
  }
  // Adding a queued or running name again changes nothing.
  AssetBundleDownloader::AddDownloadTask(cases[0].name, "http://127.0.0.1:1/x", Save("other"), std::nullopt);
  ASSERT_TRUE(UntilReports(std::size(cases)));
  // Gives a second report for the same task time to appear before the exact count is checked.
  Frames(10);
  ASSERT_EQ(reports.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tasks run side by side and end in any order, so the report is looked up by name.
    const auto it = std::find_if(reports.begin(), reports.end(), [&](const auto& r) { return r.first == c.name; });
    ASSERT_NE(it, reports.end());
    EXPECT_EQ(it->second, c.success);
    const int seen = RequestsFor(std::string("/res/") + c.name);
    if (c.attempts < 0)
      EXPECT_GE(seen, 2);
    else
      EXPECT_EQ(seen, c.attempts);
    // Compared inside EXPECT_TRUE so that a failure does not print 150000 characters.
    EXPECT_TRUE(ReadAll(Save(c.name)) == (c.success ? body : "old"));
    // Of the failing cases only "wrongdigest" received a body, so only it leaves a .tmp file;
    // "missing" has nothing to keep.
    EXPECT_EQ(fs::exists(Save(c.name) + ".tmp"), !c.success && c.serve) << "a rejected body stays in the .tmp file";
  }
  EXPECT_EQ(AssetBundleDownloader::concurrentDownloadCnt(), 0);
  EXPECT_EQ(AssetBundleDownloader::TaskCount(), 0u);
}

TEST_F(AssetBundleDownloaderTest, AGoneServerFailsTheTaskAfterThreeAttempts) {
  // Taken while the server still runs; after Stop nothing answers at this address.
  const std::string url = server->url("/res/a");
  server->Stop();
  Init();
  AssetBundleDownloader::AddDownloadTask("a", url, Save("a"), std::nullopt);
  ASSERT_TRUE(UntilReports(1));
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"a", false}}));
  EXPECT_FALSE(fs::exists(Save("a")));
}

TEST_F(AssetBundleDownloaderTest, AStalledBodyFailsItsAttemptsAndFreesTheSlotForTheNextTask) {
  using Assets::Source::Utility::HttpMgr;
  // The destructor puts the setting back even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { HttpMgr::SetStallSecondsForTests(std::nullopt); }
  } restore;
  HttpMgr::SetStallSecondsForTests(0.5f);
  WriteAll(www() + "/res/stuck", std::string(50000, 's'));
  WriteAll(www() + "/res/next", "next");
  // At that rate the 50000 bytes would take 5000 seconds, so it is the stall limit of 0.5 that
  // ends each attempt.
  server->SetFaults({QuonApp::ContentFault::Parse("/res/stuck=trickle:100")});  // 10 bytes a second
  Init(1);  // one slot: the stalled task holds everything behind it
  AssetBundleDownloader::AddDownloadTask("stuck", server->url("/res/stuck"), Save("stuck"), std::nullopt);
  AssetBundleDownloader::AddDownloadTask("next", server->url("/res/next"), Save("next"), std::nullopt);
  ASSERT_TRUE(UntilReports(2));
  // With one slot the order is fixed: "next" can start only after "stuck" has used its three
  // attempts and given the slot back.
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"stuck", false}, {"next", true}}));
  EXPECT_EQ(RequestsFor("/res/stuck"), 3);
  EXPECT_EQ(ReadAll(Save("next")), "next");
  EXPECT_FALSE(fs::exists(Save("stuck")));
}

TEST_F(AssetBundleDownloaderTest, ACutBodyIsContinuedWithARangeRequest) {
  // The body has to be longer than the cut of 100000 bytes set below, or the first answer would
  // already be complete.
  const std::string body = MakeZip({{"x", std::string(400000, 'x')}, {"y", "tail"}}, true);
  QuonTest::RangeFileServer ranges;
  ranges.Put("/res/a", body);
  ranges.CutNextAnswers(100000);
  Init();
  AssetBundleDownloader::AddDownloadTask("a", ranges.url("/res/a"), Save("a"), Md5Hex(body));
  ASSERT_TRUE(UntilReports(1));
  EXPECT_TRUE(reports[0].second);
  EXPECT_EQ(ReadAll(Save("a")), body);
  const auto seen = ranges.requests();
  // The first request asks for the whole file, and the second starts at byte 100000, the count
  // already stored.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].range, "");
  EXPECT_EQ(seen[1].range, "bytes=100000-");
}

TEST_F(AssetBundleDownloaderTest, APartialFileThatDoesNotMatchIsFetchedAgainFromTheStart) {
  const std::string body(200000, 'n');
  QuonTest::RangeFileServer ranges;
  ranges.Put("/res/a", body);
  // Left by an earlier run, but of another version of the file.
  WriteAll(Save("a") + ".tmp", std::string(50000, 'o'));
  Init();
  // The 50000 old bytes plus the 150000 fetched make 200000, the right length, so only the digest
  // can tell that the joined file is wrong.
  AssetBundleDownloader::AddDownloadTask("a", ranges.url("/res/a"), Save("a"), Md5Hex(body));
  ASSERT_TRUE(UntilReports(1));
  EXPECT_TRUE(reports[0].second);
  EXPECT_EQ(ReadAll(Save("a")), body);
  const auto seen = ranges.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].range, "bytes=50000-");  // continued, found wrong by the digest
  EXPECT_EQ(seen[1].range, "");              // then fetched whole
}

TEST_F(AssetBundleDownloaderTest, AFullDiskFailsTheTaskWithALogLineAndKeepsTheStoredFile) {
  WriteAll(www() + "/res/a", std::string(100000, 'a'));
  WriteAll(Save("a"), "old");
  // Behaves like write(2) on a full disk: it returns -1 with errno set to ENOSPC. It stays in
  // place until TearDown clears it.
  Engine::WebFileSink::SetWriteFunction([](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  Init();
  AssetBundleDownloader::AddDownloadTask("a", server->url("/res/a"), Save("a"), std::nullopt);
  ASSERT_TRUE(UntilReports(1));
  EXPECT_FALSE(reports[0].second);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "[abdown]cannot store a: Cannot write"));
  EXPECT_EQ(RequestsFor("/res/a"), 1) << "retrying at once cannot mend a full disk";
  EXPECT_EQ(ReadAll(Save("a")), "old");
  // Unlike a body rejected by its digest, a failed write leaves no .tmp file behind.
  EXPECT_FALSE(fs::exists(Save("a") + ".tmp"));
}

TEST_F(AssetBundleDownloaderTest, AFileThatDoesNotFitIsNotFetched) {
  WriteAll(www() + "/res/a", std::string(5000, 'a'));
  // With 4000 bytes reported free, the 5000 declared for "a" do not fit and the 3000 for "b" do.
  // Both use the same address, so the check goes by the size passed with the task, not by what the
  // server would send.
  AssetBundleDownloader::SetFreeSpaceProbe([](const std::string&) { return std::optional<uint64_t>(4000); });
  Init();
  AssetBundleDownloader::AddDownloadTask("a", server->url("/res/a"), Save("a"), std::nullopt, 5000);
  AssetBundleDownloader::AddDownloadTask("b", server->url("/res/a"), Save("b"), std::nullopt, 3000);
  ASSERT_TRUE(UntilReports(2));
  const std::vector<std::pair<std::string, bool>> expected{{"a", false}, {"b", true}};
  // Either task may end first, so the reports are sorted by name before comparing.
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, expected);
  EXPECT_TRUE(
      log.Contains(Engine::LogType::Error, "[abdown]not enough free space for a: 5000 bytes needed, 4000 free"));
  // The single request belongs to "b"; "a" was turned down before anything was sent.
  EXPECT_EQ(RequestsFor("/res/a"), 1);
}

TEST_F(AssetBundleDownloaderTest, AtTheLimitFinishedTasksWaitAndReleaseReportsNothing) {
  for (const char* n : {"a", "b", "c"}) WriteAll(www() + "/res/" + n, n);
  server->SetFaults({QuonApp::ContentFault::Parse("/res/c=delay:60000")});
  // Two slots for three tasks: "c" waits until "a" or "b" ends, and then the delay holds it while
  // the test looks at the counts.
  Init(2);
  for (const char* n : {"a", "b", "c"})
    AssetBundleDownloader::AddDownloadTask(n, server->url(std::string("/res/") + n), Save(n), std::nullopt);
  ASSERT_TRUE(UntilReports(2));
  EXPECT_EQ(AssetBundleDownloader::concurrentDownloadCnt(), 1);  // c is held by the server
  // Called while "c" is still running. The frames after it give a late callback the chance to show
  // up, and the count must stay at 2.
  AssetBundleDownloader::Release();
  Frames(5);
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_FALSE(fs::exists(Save("c")));
}
