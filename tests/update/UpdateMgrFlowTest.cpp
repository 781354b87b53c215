// The launch update end to end against the local content server: configuration,
// channels, application check, patch download, check, unpack and install, and every
// dialog on the way.
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "engine/files/AtomicFile.h"
#include "engine/web/WebFileSink.h"
#include "update/PatchSignature.h"
#include "update/UpdateMgr.h"

using namespace UpdateTest;
using QuonApp::ContentFault;

namespace {

struct UpdateMgrFlow : UpdateFixture {
  // Local version read at each saveversion step, in the order the packages are installed.
  std::vector<int> versionsAtSave;

  // Waits for a dialog and compares all its texts. The ASSERT keeps the lines after it from using
  // a null dialog, but it ends this helper alone, not the calling test.
  void ExpectDialog(const std::string& title, const std::string& message, std::vector<std::string> buttons) {
    ASSERT_TRUE(UntilDialog()) << "no dialog";
    EXPECT_EQ(Dialog()->title(), title);
    EXPECT_EQ(Dialog()->message(), message);
    EXPECT_EQ(Dialog()->buttonLabels(), buttons);
  }

  // Version 5 with kInstalledScripts is the state these tests start from, so both must still hold
  // after a refused update. The version alone would not show an archive that was changed before
  // the version was saved.
  void ExpectNothingInstalled() {
    EXPECT_EQ(LocalVersion(), 5);
    EXPECT_EQ(ReadYfs(archivePath()), kInstalledScripts);
  }
};

}  // namespace

TEST_F(UpdateMgrFlow, NoPatchPendingCompletesWithoutReloadAndFetchesNoList) {
  // The remote version equals the local 5, so there is nothing to install, yet the new
  // configuration must still be saved: urlnotice is looked up in the local file below.
  ServeRemote(5, {{"urlnotice", "http://notice/x"}});
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty(); }));
  // Extra frames give a second completion or a late request time to show up before the exact
  // comparisons.
  Frames(5);
  EXPECT_EQ(completions, std::vector<bool>{false});
  EXPECT_EQ(Requests(), std::vector<std::string>{"/android/update.json"});
  EXPECT_EQ(Json::parse(ReadAll(localConfigPath()))["urlnotice"], "http://notice/x");
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_EQ(UpdateMgr::down_State(), Down_State::Done);
}

TEST_F(UpdateMgrFlow, TwoPatchesInstallInOrderSavingEachVersion) {
  ServeSixAndSeven();
  UpdateMgr::SetInstallStepHook([&](std::string_view step) {
    // The step is announced before the version is written, so the hook still reads the old number:
    // 5 while package 6 is being saved and 6 while package 7 is.
    if (step == "saveversion") versionsAtSave.push_back(LocalVersion());
  });
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_EQ(versionsAtSave, (std::vector<int>{5, 6}));
  EXPECT_EQ(LocalVersion(), 7);
  EXPECT_EQ(ReadYfs(archivePath()), kAfterSeven);
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/six.bundle"), kSix);
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/seven.bundle"), kSeven);
  // The downloads, the unpack folder, the package's patch archive and the backup are working files
  // of the install and must all be gone once it succeeds.
  for (const char* gone : {"patch", "patchextra", "patch.yfs", "Android/Script/data.yfs.bak"}) {
    EXPECT_FALSE(fs::exists(data() + "/" + gone)) << gone;
  }
  const auto asked = Requests();
  // Version 4 lies below the installed 5, so its package must not be requested.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/patches/p4.zip"), 0);
  // If p6.zip had not been requested, the first find would return end() and the comparison would
  // fail, so this checks its presence as well as the order.
  EXPECT_LT(std::find(asked.begin(), asked.end(), "/patches/p6.zip"),
            std::find(asked.begin(), asked.end(), "/patches/p7.zip"));
}

// Package 6 is an empty zip and package 7 holds one plain file, so neither brings scripts to
// merge. The version still advances to 7 and the completion still reports true, as after a merge.
TEST_F(UpdateMgrFlow, APackageWithoutEntriesOrScriptsIsInstalledByTheCopyAlone) {
  ServeRemote(7);
  ServePatchList(
      {{"6", ServePatch(6, EmptyZip())}, {"7", ServePatch(7, MakeZip({{"Android/Update/notes.txt", "seven"}}))}});
  const std::string before = ReadAll(archivePath());
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_EQ(LocalVersion(), 7);
  // Raw bytes are compared, so even a rewrite of the archive with the same scripts but a different
  // layout would show.
  EXPECT_EQ(ReadAll(archivePath()), before);
  EXPECT_EQ(ReadAll(data() + "/Android/Update/notes.txt"), "seven");
  EXPECT_FALSE(fs::exists(data() + "/Android/Script/data.yfs.bak"));
}

