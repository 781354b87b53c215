// The pure rules of UpdateMgr: addresses, versions, channels, configuration merge,
// patch lists, digests and the progress animation.
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "update/GameLoading.h"
#include "update/UpdateMgr.h"

using namespace UpdateTest;

namespace {

// Every case starts from a config file on disk. Reading that file back and asking UpdateMgr for
// its loaded copy are separate checks, since a change has to reach both.
struct UpdateMgrTest : UpdateFixture {
  // The file has to be seeded before LoadLocalConfig reads it. Keys in `extra` let a case put its
  // own URLs, flags or backup hosts into the seed.
  void Load(Json extra = Json::object()) {
    SeedClient(std::move(extra));
    UpdateMgr::LoadLocalConfig();
  }
  // Parsed from disk on each call, so a document kept from before an operation stays a true
  // snapshot to compare with.
  Json LocalDoc() const { return Json::parse(ReadAll(localConfigPath())); }
};

// Records what the loading screen is told.
struct RecordingLoading : IGameLoading {
  // Both lists grow by one entry per call and are not emptied here, so a case that counts frames
  // has to clear them first.
  std::vector<std::string> tips;
  std::vector<float> bars;
  void Show() override {}
  void Hide() override {}
  void SetVersion(const std::string&) override {}
  void SetVersion2(const std::string&) override {}
  void SetTips(const std::string& t) override { tips.push_back(t); }
  void SetProgressBar(float value, float) override { bars.push_back(value); }
  void Update() override {}
};

}  // namespace

TEST_F(UpdateMgrTest, AddressesGetEveryBackupOfAKeyFoundAfterTheirFirstCharacterInOrder) {
  // Only the first key may produce backups. "http" sits at position 0 of the address,
  // "absent.host" does not occur in it, and "$OS" has already been replaced by "android" when the
  // keys are looked up. A "never" in the result means one of these rules broke.
  Load({{"backupserver",
         {{"127.0.0.1", {"10.0.0.1", "10.0.0.2"}},
          {"http", {"never"}},
          {"absent.host", {"never"}},
          {"$OS", {"never"}}}}});
  const std::string url = server->url("/$OS/$version/update.json");
  const std::string first = server->url("/android/1.0/update.json");
  auto replaced = [&](const std::string& host) { return ReplaceAll(first, "127.0.0.1", host); };
  auto urls = UpdateMgr::GenHttpUrls(url);
  ASSERT_TRUE(urls);
  // The original address comes first and the backups follow in their configured order, giving
  // three addresses for two backups.
  EXPECT_EQ(*urls, (std::vector<std::string>{first, replaced("10.0.0.1"), replaced("10.0.0.2")}));
  EXPECT_FALSE(UpdateMgr::GenHttpUrls(""));
  // Every occurrence of a placeholder is replaced, not just the first.
  EXPECT_EQ(UpdateMgr::FormatConfigUrl("x/$OS/$version/$OS-$version"), "x/android/1.0/android-1.0");
}

TEST_F(UpdateMgrTest, AppVersionKeepsTheFirstPartsAskedFor) {
  struct Case {
    const char* app;
    int index;
    const char* expected;
  };
  // The index is the number of leading parts to keep: "1.2.3.4.5" with 2 gives "1.2". Zero keeps
  // the whole version, and asking for more parts than exist, as in "1.2" with 4, returns it
  // unchanged.
  const Case cases[] = {{"1.2.3.4.5", 4, "1.2.3.4"}, {"1.2.3.4.5", 2, "1.2"}, {"1.2.3.4.5", 0, "1.2.3.4.5"},
                        {"1.2", 4, "1.2"},           {"1.3.0", 1, "1"},       {"7", 2, "7"}};
  for (const auto& c : cases) {
    appVersion = c.app;
    Relaunch();
    EXPECT_EQ(UpdateMgr::GetAppVersion(c.index), c.expected) << c.app << " " << c.index;
    // Without a package marker the patch key is the two-part version, so "1.3.0" is filed under
    // "1.3" and "7" under plain "7".
    EXPECT_EQ(UpdateMgr::GetPatchInfoKey(), UpdateMgr::GetAppVersion(2));
  }
}

