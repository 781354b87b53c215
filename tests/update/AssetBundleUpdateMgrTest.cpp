// The content-list update of reduced builds against the local content server: list
// rules, the need table, prepare requests with priorities and limits, background
// fetching, local list saving, patch lists and the failures of the initialisation.
#include "UpdateFixture.h"
#include "network/HttpMgr.h"
#include "update/AssetBundleDownloader.h"
#include "update/AssetBundleUpdateMgr.h"
#include "update/PatchSignature.h"

using QuonCore::Resource::AssetBundleDownloader;
using QuonCore::Resource::AssetBundleUpdateMgr;
using QuonCore::Resource::BundleFileTable;
using InitError = AssetBundleUpdateMgr::InitError;
using namespace UpdateTest;

namespace {

// The manager and the downloader are used through static calls, so what they hold can outlive a
// test. The two vectors collect what the callbacks report: Start waits on inits, and Record
// appends to prepared, so prepared holds the answers in the order they came.
struct AssetBundleUpdateMgrTest : UpdateFixture {
  std::vector<InitError> inits;
  std::vector<std::pair<std::string, bool>> prepared;

  // Release comes first, while the callbacks that captured this fixture are still valid. The other
  // calls put back settings a test may have changed; without them a raised limit would carry over,
  // and the test that expects 15 transfers right after its start would depend on the order of the
  // tests.
  void TearDown() override {
    AssetBundleUpdateMgr::Release();
    AssetBundleUpdateMgr::BeginIdleDownload();
    AssetBundleUpdateMgr::SetMaxConcurrent(5, 5, 15);
    AssetBundleDownloader::SetFreeSpaceProbe(nullptr);
    UpdateFixture::TearDown();
  }
  std::string localList() const { return data() + "/Android/Update/original.list"; }
  std::string bundle(const std::string& name) const { return data() + "/Android/AssetBundle/" + name; }

  // Serves bundle `name` with `body` where the list's digest names it; returns the digest.
  std::string ServeBundle(const std::string& name, const std::string& body) {
    const std::string md5 = Md5Hex(body);
    // The digest is part of the served file name: ServeBundle("a", "A") writes res/AssetBundle/a_
    // followed by the digest of A. A list line with another digest leads to a name that is not
    // there.
    WriteAll(www() + "/res/AssetBundle/" + name + "_" + md5, body);
    return md5;
  }
  // Builds a line of two fields, without a size. The AssetBundle/ prefix belongs to the paths in
  // the lists, while the manager's prepare calls take the bare name, so Line("a", md5) describes
  // the bundle requested as a.
  static std::string Line(const std::string& name, const std::string& md5) {
    return "AssetBundle/" + name + "," + md5 + "\r\n";
  }
  // Runs until the initialisation has reported, be it success or failure. The wait ends as soon as
  // inits holds anything, so a test that starts a second time must clear inits first. A failed
  // assertion here leaves only Start and not the calling test.
  void Start(bool idle = false) {
    // Set either way: a release at the end of an earlier test clears it.
    if (idle)
      AssetBundleUpdateMgr::BeginIdleDownload();
    else
      AssetBundleUpdateMgr::PauseIdleDownload();
    AssetBundleUpdateMgr::Start(
        server->url("/res/all.list"), server->url("/res"), [this](InitError e) { inits.push_back(e); }, 10, -1);
    ASSERT_TRUE(Until([&] { return !inits.empty(); }));
  }
  AssetBundleUpdateMgr::PrepareCallback Record() {
    return [this](const std::string& name, bool ok) { prepared.emplace_back(name, ok); };
  }
};

}  // namespace