TEST_F(UpdateMgrFlow, AConfigurationThatCannotBeHadOrUsedStopsAtTheQuitDialog) {
  struct Case {
    const char* name;
    std::function<void(UpdateMgrFlow&)> serve;
  };
  // All four rows must end at the same dialog. "not found" serves nothing, because the loop has
  // just removed the folder, and the last row gives the version as the text "7", which UpdateJSON
  // reads as no version.
  const Case cases[] = {
      {"unreachable", [](UpdateMgrFlow& t) { t.server->SetFaults({ContentFault::Parse("/android/*=drop")}); }},
      {"not found", [](UpdateMgrFlow&) {}},
      {"not an object", [](UpdateMgrFlow& t) { WriteAll(t.www() + "/android/update.json", "[7]"); }},
      {"no numeric version",
       [](UpdateMgrFlow& t) { WriteAll(t.www() + "/android/update.json", R"({"product":"vrdo","version":"7"})"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new launch is needed for each row: the row before ended with a quit request, and this one
    // expects quitRequested() to be false until its own button is pressed.
    Relaunch();
    fs::remove_all(www() + "/android");
    // Clears the drop rule of the first row, so the later rows fail for the reason they name and
    // not for a lost connection.
    server->SetFaults({});
    c.serve(*this);
    Start();
    ExpectDialog("异常", "获取配置信息失败，请检查网络状况", {"确定"});
    Frames(10);
    EXPECT_TRUE(completions.empty());
    EXPECT_FALSE(player->quitRequested());
    ASSERT_TRUE(Dialog()->Press("确定"));
    EXPECT_TRUE(player->quitRequested());
    ExpectNothingInstalled();
  }
}

TEST_F(UpdateMgrFlow, AnUnreachablePatchListQuits) {
  // Version 7 is above the local 5, so the client goes on to ask for a patch list, and none is
  // served. The message differs from the one for a missing configuration.
  ServeRemote(7);
  Start();
  ExpectDialog("异常", "获取补丁信息失败，请检查网络状况", {"确定"});
  Dialog()->Press("确定");
  EXPECT_TRUE(player->quitRequested());
}

TEST_F(UpdateMgrFlow, AnotherProductsPatchListShowsItsDialogAndInstallsNothing) {
  ServeRemote(7);
  // The list carries a product of its own, "another". It is compared before any package is
  // fetched, which is why p6.zip must be absent from the requests.
  ServePatchList({{"6", ServePatch(6, PatchSix())}}, "another");
  Start();
  ExpectDialog("下载失败", "验证产品编号失败, 请更换稳定网络后重新下载", {"确定"});
  Frames(20);
  const auto asked = Requests();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/patches/p6.zip"), 0);
  ExpectNothingInstalled();
  Dialog()->Press("确定");
  EXPECT_TRUE(player->quitRequested());
}

TEST_F(UpdateMgrFlow, AFailedDownloadIsRetriedFromItsDialog) {
  ServeSixAndSeven();
  // Only package 7 fails, so package 6 can be downloaded in full and the local version must still
  // be 5 when the dialog opens.
  server->SetFaults({ContentFault::Parse("/patches/p7.zip=status:404")});
  Start();
  ExpectDialog("下载失败", "获取补丁数据失败", {"重试", "退出"});
  EXPECT_EQ(LocalVersion(), 5);  // nothing installs before every package is here
  // The fault has to go before the button is pressed, or the retry would meet the same 404.
  server->SetFaults({});
  ASSERT_TRUE(Dialog()->Press("重试"));
  // One frame is allowed for the dialog to close. Were it still open, the Until below would stop
  // at once on the old dialog instead of waiting for the retry.
  Frame();
  EXPECT_EQ(Dialog(), nullptr);
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_EQ(ReadYfs(archivePath()), kAfterSeven);
  EXPECT_FALSE(player->quitRequested());
}

TEST_F(UpdateMgrFlow, QuitFromTheDownloadDialog) {
  ServeSixAndSeven();
  server->SetFaults({ContentFault::Parse("/patches/*=drop")});
  Start();
  ExpectDialog("下载失败", "获取补丁数据失败", {"重试", "退出"});
  Dialog()->Press("退出");
  EXPECT_TRUE(player->quitRequested());
}

TEST_F(UpdateMgrFlow, ADigestThatDiffersEvenOnlyInCaseIsRefused) {
  ServeRemote(6);
  const std::string zip = PatchSix();
  // The digest is right except for the case of its letters, so the refusal shows that the two
  // texts are compared exactly.
  std::string lower = Md5Hex(zip);
  // std::tolower is defined for unsigned char values and EOF, hence the parameter type; a negative
  // char would be undefined.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  ServePatchList({{"6", ServePatch(6, zip, lower)}});
  Start();
  ExpectDialog("下载失败", "验证MD5失败, 请更换稳定网络后重新下载", {"确定"});
  Frames(20);
  ExpectNothingInstalled();
  EXPECT_TRUE(completions.empty());
}

TEST_F(UpdateMgrFlow, ADamagedZipStopsAtTheUnzipDialogWithTheErrorName) {
  ServeRemote(6);
  const std::string payload(4000, 'q');
  std::string zip = MakeZip({{"Android/AssetBundle/big.bundle", payload + "unique-marker" + payload}}, true);
  // The marker is searched for in the zip's own bytes, so the entry has to be stored uncompressed.
  // Offset 3 is the 'q' of "unique"; flipping 0x20 turns 0x71 into 0x51, 'Q', and leaves every
  // length as it was. ServePatch runs after the change, so the digest matches the damaged bytes
  // and the CRC check in the unzip step is what fails.
  zip[zip.find("unique-marker") + 3] ^= 0x20;
  ServePatchList({{"6", ServePatch(6, zip)}});
  Start();
  ExpectDialog("解压失败", "解压补丁失败ZipCrcError", {"确定"});
  Frames(20);
  ExpectNothingInstalled();
  // The damaged entry must not reach the data folder, because files are copied there only after
  // the whole package has been unpacked.
  EXPECT_FALSE(fs::exists(data() + "/Android/AssetBundle/big.bundle"));
  Dialog()->Press("确定");
  EXPECT_TRUE(player->quitRequested());
}

TEST_F(UpdateMgrFlow, AFailedMergeLeavesTheArchiveByteForByte) {
  ServeRemote(6);
  // The zip itself is sound and passes the digest and unzip steps; its patch.yfs is what cannot be
  // read, so the failure comes at the merge.
  ServePatchList({{"6", ServePatch(6, MakeZip({{"patch.yfs", "this is not an archive"}}))}});
  const std::string before = ReadAll(archivePath());
  Start();
  ExpectDialog("安装失败", "合并数据失败(7)", {"确定"});
  EXPECT_EQ(ReadAll(archivePath()), before);
  // No backup may remain either: RecoverInterruptedInstall looks for a data.yfs.bak at the next
  // launch and puts it back when the archive is damaged or missing.
  EXPECT_FALSE(fs::exists(data() + "/Android/Script/data.yfs.bak"));
  EXPECT_FALSE(fs::exists(data() + "/patchextra/patch.yfs"));
  EXPECT_EQ(LocalVersion(), 5);
}

TEST_F(UpdateMgrFlow, APatchFileThatWouldLandOutsideTheDataFolderIsRefused) {
  ServeRemote(6);
  // The unpack folder's neighbour is a link out of the data folder.
  fs::create_directories(tmp / "outside");
  // create_symlink throws if the path is taken, so the seeded client must not have an
  // Android/AssetBundle folder yet.
  fs::create_symlink(tmp / "outside", data() + "/Android/AssetBundle");
  // The entry's name has no ".." and no leading slash. It leaves the data folder solely through
  // the link, so looking at the name is not enough; the check has to take links into account.
  ServePatchList({{"6", ServePatch(6, MakeZip({{"Android/AssetBundle/evil.bundle", "x"}}))}});
  Start();
  ExpectDialog("安装失败", "复制补丁文件失败001", {"确定"});
  EXPECT_FALSE(fs::exists(tmp / "outside/evil.bundle"));
  ExpectNothingInstalled();
}

TEST_F(UpdateMgrFlow, APatchListWithAGapAboveTheInstalledVersionIsRefusedBeforeAnyDownload) {
  struct Case {
    const char* name;
    std::vector<int> versions;
    int missing;
  };
  const Case cases[] = {
      {"only the newest", {7}, 6},
      {"a hole after the first", {6, 8}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Relaunch();
    ServeRemote(c.versions.back());
    Json table = Json::object();
    for (int v : c.versions) table[std::to_string(v)] = ServePatch(v, PatchSix());
    ServePatchList(table);
    Start();
    ExpectDialog("下载失败", "验证补丁列表失败, 缺少版本" + std::to_string(c.missing), {"确定"});
    Frames(20);
    for (const auto& path : Requests()) EXPECT_FALSE(path.starts_with("/patches/")) << path;
    ExpectNothingInstalled();
    EXPECT_TRUE(completions.empty());
  }
}

TEST_F(UpdateMgrFlow, APackageNeverReplacesTheClientsOwnFiles) {
  ServeRemote(6);
  const std::string list = data() + "/Android/Update/original.list";
  WriteAll(list, "AssetBundle/a.bundle,AAAA\r\n");
  const std::string localBefore = ReadAll(localConfigPath());
  // An update configuration without "appversion" would make the next start reseed the tree.
  ServePatchList({{"6", ServePatch(6, MakeZip({{"Android/Update/update.json", R"({"version": 1})"},
                                               {"Android/Update/original.list", "AssetBundle/a.bundle,BBBB\r\n"},
                                               {"Android/Script/data.yfs.bak", "foreign"},
                                               {"Android/AssetBundle/six.bundle", kSix}}))}});
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(LocalVersion(), 6);
  Json local = Json::parse(ReadAll(localConfigPath()));
  local["version"] = 5;
  local.erase("appversionforce");  // merged from the remote configuration
  EXPECT_EQ(local, Json::parse(localBefore));
  EXPECT_EQ(ReadAll(list), "AssetBundle/a.bundle,AAAA\r\n");
  EXPECT_FALSE(fs::exists(archivePath() + ".bak"));
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/six.bundle"), kSix);
  EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Android/Update/update.json is skipped"));
}

TEST_F(UpdateMgrFlow, ANewerApplicationDemandedShowsTheUpdateViewAndStops) {
  struct Case {
    std::string latest;
    bool stops;
  };
  // Every row demands 1.5 in the configuration, but the answer of the application service decides:
  // 2.0.0 stops the launch, while 1.0.0 or an answer without latestAppVersion lets it complete.
  for (const Case& c : {Case{"2.0.0", true}, Case{"1.0.0", false}, Case{"", false}}) {
    SCOPED_TRACE(c.latest);
    Relaunch();
    ServeRemote(5, {{"appversionforce", "1.5"}});
    Json data = {{"updateDesc", "新版本说明"}, {"downUrl", "http://get/app"}};
    if (!c.latest.empty()) data["latestAppVersion"] = c.latest;
    WriteAll(www() + "/appinfo", Json{{"code", 10000}, {"msg", "ok"}, {"data", data}}.dump());
    Start();
    ASSERT_TRUE(Until([&] { return !completions.empty() || AppUpdateView::instance(); }));
    // Gives the other outcome time to appear, so a view followed by a completion, or the reverse,
    // is caught.
    Frames(10);
    if (c.stops) {
      EXPECT_TRUE(completions.empty());
      ASSERT_NE(AppUpdateView::instance(), nullptr);
      EXPECT_EQ(AppUpdateView::instance()->title(), "更新");
      EXPECT_EQ(AppUpdateView::instance()->message(), "新版本说明");
      EXPECT_EQ(AppUpdateView::instance()->downUrl(), "http://get/app");
      // The view is reached through a static instance. Left open, it would end the next row's wait
      // at once and break its check for no view.
      AppUpdateView::CloseView();
    } else {
      EXPECT_EQ(completions, std::vector<bool>{false});
      EXPECT_EQ(AppUpdateView::instance(), nullptr);
    }
  }
}

TEST_F(UpdateMgrFlow, AnUnreachableOrUnreadableAppServiceDoesNotBlock) {
  // Four answers that must not hold up the launch: no file at all, text that is not JSON, a
  // version given as the number 3, and code 1, which is ignored even though it names version 9.0.
  // The test above uses code 10000 for an answer that counts.
  for (const std::string& answer :
       {std::string(), std::string("not json"), Json{{"code", 10000}, {"data", {{"latestAppVersion", 3}}}}.dump(),
        Json{{"code", 1}, {"data", {{"latestAppVersion", "9.0"}}}}.dump()}) {
    SCOPED_TRACE(answer);
    Relaunch();
    ServeRemote(5, {{"appversionforce", "1.5"}});
    // fs::remove returns false for a missing file instead of throwing, so the first row needs no
    // special case.
    fs::remove(www() + "/appinfo");
    if (!answer.empty()) WriteAll(www() + "/appinfo", answer);
    Start();
    ASSERT_TRUE(Until([&] { return !completions.empty(); }));
    EXPECT_EQ(completions, std::vector<bool>{false});
    const auto asked = Requests();
    // One request proves that the service was really asked, and that a bad answer is not followed
    // by another attempt.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/appinfo"), 1);
  }
}

TEST_F(UpdateMgrFlow, AChannelSwitchFetchesAgainFromTheRewrittenAddress) {
  // This configuration offers version 7, but its needshenhelist entry sends the client to a second
  // one with version 5. The second one counts, so nothing is installed and the completion reports
  // false.
  ServeRemote(7, {{"needshenhelist", {{"1.0.0", 1}}}});
  WriteAll(www() + "/android/shenhe/update.json",
           Json{{"product", "vrdo"}, {"version", 5}, {"appversionforce", "0.1"}}.dump());
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  EXPECT_EQ(completions, std::vector<bool>{false});
  // The exact list also shows that appversionforce 0.1 led to no request for /appinfo.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"/android/update.json", "/android/shenhe/update.json"}));
  const Json local = Json::parse(ReadAll(localConfigPath()));
  EXPECT_EQ(local["shenhe"], true);
  // The saved address keeps its $OS placeholder, although the request itself went to /android/.
  EXPECT_EQ(local["urlupdate"], server->url("/$OS/shenhe/update.json"));
}

TEST_F(UpdateMgrFlow, DevelopmentModeCompletesWithoutAskingAnyServer) {
  UsePackageMarkers({"develop"});
  // Version 7 is on offer, so an empty request list means that the mode skipped the check, not
  // that there was nothing to find.
  ServeRemote(7);
  Start();
  Frames(30);  // half a second of game time
  EXPECT_TRUE(completions.empty());
  // Completion must come after a delay: it is still missing after the 30 frames above and has to
  // arrive within this wait.
  ASSERT_TRUE(Until([&] { return !completions.empty(); }, 100));
  EXPECT_EQ(completions, std::vector<bool>{false});
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_TRUE(UpdateMgr::AboveAppVersion("999.0", true));
}

TEST_F(UpdateMgrFlow, AReducedBuildWithoutALocalContentListStopsOnTheLoadingScreen) {
  UsePackageMarkers({"mini"});
  ServeRemote(5, {{"urlresroot", server->url("/res")}, {"urlassetinfo", {{"1.0_mini", server->url("/res/list")}}}});
  Start();
  // This stop shows neither a dialog nor a completion, so the log is the only thing to wait for.
  // The reason is checked separately afterwards, so that a wrong reason fails there and not as a
  // timeout.
  ASSERT_TRUE(
      Until([&] { return log.Contains(Engine::LogType::Error, "[updatemgr]Init AssetBundleUpdateMgr Faild!"); }));
  Frames(20);
  EXPECT_TRUE(completions.empty());
  EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                           "[updatemgr]Init AssetBundleUpdateMgr Faild! reason:ErrorNotFoundLocalConfig"));
}

TEST_F(UpdateMgrFlow, AReducedBuildMergesThePatchListAndCompletesOnceTheContentListIsChecked) {
  UsePackageMarkers({"mini"});
  const std::string list = data() + "/Android/Update/original.list";
  // The local list starts with b at B1; package 6 carries a diffAb.list that moves it to B2.
  WriteAll(list, "AssetBundle/a,A1\r\nAssetBundle/b,B1\r\n");
  // Version 6 changes b; the remote list of the content version agrees with the merge.
  Json table = {{"6", ServePatch(6, MakeZip({{"diffAb.list", "AssetBundle/b,B2\r\n"},
                                             {"patch.yfs", MakeYfs({{"main.lua", "6"}})}}))}};
  // Written by hand because this build asks for a list named after its content version, with the
  // package table under the same 1.0_mini key.
  WriteAll(www() + "/android/patch/1.0_mini.json",
           Json({{"product", "vrdo"}, {"patchinfo", {{"1.0_mini", table}}}}).dump());
  WriteAll(www() + "/res/1.0_mini/all.list", "AssetBundle/a,A1\r\nAssetBundle/b,B2\r\n");
  // $version stands for the content version: the request checked at the end is
  // /res/1.0_mini/all.list.
  ServeRemote(6, {{"urlresroot", server->url("/res/$OS")},
                  {"urlassetinfo", {{"1.0_mini", server->url("/res/$version/all.list")}}}});
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty(); }));
  EXPECT_EQ(completions, std::vector<bool>{true});
  // The diff replaces the line of b in place and keeps the line of a, the order and the CRLF
  // endings.
  EXPECT_EQ(ReadAll(list), "AssetBundle/a,A1\r\nAssetBundle/b,B2\r\n");
  EXPECT_TRUE(QuonCore::Resource::AssetBundleUpdateMgr::IsValid());
  // Zero follows from the merge: the local and remote lists now agree, whereas b left at B1 would
  // still differ from the remote B2.
  EXPECT_EQ(QuonCore::Resource::AssetBundleUpdateMgr::NeedUpdateCount(), 0u);
  const auto seen = Requests();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "/res/1.0_mini/all.list"), seen.end());
}