TEST_F(UpdateMgrTest, AReducedBuildsPatchKeyEndsInMini) {
  appVersion = "1.3.0";
  Relaunch();
  UsePackageMarkers({"mini"});
  EXPECT_TRUE(UpdateMgr::IsMini());
  EXPECT_FALSE(UpdateMgr::IsDev());
  EXPECT_EQ(UpdateMgr::GetPatchInfoKey(), "1.3_mini");
  // $version in an address stands for the patch key, suffix included, and not for the full app
  // version 1.3.0.
  EXPECT_EQ(UpdateMgr::FormatConfigUrl("/$version/list"), "/1.3_mini/list");
}

TEST_F(UpdateMgrTest, EnteringAChannelTwiceRewritesOnceAndLeavingRestores) {
  Load({{"urltempcode", "http://h/public/tempcode/a"}, {"urlnotice", "http://h/public/notice/n"}});
  const Json before = LocalDoc();
  UpdateMgr::EnterChannel("shenhe");
  // A second entry must find the channel already in place; inserting again would give
  // "/$OS/shenhe/shenhe/update.json".
  UpdateMgr::EnterChannel("shenhe");
  Json doc = LocalDoc();
  EXPECT_EQ(doc["shenhe"], true);
  EXPECT_EQ(doc["urlupdate"], server->url("/$OS/shenhe/update.json"));
  EXPECT_EQ(doc["urlpatch"], server->url("/$OS/shenhe/patch/$version.json"));
  EXPECT_EQ(doc["urltempcode"], "http://h/public/tempcode/shenhe/a");
  EXPECT_EQ(doc["urlnotice"], "http://h/public/notice/shenhe/n");
  EXPECT_EQ(UpdateMgr::localConfig().urlupdate, doc["urlupdate"]);

  UpdateMgr::LeaveChannel("shenhe");
  doc = LocalDoc();
  // Leaving stores an explicit false instead of dropping the key.
  EXPECT_EQ(doc["shenhe"], false);
  for (const char* key : {"urlupdate", "urlpatch", "urltempcode", "urlnotice"}) EXPECT_EQ(doc[key], before[key]) << key;
  EXPECT_EQ(UpdateMgr::localConfig().urlupdate, before["urlupdate"]);
}

TEST_F(UpdateMgrTest, LeavingAChannelRemovesOnlyWhatEnteringInserted) {
  // Hosts and folders that merely contain "/test" or "/shenhe" keep it.
  Load({{"urlupdate", "http://cdn.example/testdata/$OS/update.json"},
        {"urlpatch", "http://cdn.example/shenhe-old/$OS/patch/$version.json"},
        {"urltempcode", "http://h/tests/public/tempcode/a"},
        {"urlnotice", "http://h/test/public/notice/n"}});
  const Json before = LocalDoc();
  // Removing the first "/test" found would turn "cdn.example/testdata" into "cdn.exampledata". The
  // notice address even has a whole "/test/" folder ahead of the insertion point, so matching
  // complete segments is not enough either; the position counts too. One snapshot serves both
  // channels because each pass has to end where it began.
  for (const char* channel : {"test", "shenhe"}) {
    SCOPED_TRACE(channel);
    UpdateMgr::EnterChannel(channel);
    UpdateMgr::LeaveChannel(channel);
    const Json doc = LocalDoc();
    for (const char* key : {"urlupdate", "urlpatch", "urltempcode", "urlnotice"}) {
      EXPECT_EQ(doc[key], before[key]) << key;
    }
  }
}

TEST_F(UpdateMgrTest, TheChannelCheckFollowsTheListsThatNameThisVersion) {
  struct Case {
    Json remote;
    bool switched;
    const char* shenhe;  // "true", "false" or "" (absent)
    const char* test;
  };
  // The client runs 1.0.0. A list counts only if it has that version as a key, so a list naming
  // 2.0.0 is passed over and the next one decides. The publish list turns both flags off. In the
  // last row the version is an array element, not a key, so nothing switches.
  const Case cases[] = {
      {{{"needshenhelist", {{"1.0.0", 1}}}}, true, "true", ""},
      {{{"needtestlist", {{"1.0.0", 1}}}}, true, "", "true"},
      {{{"needshenhelist", {{"2.0.0", 1}}}, {"needtestlist", {{"1.0.0", 1}}}}, true, "", "true"},
      {{{"needpublishlist", {{"1.0.0", 1}}}}, true, "false", "false"},
      {{{"needshenhelist", {{"9.9", 1}}}, {"needtestlist", Json::array({"1.0.0"})}}, false, "", ""},
  };
  for (const auto& c : cases) {
    // Seeding again for each row keeps flags written by the previous row out of this one.
    Load();
    EXPECT_EQ(UpdateMgr::CheckTest(c.remote.dump()), c.switched) << c.remote.dump();
    const Json doc = LocalDoc();
    // Dumping the value keeps a missing flag ("") apart from one stored as false ("false").
    auto flag = [&](const char* key) { return doc.contains(key) ? doc[key].dump() : std::string(); };
    EXPECT_EQ(flag("shenhe"), c.shenhe) << c.remote.dump();
    EXPECT_EQ(flag("test"), c.test) << c.remote.dump();
  }
}