TEST(AssetBundleUpdateMgrLists, LinesAreCrLfSeparatedAndTheLastOneForAPathWins) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;  // in table order
  };
  // Text is split at CRLF and each line at commas, and a line needs two fields to count. So "a"
  // alone is dropped, but "," has two empty fields and becomes an entry with an empty path. With
  // bare LF, "a,1\nb,2\n" is one line whose second field is "1\nb", because the comma after b ends
  // it.
  const Case cases[] = {
      {"crlf lines, empty ones skipped", "a,1\r\n\r\nb,2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"lf only is one line", "a,1\nb,2\n", {{"a", "1\nb"}}},
      {"third field ignored", "a,1,300\r\n", {{"a", "1"}}},
      {"short lines skipped", "a\r\n,\r\nb,2", {{"", ""}, {"b", "2"}}},
      {"later line replaces in place", "a,1\r\nb,2\r\na,3\r\n", {{"a", "3"}, {"b", "2"}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BundleFileTable table;
    AssetBundleUpdateMgr::LineInfo2Dict(c.text, table);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& info : table) got.emplace_back(info.fPath, info.md5);
    EXPECT_EQ(got, c.entries);
  }
  BundleFileTable table;
  // Digests keep the letter case they came with. The size 12 is read into the entry but not
  // written back, so the round trip gives lines of two fields.
  AssetBundleUpdateMgr::LineInfo2Dict(std::string("x,AA,12\r\ny,bb\r\n"), table);
  EXPECT_EQ(table.Find("x")->size, 12);
  EXPECT_EQ(AssetBundleUpdateMgr::BundleFileInfosToString(&table), "x,AA\r\ny,bb\r\n");
  EXPECT_EQ(AssetBundleUpdateMgr::BundleFileInfosToString(nullptr), "");
}

// With equal digests on both sides nothing is needed, and the downloader is not initialised
// although idle download is on. Prepared here means not needed, so a name found in neither list
// counts as prepared too.
TEST_F(AssetBundleUpdateMgrTest, AgreeingListsNeedNothingAndStartNoDownloader) {
  const std::string md5 = ServeBundle("a", "A");
  WriteAll(localList(), Line("a", md5));
  WriteAll(www() + "/res/all.list", Line("a", md5));
  Start(true);
  EXPECT_EQ(inits, std::vector<InitError>{InitError::None});
  EXPECT_TRUE(AssetBundleUpdateMgr::IsValid());
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 0u);
  EXPECT_FALSE(AssetBundleDownloader::bInited());
  EXPECT_TRUE(AssetBundleUpdateMgr::IsAssetBundlePrepared("a"));
  EXPECT_TRUE(AssetBundleUpdateMgr::IsAssetBundlePrepared("anything"));
  EXPECT_EQ(AssetBundleUpdateMgr::GetDownLoadProgress(), 1.0f);
  // A request for a bundle that needs nothing is answered at the next step.
  AssetBundleUpdateMgr::PrepareAssetBundle("a", Record(), 1);
  EXPECT_TRUE(prepared.empty());
  Frame();
  EXPECT_EQ(prepared, (std::vector<std::pair<std::string, bool>>{{"a", true}}));
}