TEST_F(UpdateMgrFlow, AReducedBuildWhoseContentListIsUnreachableStaysOnTheLoadingScreen) {
  UsePackageMarkers({"mini"});
  // With a local list present, the launch gets past ErrorNotFoundLocalConfig and fails at the
  // remote list instead, whose address has no file behind it.
  WriteAll(data() + "/Android/Update/original.list", "AssetBundle/a,A1\r\n");
  ServeRemote(
      5, {{"urlresroot", server->url("/res")}, {"urlassetinfo", {{"1.0_mini", server->url("/res/missing.list")}}}});
  Start();
  ASSERT_TRUE(
      Until([&] { return log.Contains(Engine::LogType::Error, "[updatemgr]Init AssetBundleUpdateMgr Faild!"); }));
  Frames(20);
  EXPECT_TRUE(completions.empty());
  EXPECT_TRUE(
      log.Contains(Engine::LogType::Error, "[updatemgr]Init AssetBundleUpdateMgr Faild! reason:ErrorGetRemoteConfig"));
}

TEST_F(UpdateMgrFlow, TheLaunchVideoIsFetchedOnceTheUpdateIsDone) {
  WriteAll(www() + "/video.mp4", "movie bytes");
  ServeRemote(5, {{"urlvideo", server->url("/video.mp4")}});
  UpdateMgr::VideoDownLoad();
  Start();
  const std::string video = data() + "/Android/LaunchVideo_Compress.mp4";
  // The file is read as soon as its final name exists, so it must not take that name before it is
  // whole.
  ASSERT_TRUE(Until([&] { return fs::exists(video); }));
  EXPECT_EQ(ReadAll(video), "movie bytes");
  EXPECT_EQ(completions, std::vector<bool>{false});
}