TEST_F(UpdateMgrTest, MergingTheRemoteDocumentKeepsProductAppVersionAndVersion) {
  // This key is absent from the remote document, so it shows that merging keeps local entries the
  // server does not mention.
  Load({{"shenhe", true}});
  const Json remote = {{"product", "other"},
                       {"version", 99},
                       {"appversion", "9.9.9"},
                       {"urlpatch", "http://new/patch"},
                       {"backupserver", {{"new", {"r"}}}},
                       {"brandnew", {{"nested", Json::array({1, "two"})}}}};
  UpdateMgr::UpdateLocalConfig(remote.dump());
  const Json doc = LocalDoc();
  EXPECT_EQ(doc["product"], "vrdo");
  EXPECT_EQ(doc["version"], 5);
  EXPECT_EQ(doc["appversion"], "1.0.0");
  EXPECT_EQ(doc["urlpatch"], "http://new/patch");
  // A key the client has no use for is still stored, nested values and all.
  EXPECT_EQ(doc["brandnew"], remote["brandnew"]);
  EXPECT_EQ(doc["shenhe"], true);
  EXPECT_EQ(UpdateMgr::localConfig().urlpatch, "http://new/patch");
  EXPECT_EQ(UpdateMgr::localConfig().backupserver, (UpdateJSON::BackupMap{{"new", {"r"}}}));
}

TEST_F(UpdateMgrTest, AppVersionComparisonIsNumericPartByPart) {
  struct Case {
    const char* app;
    const char* other;
    // When true, equal versions do not count as above; when false they do.
    bool bUnequal;
    bool above;
  };
  // Parts compare as numbers, so 10 beats 9 where text order would say otherwise. A missing or
  // non-numeric part counts as 0, which makes "1.2" and "1.2.x" equal to "1.2.0" and an empty
  // version equal to "0.0.0". The first differing part decides: 2.0 is above 1.99.99.
  const Case cases[] = {
      {"1.2.10", "1.2.9", false, true}, {"1.2.9", "1.2.10", false, false}, {"1.2", "1.2.0", false, true},
      {"1.2", "1.2.0", true, false},    {"1.2.x", "1.2.0", false, true},   {"1.2.x", "1.2.0", true, false},
      {"1.0.0", "", false, true},       {"0.0.0", "", true, false},        {"1.9.9", "2.0.0", false, false},
      {"1.9.9", "1.9.9", false, true},  {"2.0", "1.99.99", true, true},
  };
  for (const auto& c : cases) {
    appVersion = c.app;
    Relaunch();
    EXPECT_EQ(UpdateMgr::AboveAppVersion(c.other, c.bUnequal), c.above) << c.app << " vs " << c.other;
  }
}