TEST_F(AssetBundleUpdateMgrTest, InitialisationFailuresLeaveTheManagerInvalid) {
  using Assets::Source::Utility::HttpMgr;
  // The destructor resets the stall limit however the test is left; the setting is static and
  // would otherwise reach later tests.
  struct Restore {
    ~Restore() { HttpMgr::SetStallSecondsForTests(std::nullopt); }
  } restore;
  HttpMgr::SetStallSecondsForTests(0.3f);
  struct Case {
    const char* name;
    bool local;
    const char* remote;  // served list text, nullptr for 404
    bool serverGone;
    const char* fault;  // on the remote list, "" for none
    InitError error;
  };
  const Case cases[] = {
      {"no local list", false, "AssetBundle/a,1\r\n", false, "", InitError::ErrorNotFoundLocalConfig},
      {"remote list 404", true, nullptr, false, "", InitError::ErrorGetRemoteConfig},
      {"remote list is not a list", true, "<html>\x01\x02 gateway error</html>", false, "",
       InitError::ErrorGetRemoteConfig},
      // A list request without a time-out that never answers ends by the stall rule.
      {"remote list stalls", true, "AssetBundle/a,1\r\n", false, "delay:600000", InitError::ErrorGetRemoteConfig},
      // Last: the server stays stopped.
      {"server gone", true, "AssetBundle/a,1\r\n", true, "", InitError::ErrorGetRemoteConfig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins from a new launch with no lists and an empty inits, so that neither a file
    // nor a result of the case before can decide this one.
    Relaunch();
    inits.clear();
    fs::remove(localList());
    fs::remove(www() + "/res/all.list");
    if (c.local) WriteAll(localList(), Line("a", "0"));
    if (c.remote) WriteAll(www() + "/res/all.list", c.remote);
    if (c.serverGone) server->Stop();
    server->SetFaults({});
    if (*c.fault) server->SetFaults({QuonApp::ContentFault::Parse(std::string("/res/all.list=") + c.fault)});
    Start();
    EXPECT_EQ(inits, std::vector<InitError>{c.error});
    EXPECT_EQ(AssetBundleUpdateMgr::eState(), AssetBundleUpdateMgr::P_State::InValid);
    EXPECT_FALSE(AssetBundleUpdateMgr::IsAssetBundlePrepared("a"));
    // An invalid manager gives no answer to a request, neither success nor failure. The three
    // frames leave time for a wrong answer to show up. A caller must look at the state instead of
    // waiting for the callback.
    AssetBundleUpdateMgr::PrepareAssetBundle("a", Record(), 1);
    Frames(3);
    EXPECT_TRUE(prepared.empty());
  }
}

TEST_F(AssetBundleUpdateMgrTest, ARemoteListNamesContentFilesOnly) {
  const std::string a = ServeBundle("a", "A");
  const std::string archive = ReadAll(archivePath());
  // Each entry departs from the accepted form, AssetBundle/ followed by one plain file name:
  // another directory, a step upwards, a subdirectory, a leading dot, no name, or a backslash in
  // place of the slash.
  const std::string refused[] = {
      "Script/data.yfs",          "Update/update.json",    "Update/original.list", "AssetBundle/../Script/data.yfs",
      "AssetBundle/sub/x.bundle", "AssetBundle/.x.bundle", "AssetBundle/",         "Com/x",
      "AssetBundle\\x.bundle",
  };
  std::string list = Line("a", a);
  for (const std::string& path : refused) {
    const std::string md5 = Md5Hex("hostile " + path);
    WriteAll(www() + "/res/" + path + "_" + md5, "hostile " + path);
    list += path + "," + md5 + "\r\n";
  }
  WriteAll(localList(), "");
  WriteAll(www() + "/res/all.list", list);
  Start(true);
  ASSERT_EQ(inits, std::vector<InitError>{InitError::None});
  // Ten lines are listed, nine are refused and one remains. Refused lines are left out without
  // failing the initialisation, and they do not hold back the progress, which reaches 1 once a is
  // there.
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 1u);
  ASSERT_TRUE(Until([&] { return AssetBundleUpdateMgr::NeedUpdateCount() == 0; }));
  Frames(5);
  EXPECT_EQ(ReadAll(bundle("a")), "A");
  for (const std::string& path : refused) {
    EXPECT_TRUE(
        log.Contains(Engine::LogType::Error, "[ab]the remote list names " + path + ", which is not a content file"))
        << path;
  }
  for (const auto& asked : Requests())
    EXPECT_TRUE(asked == "/res/all.list" || asked.starts_with("/res/AssetBundle/a_")) << asked;
  EXPECT_EQ(ReadAll(archivePath()), archive);
  EXPECT_EQ(AssetBundleUpdateMgr::GetDownLoadProgress(), 1.0f);
}