TEST_F(UpdateMgrFlow, ScriptsCanAskWhetherANewerVersionIsOffered) {
  struct Case {
    int remote;  // 0: not served
    bool newer;
  };
  for (const Case c : {Case{7, true}, Case{5, false}, Case{0, false}}) {
    SCOPED_TRACE(c.remote);
    Relaunch();
    fs::remove_all(www() + "/android");
    if (c.remote) ServeRemote(c.remote);
    // The callback holds a reference to this vector, so the wait below must see the answer before
    // the row ends.
    std::vector<bool> answers;
    UpdateMgr::CheckPatchState([&](bool newer) { answers.push_back(newer); });
    ASSERT_TRUE(Until([&] { return !answers.empty(); }));
    // Comparing the whole vector shows that the callback ran once. A configuration that cannot be
    // fetched answers false rather than leaving the caller waiting.
    EXPECT_EQ(answers, std::vector<bool>{c.newer});
  }
}

TEST_F(UpdateMgrFlow, AnArchiveShippedWholeAndDamagedLeavesThePreviousOneAndAFixedPackageInstalls) {
  // The archive arrives whole, alone or beside a patch archive; a damaged one must not
  // become the "backup", so the client starts on its previous scripts and a package
  // the server has fixed installs on a later launch.
  const std::string damaged = "PK-not an archive at all";
  const Files cases[] = {
      {{"Android/Script/data.yfs", damaged}},
      {{"Android/Script/data.yfs", damaged}, {"patch.yfs", MakeYfs({{"main.lua", "print('v6')"}})}},
  };
  for (const Files& zip : cases) {
    SCOPED_TRACE(zip.size());
    Relaunch();
    ServeRemote(6);
    ServePatchList({{"6", ServePatch(6, MakeZip(zip))}});
    // Taken after the relaunch and before Start, so it holds the archive as this launch found it.
    const std::string before = ReadAll(archivePath());
    Start();
    ExpectDialog("安装失败", "合并数据失败(7)", {"确定"});
    EXPECT_EQ(ReadAll(archivePath()), before);
    EXPECT_FALSE(fs::exists(data() + "/Android/Script/data.yfs.bak"));
    EXPECT_EQ(LocalVersion(), 5);
  }
  Relaunch();
  const Files fixed = {{"main.lua", "print('v6')"}, {"util.lua", "u6"}};
  ServePatchList({{"6", ServePatch(6, MakeZip({{"Android/Script/data.yfs", MakeYfs(fixed)}}))}});
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  // Exactly the shipped scripts are expected: a whole archive takes the place of the installed one
  // instead of being merged into it.
  EXPECT_EQ(ReadYfs(archivePath()), fixed);
  EXPECT_EQ(LocalVersion(), 6);
}