TEST_F(UpdateMgrTest, PatchListKeepsNewerPackagesInOrder) {
  Load();
  // With patch version 5 and key "1.0", the 0.9 entry belongs to another version, 4 is not newer
  // and "x" is no number. That leaves 6 and 7, returned in ascending order although 7 is listed
  // first. Sizes may be numbers or numeric strings.
  const Json list = {{"product", "vrdo"},
                     {"patchinfo",
                      {{"0.9", {{"8", {{"url", "x"}}}}},
                       {"1.0",
                        {{"7", {{"url", "http://h/p/7.zip"}, {"size", 70}, {"md5", "M7"}}},
                         {"4", {{"url", "http://h/p/4.zip"}, {"size", "40"}, {"md5", "M4"}}},
                         {"6", {{"url", "http://h/p/6.zip"}, {"size", "60"}, {"md5", "M6"}}},
                         {"x", {{"url", "bad"}}}}}}}};
  auto pkgs = UpdateMgr::GenPatchPkgList(5, list.dump());
  // Must stop the test on a wrong count, as the lines below index both entries.
  ASSERT_EQ(pkgs.size(), 2u);
  EXPECT_EQ(pkgs[0].patchversion, 6);
  EXPECT_EQ(pkgs[0].url, "http://h/p/6.zip");
  EXPECT_EQ(pkgs[0].size, 60);
  EXPECT_EQ(pkgs[0].md5, "M6");
  EXPECT_EQ(pkgs[1].patchversion, 7);
  EXPECT_EQ(pkgs[1].size, 70);
  EXPECT_EQ(Dialog(), nullptr);

  // Lists that carry no package for this client: no dialog, nothing to install.
  for (const Json& none :
       {Json{{"product", "vrdo"}}, Json{{"product", "vrdo"}, {"patchinfo", {{"1.0", "not a table"}}}},
        Json{{"product", "vrdo"}, {"patchinfo", Json::array()}}}) {
    // A missing patchinfo, an entry that is no table and an array in place of the table all mean
    // "nothing to install", which is not an error for the user.
    EXPECT_TRUE(UpdateMgr::GenPatchPkgList(5, none.dump()).empty()) << none.dump();
    EXPECT_EQ(Dialog(), nullptr) << none.dump();
  }
}

TEST_F(UpdateMgrTest, APatchListOfAnotherOrNoProductShowsTheProductDialog) {
  Load();
  for (const std::string& text :
       {Json{{"product", "other"}, {"patchinfo", Json::object()}}.dump(), Json{{"patchinfo", Json::object()}}.dump(),
        std::string("[1]"), std::string("not json")}) {
    // A missing product, a document that is no object and text that does not parse are treated
    // like a wrong product.
    EXPECT_TRUE(UpdateMgr::GenPatchPkgList(5, text).empty()) << text;
    ASSERT_NE(Dialog(), nullptr) << text;
    EXPECT_EQ(Dialog()->title(), "下载失败");
    EXPECT_EQ(Dialog()->message(), "验证产品编号失败, 请更换稳定网络后重新下载");
    EXPECT_EQ(Dialog()->buttonLabels(), (std::vector<std::string>{"确定"}));
    // Closing the dialog and running a frame clears it, so the next text has to raise its own.
    NotifyView::CloseView();
    Frame();
  }
}

TEST_F(UpdateMgrTest, FileDigestIsUpperCaseHexAndNoneForNoFile) {
  WriteAll(tmp / "abc.bin", "abc");
  WriteAll(tmp / "empty.bin", "");
  EXPECT_EQ(UpdateMgr::GetMD5FromFile(tmp / "abc.bin"), "900150983CD24FB0D6963F7D28E17F72");
  // An empty file still has a digest, that of zero bytes; only a file that cannot be found gives
  // nullopt.
  EXPECT_EQ(UpdateMgr::GetMD5FromFile(tmp / "empty.bin"), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_NE(UpdateMgr::GetMD5FromFile(tmp / "abc.bin"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(UpdateMgr::GetMD5FromFile(tmp / "missing.bin"), std::nullopt);
  EXPECT_EQ(UpdateMgr::GetMD5FromFile(""), std::nullopt);
}

TEST_F(UpdateMgrTest, ProgressHeldAtItsStopValueShowsThatPercentEveryFrame) {
  auto loading = std::make_shared<RecordingLoading>();
  GameLoading::SetExecutor(loading);
  UpdateMgr::StartLoadProgress(1000, 100, 40, "补丁下载(1/2)");
  Frames(5);
  EXPECT_FLOAT_EQ(UpdateMgr::progressCurValue(), 40);
  // The first run has brought the value to its stop at 40, short of 100. Starting again with 0
  // leaves it there, so the frames below show a bar that no longer moves.
  UpdateMgr::StartLoadProgress(0, 100, 40, "补丁下载(1/2)");
  // Drops the tips of the first run so that exactly three remain, one per frame.
  loading->tips.clear();
  Frames(3);
  EXPECT_EQ(loading->tips, std::vector<std::string>(3, "补丁下载(1/2)40%"));
  // The bar takes a fraction while the tip shows a percentage: 40 of 100 is 0.4.
  EXPECT_FLOAT_EQ(loading->bars.back(), 0.4f);
  // The executor is set through a static call and would otherwise stay in place for later tests.
  GameLoading::SetExecutor(nullptr);
}