TEST_F(AssetBundleUpdateMgrTest, PreparedBundlesAreFetchedAndEveryCallbackAnswers) {
  const std::string a = ServeBundle("a", "A"), b = ServeBundle("b", "bundle b"), c = ServeBundle("c", "bundle c");
  // "c" differs from the local digest only in letter case: still needed. "gone" is not served.
  WriteAll(localList(), Line("a", a) + Line("c", Lower(c)));
  WriteAll(www() + "/res/all.list",
           Line("a", a) + Line("b", b) + Line("c", c) + Line("gone", std::string(32, 'F')) + "../../escape,00\r\n");
  Start();
  ASSERT_EQ(inits, std::vector<InitError>{InitError::None});
  // Of the five lines, a agrees with the local list and ../../escape is refused, which leaves b, c
  // and gone.
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 3u);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                           "[ab]the remote list names ../../escape, which is not a content file; nothing is fetched"));
  EXPECT_FALSE(AssetBundleUpdateMgr::IsAssetBundlePrepared("b"));
  EXPECT_TRUE(AssetBundleUpdateMgr::IsAssetBundlePrepared("a"));
  AssetBundleUpdateMgr::PrepareAssetBundle("b", Record(), 1);
  AssetBundleUpdateMgr::PrepareAssetBundle(
      "b", [&](const std::string& n, bool ok) { prepared.emplace_back(n + "#2", ok); }, 1);
  AssetBundleUpdateMgr::PrepareAssetBundle("gone", Record(), 10);
  AssetBundleUpdateMgr::PrepareAssetBundle("c", Record(), 1);
  AssetBundleUpdateMgr::PrepareAssetBundle("c", Record(), 1);
  // One cancel withdraws both requests for c. The frames run after the wait give a leftover
  // callback time to appear, and it would raise the count below above two.
  AssetBundleUpdateMgr::CancelPrepareAssetBundle("c");  // withdrawn: never answered
  ASSERT_TRUE(Until([&] { return prepared.size() >= 3; }));
  Frames(5);
  // One record for both requests of "b": its callbacks in arrival order, whenever "gone" ends.
  std::erase(prepared, std::pair<std::string, bool>{"gone", false});
  EXPECT_EQ(prepared.size(), 2u) << "gone answered once, with failure";
  EXPECT_EQ(prepared, (std::vector<std::pair<std::string, bool>>{{"b", true}, {"b#2", true}}));
  EXPECT_EQ(AssetBundleUpdateMgr::iCurrentCnt(), 0);
  EXPECT_EQ(ReadAll(bundle("b")), "bundle b");
  EXPECT_TRUE(AssetBundleUpdateMgr::IsAssetBundlePrepared("b"));
  EXPECT_FALSE(fs::exists(data() + "/escape"));
  // The failed file stays needed; a new request tries it again.
  EXPECT_FALSE(AssetBundleUpdateMgr::IsAssetBundlePrepared("gone"));
  WriteAll(www() + "/res/AssetBundle/gone_" + std::string(32, 'F'), "late");
  prepared.clear();
  AssetBundleUpdateMgr::PrepareAssetBundle("gone", Record(), 10);
  ASSERT_TRUE(Until([&] { return !prepared.empty(); }));
  // The digest names other bytes: fetched, rejected, answered with failure.
  EXPECT_EQ(prepared, (std::vector<std::pair<std::string, bool>>{{"gone", false}}));
}

// A script that retries from inside the failure answer (or asks again from inside a
// success answer) makes a new request: it is answered, not folded into the finished one.
TEST_F(AssetBundleUpdateMgrTest, ARequestMadeInsideAnAnswerForTheSameBundleIsAnswered) {
  const std::string body = "late bundle";
  const std::string md5 = Md5Hex(body);
  WriteAll(localList(), "");
  WriteAll(www() + "/res/all.list", Line("late", md5));
  Start();
  AssetBundleUpdateMgr::PrepareAssetBundle(
      "late",
      [&](const std::string& name, bool ok) {
        // The first attempt finds no file, since it is written only inside this callback. Three
        // answers follow in a fixed order: the failure, the success of the retry, and the success
        // of the request made inside that one, when the bundle has already been fetched.
        prepared.emplace_back(name, ok);
        WriteAll(www() + "/res/AssetBundle/late_" + md5, body);  // there now: the retry finds it
        AssetBundleUpdateMgr::PrepareAssetBundle(
            "late",
            [&](const std::string& again, bool ok2) {
              prepared.emplace_back(again + "#retry", ok2);
              AssetBundleUpdateMgr::PrepareAssetBundle("late", Record(), 1);
            },
            1);
      },
      1);
  ASSERT_TRUE(Until([&] { return prepared.size() >= 3; }));
  EXPECT_EQ(prepared,
            (std::vector<std::pair<std::string, bool>>{{"late", false}, {"late#retry", true}, {"late", true}}));
  EXPECT_EQ(ReadAll(bundle("late")), body);
  EXPECT_EQ(AssetBundleUpdateMgr::iCurrentCnt(), 0);
}

// Six requests are made before a frame runs. One frame then starts p0 to p4, and the delay keeps
// them in flight long enough to be counted, while p5 waits for a free place. All bundles get the
// same delay, so p5, which starts later, is also answered last.
TEST_F(AssetBundleUpdateMgrTest, AtMostFivePrepareRequestsProgressAtOnce) {
  std::string local, remote;
  for (int i = 0; i < 6; ++i)
    remote += Line("p" + std::to_string(i), ServeBundle("p" + std::to_string(i), "P" + std::to_string(i)));
  WriteAll(localList(), local);
  WriteAll(www() + "/res/all.list", remote);
  server->SetFaults({QuonApp::ContentFault::Parse("/res/AssetBundle/*=delay:400")});
  Start();
  for (int i = 0; i < 6; ++i) AssetBundleUpdateMgr::PrepareAssetBundle("p" + std::to_string(i), Record(), 1);
  Frame();
  EXPECT_EQ(AssetBundleUpdateMgr::iCurrentCnt(), 5);
  EXPECT_EQ(AssetBundleDownloader::TaskCount(), 5u);
  ASSERT_TRUE(Until([&] { return prepared.size() == 6; }));
  for (const auto& [name, ok] : prepared) EXPECT_TRUE(ok) << name;
  EXPECT_EQ(prepared.back().first, "p5");
}