TEST_F(UpdateMgrFlow, PackagesWhoseAddressesEndAlikeAreEachInstalled) {
  ServeRemote(7);
  // Both addresses end in patch.zip. All packages are downloaded before the first is installed, so
  // a local file named after that last part alone would let package 7 overwrite package 6.
  ServePatchList(
      {{"6", ServePatch(6, PatchSix(), "", "/v6/patch.zip")}, {"7", ServePatch(7, PatchSeven(), "", "/v7/patch.zip")}});
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(ReadYfs(archivePath()), kAfterSeven);
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/six.bundle"), kSix);
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/seven.bundle"), kSeven);
  EXPECT_EQ(LocalVersion(), 7);
}

TEST_F(UpdateMgrFlow, AnAddressWhoseLastSegmentIsAsLongAsAFileNameIsInstalled) {
  ServeRemote(6);
  ServePatchList({{"6", ServePatch(6, PatchSix(), "", "/v6/" + std::string(251, 'p') + ".zip")}});
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/six.bundle"), kSix);
  EXPECT_EQ(LocalVersion(), 6);
}

TEST_F(UpdateMgrFlow, AStalledDownloadEndsAtTheRetryDialog) {
  using Assets::Source::Utility::HttpMgr;
  // Runs on any exit from the test, a failed ASSERT included, so the short stall limit does not
  // leak into later tests.
  struct Restore {
    ~Restore() { HttpMgr::SetStallSecondsForTests(std::nullopt); }
  } restore;
  // Nothing at all, and one byte per 50 ms: both under the floor of a stall interval.
  for (const char* fault : {"/patches/p6.zip=delay:60000,times:1", "/patches/p6.zip=trickle:50,times:1"}) {
    SCOPED_TRACE(fault);
    HttpMgr::SetStallSecondsForTests(0.3f);
    Relaunch();
    // The first row ends with version 6 installed; without a fresh client at version 5 the second
    // would have nothing to download.
    fs::remove_all(data());
    SeedClient();
    ServeRemote(6);
    ServePatchList({{"6", ServePatch(6, PatchSix())}});
    server->SetFaults({ContentFault::Parse(fault)});
    Start();
    ExpectDialog("下载失败", "获取补丁数据失败", {"重试", "退出"});
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "stalled"));
    // The retry is served at full speed; a busy machine must not make it look stalled.
    HttpMgr::SetStallSecondsForTests(std::nullopt);
    ASSERT_TRUE(Dialog()->Press("重试"));
    ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
    ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
    EXPECT_EQ(LocalVersion(), 6);
  }
}

TEST_F(UpdateMgrFlow, WithoutRoomTheUpdateStopsAtTheStorageDialogBeforeTouchingAnything) {
  struct Case {
    const char* name;
    std::vector<uint64_t> free;  // at the download check, then at the install check
  };
  const Case cases[] = {
      {"not even the downloads fit", {1024}},
      {"the downloads fit, the install does not", {uint64_t{1} << 40, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Relaunch();
    ServeSixAndSeven();
    std::vector<std::string> asked;
    UpdateMgr::SetFreeSpaceProbe([&](const std::string& folder) {
      asked.push_back(folder);
      return std::optional<uint64_t>(c.free.at(asked.size() - 1));
    });
    Start();
    ASSERT_TRUE(UntilDialog());
    EXPECT_EQ(Dialog()->title(), "安装失败");
    EXPECT_TRUE(Dialog()->message().starts_with("存储空间不足")) << Dialog()->message();
    EXPECT_EQ(asked, std::vector<std::string>(c.free.size(), data()));
    Frames(20);
    const auto requested = Requests();
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/patches/p6.zip"), c.free.size() > 1 ? 1 : 0);
    ExpectNothingInstalled();
    EXPECT_FALSE(fs::exists(data() + "/patchextra"));
  }
}

namespace {

// Writes to files below the folder whose path holds the text fail as on a full disk.
std::string g_fullDiskBelow, g_fullDiskFor;

ssize_t FullDiskFor(int fd, const void* data, size_t length) {
  char path[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  const std::string written = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
  const size_t below = written.find(g_fullDiskBelow);
  if (below != std::string::npos && written.find(g_fullDiskFor, below + g_fullDiskBelow.size()) != std::string::npos) {
    errno = ENOSPC;
    return -1;
  }
  return write(fd, data, length);
}

}  // namespace

TEST_F(UpdateMgrFlow, ADiskThatFillsDuringTheUnpackOrTheCopyFailsTheInstallAndLeavesEveryFileAsItWas) {
  struct Case {
    const char* name;
    std::string fullBelow;  // writes to paths below this folder holding fullFor fail
    const char* fullFor;
    const char* logged;
  };
  const std::string folder = data() + "/Android/AssetBundle/";
  const Case cases[] = {
      {"unpack", data() + "/patchextra/", "", "ExtractZip"},
      // Only the installed copy: the unpack writes its own b.bundle under patchextra.
      {"copy", folder, "b.bundle", "cannot copy Android/AssetBundle/b.bundle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Relaunch();
    ServeRemote(6);
    WriteAll(folder + "a.bundle", "old a");
    WriteAll(folder + "b.bundle", "old b");
    ServePatchList({{"6", ServePatch(6, MakeZip({{"Android/AssetBundle/a.bundle", "new a"},
                                                 {"Android/AssetBundle/b.bundle", "new b"},
                                                 {"patch.yfs", MakeYfs({{"main.lua", "print('v6')"}})}}))}});
    g_fullDiskBelow = c.fullBelow;
    g_fullDiskFor = c.fullFor;
    Engine::SetFileWriteFunctionForTests(FullDiskFor);
    QuonTest::LogCapture caseLog;
    Start();
    const bool dialog = UntilDialog();
    Engine::SetFileWriteFunctionForTests(nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Dialog()->title(), "安装失败");
    EXPECT_TRUE(Dialog()->message().starts_with("存储空间不足")) << Dialog()->message();
    EXPECT_TRUE(caseLog.Contains(Engine::LogType::Error, c.logged));
    Frames(20);
    EXPECT_FALSE(caseLog.Contains(Engine::LogType::Log, "安装完成"));
    ExpectNothingInstalled();
    EXPECT_EQ(ReadAll(folder + "a.bundle"), "old a");
    EXPECT_EQ(ReadAll(folder + "b.bundle"), "old b");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.bundle", "b.bundle"}));
    EXPECT_FALSE(fs::exists(archivePath() + ".bak"));
    EXPECT_FALSE(fs::exists(data() + "/patchextra"));

    // With room again, the next launch installs the package.
    Relaunch();
    Start();
    ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
    ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
    EXPECT_EQ(LocalVersion(), 6);
    EXPECT_EQ(ReadAll(folder + "b.bundle"), "new b");
    SeedClient();  // version 5 again for the next case
  }
}

TEST_F(UpdateMgrFlow, ADiskThatFillsDuringTheDownloadIsNamedAsSuchNotAsANetworkFailure) {
  ServeSixAndSeven();
  Engine::WebFileSink::SetWriteFunction([](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  Start();
  const bool dialog = UntilDialog();
  Engine::WebFileSink::SetWriteFunction(nullptr);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(Dialog()->title(), "安装失败");
  EXPECT_TRUE(Dialog()->message().starts_with("存储空间不足")) << Dialog()->message();
  EXPECT_EQ(Dialog()->buttonLabels(), std::vector<std::string>{"确定"});
  Frames(20);
  ExpectNothingInstalled();
}

namespace {

struct UpdateMgrSigned : UpdateMgrFlow {
  std::string key = NewSigningKey();
  void SetUp() override {
    UpdateMgrFlow::SetUp();
    std::string error;
    PatchSignature::SetPublisherKeysForTests(PatchSignature::PublicKeyHex(NewSigningKey(), error).value() + " " +
                                             PatchSignature::PublicKeyHex(key, error).value());
  }
  void TearDown() override {
    PatchSignature::SetPublisherKeysForTests(std::nullopt);
    UpdateMgrFlow::TearDown();
  }
  static std::string Sign(const std::string& pem, int version, const std::string& zip, int from = -1) {
    PatchSignature::Sha256 sha;
    sha.Update(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
    std::string error;
    return PatchSignature::Sign(pem, PatchSignature::Message(version, from < 0 ? version - 1 : from, sha.FinalHex()),
                                error)
        .value();
  }
};

}  // namespace

TEST_F(UpdateMgrSigned, APackageSignedByAPublisherKeyInstalls) {
  ServeRemote(7);
  const std::string six = PatchSix(), seven = PatchSeven();
  Json e6 = ServePatch(6, six), e7 = ServePatch(7, seven);
  e6["signature"] = Sign(key, 6, six);
  e7["signature"] = Sign(key, 7, seven);
  ServePatchList({{"6", e6}, {"7", e7}});
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog(); }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(ReadYfs(archivePath()), kAfterSeven);
}

TEST_F(UpdateMgrSigned, AnUnsignedOrBadlySignedPackageIsRefused) {
  const std::string six = PatchSix(), seven = PatchSeven();
  struct Case {
    const char* name;
    std::string signature;  // "" leaves the key out
  };
  const Case cases[] = {
      {"unsigned", ""},
      {"another key", Sign(NewSigningKey(), 6, six)},
      {"another version's package", Sign(key, 7, seven)},
      {"this package as another version", Sign(key, 7, six)},
      {"this package made from another version", Sign(key, 6, six, 4)},
      {"not hex", std::string(128, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Relaunch();
    ServeRemote(6);
    Json entry = ServePatch(6, six);
    if (!c.signature.empty()) entry["signature"] = c.signature;
    ServePatchList({{"6", entry}});
    Start();
    ExpectDialog("下载失败", "验证签名失败, 请更换稳定网络后重新下载", {"确定"});
    Frames(20);
    ExpectNothingInstalled();
    EXPECT_TRUE(completions.empty());
  }
}