TEST_F(AssetBundleUpdateMgrTest, IdleDownloadFillsTheRestAndTheLocalListIsSavedAfterTheInterval) {
  std::string remote;
  for (int i = 0; i < 12; ++i)
    remote += Line("i" + std::to_string(i), ServeBundle("i" + std::to_string(i), "I" + std::to_string(i)));
  // i0 is known locally but with another digest, so it is needed like the eleven new ones, which
  // makes 12.
  const std::string old = Line("i0", "00");
  WriteAll(localList(), old);
  WriteAll(www() + "/res/all.list", remote);
  Start(false);
  Frames(30);
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 12u) << "paused: nothing starts";
  EXPECT_EQ(AssetBundleUpdateMgr::GetDownLoadProgress(), 0.0f);
  // A prepare record holds the background pass back until it is answered.
  server->SetFaults({QuonApp::ContentFault::Parse("/res/AssetBundle/i11_*=delay:300")});
  AssetBundleUpdateMgr::PrepareAssetBundle("i11", Record(), 1);
  // Idle download is switched on while the request for i11 is still open. Its response is delayed,
  // so the one task seen after these five frames is i11's own; the background pass takes the other
  // eleven after the answer.
  AssetBundleUpdateMgr::BeginIdleDownload();
  Frames(5);
  EXPECT_EQ(AssetBundleDownloader::TaskCount(), 1u);
  ASSERT_TRUE(Until([&] { return AssetBundleUpdateMgr::NeedUpdateCount() == 0; }));
  EXPECT_EQ(AssetBundleUpdateMgr::GetDownLoadProgress(), 1.0f);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ReadAll(bundle("i" + std::to_string(i))), "I" + std::to_string(i));
  // Saved no sooner than 10 s of game time after the last write (at 0).
  EXPECT_EQ(ReadAll(localList()), old);
  ASSERT_TRUE(Until([&] { return ReadAll(localList()) != old; }, 1200));
  EXPECT_GT(Engine::Time::time(), 10.0);
  BundleFileTable saved;
  AssetBundleUpdateMgr::LineInfo2Dict(ReadAll(localList()), saved);
  // Both lists are compared as tables, so the order of the lines in the saved file does not
  // matter.
  BundleFileTable expected;
  AssetBundleUpdateMgr::LineInfo2Dict(remote, expected);
  ASSERT_EQ(saved.size(), expected.size());
  for (const auto& info : expected) EXPECT_EQ(saved.Find(info.fPath)->md5, info.md5) << info.fPath;
  for (const auto& entry : fs::directory_iterator(data() + "/Android/Update"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "no temporary file left: " << entry.path();
}

// A run that quits within the save interval still keeps what it fetched.
TEST_F(AssetBundleUpdateMgrTest, TheLocalListIsSavedAtReleaseSoTheNextLaunchFetchesNothingAgain) {
  const std::string a = ServeBundle("a", "A"), b = ServeBundle("b", "B");
  WriteAll(localList(), Line("a", a));
  WriteAll(www() + "/res/all.list", Line("a", a) + Line("b", b));
  Start();
  AssetBundleUpdateMgr::PrepareAssetBundle("b", Record(), 1);
  ASSERT_TRUE(Until([&] { return !prepared.empty(); }));
  // Less than 10 seconds have passed, so the save by interval is not yet due, and the file still
  // lacks b. The entry found below must therefore come from Release.
  ASSERT_LT(Engine::Time::time(), 10.0);
  EXPECT_EQ(ReadAll(localList()), Line("a", a));
  AssetBundleUpdateMgr::Release();
  BundleFileTable saved;
  AssetBundleUpdateMgr::LineInfo2Dict(ReadAll(localList()), saved);
  ASSERT_NE(saved.Find("AssetBundle/b"), nullptr);
  EXPECT_EQ(saved.Find("AssetBundle/b")->md5, b);
  // The next launch.
  inits.clear();
  Start();
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 0u);
  EXPECT_TRUE(AssetBundleUpdateMgr::IsAssetBundlePrepared("b"));
}

TEST_F(AssetBundleUpdateMgrTest, AFetchIsReportedAndItsBackgroundSlotRefilledInTheFrameItEnds) {
  std::string remote;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "s" + std::to_string(i);
    // The bodies grow by 997 bytes, from 1000 for s0 to 39883 for s39, so the fetches do not all
    // have the same length to run. The length also keeps the digests distinct where the letter
    // repeats: s0 and s26 both use a, with 1000 and 26922 bytes.
    remote += Line(name, ServeBundle(name, std::string(1000 + 997 * i, static_cast<char>('a' + i % 26))));
  }
  WriteAll(localList(), "");
  WriteAll(www() + "/res/all.list", remote);
  Start(true);
  // After every frame each of the five slots is busy while enough is left: a fetch that
  // ended in a frame was verified, reported and replaced before the frame was over.
  ASSERT_TRUE(Until([&] {
    const size_t need = AssetBundleUpdateMgr::NeedUpdateCount();
    // With 40 needed the downloader must hold 5 tasks, and with 3 left it must hold 3. Equal task
    // and transfer counts mean that no task is merely waiting.
    EXPECT_EQ(AssetBundleDownloader::TaskCount(), std::min<size_t>(need, 5));
    EXPECT_EQ(static_cast<size_t>(AssetBundleDownloader::concurrentDownloadCnt()), AssetBundleDownloader::TaskCount());
    // Stopping on a failure keeps one bad frame from being reported again for each later one.
    return need == 0 || ::testing::Test::HasFailure();
  }));
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 0u);
}

// Scripts set the limits once the launch has started the update: the background slots
// and the running downloader's transfer limit both follow.
TEST_F(AssetBundleUpdateMgrTest, LimitsRaisedAfterTheStartApplyToTheRunningDownload) {
  std::string remote;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "r" + std::to_string(i);
    remote += Line(name, ServeBundle(name, "R" + std::to_string(i)));
  }
  WriteAll(localList(), "");
  WriteAll(www() + "/res/all.list", remote);
  Start(false);
  EXPECT_EQ(AssetBundleDownloader::maxConcurrentDownload(), 15);
  // Slow first answers keep the fetches in flight well past the frame that starts them.
  server->SetFaults({QuonApp::ContentFault::Parse("/res/AssetBundle/*=delay:1500,times:20")});
  // Both raised limits matter: five background slots would give at most five tasks, and the
  // earlier transfer limit of 15 would stop short of 20. With 30 bundles listed, ten are left
  // over, so the count of 20 comes from the limits and not from a lack of files.
  AssetBundleUpdateMgr::SetMaxConcurrent(5, 20, 20);
  EXPECT_EQ(AssetBundleDownloader::maxConcurrentDownload(), 20);
  AssetBundleUpdateMgr::BeginIdleDownload();
  ASSERT_TRUE(Until([&] { return AssetBundleDownloader::concurrentDownloadCnt() == 20; }));
  EXPECT_EQ(AssetBundleDownloader::TaskCount(), 20u);
  ASSERT_TRUE(Until([&] { return AssetBundleUpdateMgr::NeedUpdateCount() == 0; }));
}

// The merge works on the files alone; no update is started. It follows the rule for repeated
// paths: b keeps its place and takes digest 3, c is added at the end, and a, which the patch does
// not name, stays.
TEST_F(AssetBundleUpdateMgrTest, APatchListIsMergedIntoTheLocalListFile) {
  WriteAll(localList(), "AssetBundle/a,1\r\nAssetBundle/b,2\r\n");
  WriteAll(tmp / "diffAb.list", "AssetBundle/b,3\r\nAssetBundle/c,4\r\n");
  AssetBundleUpdateMgr::UpdateLocalABListFromPatch(tmp / "diffAb.list");
  EXPECT_EQ(ReadAll(localList()), "AssetBundle/a,1\r\nAssetBundle/b,3\r\nAssetBundle/c,4\r\n");
  // Nothing to merge into: no local list is made.
  fs::remove(localList());
  AssetBundleUpdateMgr::UpdateLocalABListFromPatch(tmp / "diffAb.list");
  EXPECT_FALSE(fs::exists(localList()));
}

TEST_F(AssetBundleUpdateMgrTest, ABatchThatDoesNotFitIsLoggedAndEachFileIsChecked) {
  const std::string body(6000, 'z');
  const std::string md5 = ServeBundle("big", body);
  WriteAll(localList(), "");
  WriteAll(www() + "/res/all.list", "AssetBundle/big," + md5 + ",6000\r\n");
  AssetBundleDownloader::SetFreeSpaceProbe([](const std::string&) { return std::optional<uint64_t>(5000); });
  Start();
  EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                           "[ab]not enough free space for the content update: 6000 bytes needed, 5000 free"));
  // The shortage is logged during the start but does not make the manager invalid: the request is
  // still answered, here with failure, because the single file of 6000 bytes is also larger than
  // the 5000 free.
  AssetBundleUpdateMgr::PrepareAssetBundle("big", Record(), 1);
  ASSERT_TRUE(Until([&] { return !prepared.empty(); }));
  EXPECT_EQ(prepared, (std::vector<std::pair<std::string, bool>>{{"big", false}}));
  EXPECT_FALSE(fs::exists(bundle("big")));
}

namespace {

// A client built with publisher keys: the remote list must carry the publisher's signature.
struct AssetBundleUpdateMgrSigned : AssetBundleUpdateMgrTest {
  std::string key = NewSigningKey();
  // The base fixture is set up first and torn down last, so the test key is in force only in
  // between. value() throws when no key can be derived, which fails the test, so the error text is
  // not read.
  void SetUp() override {
    AssetBundleUpdateMgrTest::SetUp();
    std::string error;
    PatchSignature::SetPublisherKeysForTests(PatchSignature::PublicKeyHex(key, error).value());
  }
  void TearDown() override {
    PatchSignature::SetPublisherKeysForTests(std::nullopt);
    AssetBundleUpdateMgrTest::TearDown();
  }
  static std::string Signed(const std::string& pem, const std::string& list) {
    std::string error;
    return PatchSignature::SignContentList(pem, list, error).value();
  }
};

}  // namespace

TEST_F(AssetBundleUpdateMgrSigned, OnlyAListSignedByThePublisherIsUsed) {
  const std::string a = ServeBundle("a", "A"), b = ServeBundle("b", "B");
  const std::string list = Line("a", a) + Line("b", b);
  const std::string good = Signed(key, list);
  struct Case {
    const char* name;
    std::string served;
    const char* why;  // "" when the list is used
  };
  // ReplaceAll puts b's digest on a's line, so that list stays well formed and only the signature
  // gives it away. In the last case the signature line is copied up to and including its CRLF,
  // hence the + 2, and placed after the plain list. There it is not looked for, so the reason is
  // "not signed" and not "bad signature".
  const Case cases[] = {
      {"signed", good, ""},
      {"signed again over an older signature", Signed(key, good), ""},
      {"unsigned", list, "not signed"},
      {"a line added", good + Line("Script/data.yfs", a), "bad signature"},
      {"a digest changed", ReplaceAll(good, a, b), "bad signature"},
      {"signed by another key", Signed(NewSigningKey(), list), "bad signature"},
      {"the signature line not first", list + good.substr(0, good.find("\r\n") + 2), "not signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Relaunch();
    inits.clear();
    // a is known locally in each case, so an accepted list leaves just b needed. A refused list
    // ends with the same error as a list that could not be fetched.
    WriteAll(localList(), Line("a", a));
    WriteAll(www() + "/res/all.list", c.served);
    Start();
    if (*c.why == '\0') {
      EXPECT_EQ(inits, std::vector<InitError>{InitError::None});
      EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 1u);
      EXPECT_FALSE(AssetBundleUpdateMgr::IsAssetBundlePrepared("b"));
    } else {
      EXPECT_EQ(inits, std::vector<InitError>{InitError::ErrorGetRemoteConfig});
      EXPECT_EQ(AssetBundleUpdateMgr::eState(), AssetBundleUpdateMgr::P_State::InValid);
      EXPECT_TRUE(log.Contains(Engine::LogType::Error, std::string("is refused: ") + c.why));
    }
  }
  // A client without keys reads the signed list as well: the signature line is skipped.
  PatchSignature::SetPublisherKeysForTests("");
  Relaunch();
  inits.clear();
  WriteAll(www() + "/res/all.list", good);
  Start();
  EXPECT_EQ(inits, std::vector<InitError>{InitError::None});
  EXPECT_EQ(AssetBundleUpdateMgr::NeedUpdateCount(), 1u);
}
