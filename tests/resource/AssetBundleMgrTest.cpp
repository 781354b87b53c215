#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <map>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ResourceFixture.h"
#include "engine/assets/RawAsset.h"
#include "resource/LoadBundleOperation.h"

using namespace QuonCore::Resource;
using QuonCore::GameLaunchResult;
using QuonTest::Files;

namespace {

// The first three files are what a listing of loadable names returns, which is why a load of the
// whole bundle reports 3. notes.txt lies in the right folder and d.prefab has a suitable
// extension, yet neither is listed: the folder and the file type both count.
const Files kUi = {{"assets/resources/ui/a.prefab", "{}"},
                   {"assets/resources/ui/b.prefab", "{}"},
                   {"assets/resources/sfx/c.wav", QuonTest::WavText()},
                   {"assets/resources/ui/notes.txt", "not loadable by name list"},
                   {"elsewhere/d.prefab", "{}"}};

struct AssetBundleMgrTest : QuonTest::ResourceFixture {
  // Answers in the order they arrived. Tests compare the whole vector, so an extra, repeated or
  // reordered answer fails as surely as a missing one.
  std::vector<std::string> log;

  // Turns one answer into a line such as "UI/a:None:obj", or "UI/missing:AssetNotExist" when no
  // object came. The callback captures the fixture by pointer, so it must not be called after the
  // test has ended.
  LoadCallback Record() {
    return [this](const std::string& path, const AssetObject& obj, LoadErrorCode e, const LoadArg&) {
      log.push_back(path + ":" + LoadErrorCodeName(e) + (obj ? ":obj" : ""));
    };
  }
  // Adds the number of names only when a name list was passed. This keeps a refused request,
  // "all[]:NotInit", distinct from a successful one, "all[ui.bundle]:None:3".
  LoadArrayCallback RecordAll() {
    return
        [this](const std::string& bundle, const AssetNames& n, const AssetObjects&, LoadErrorCode e, const LoadArg&) {
          log.push_back("all[" + bundle + "]:" + LoadErrorCodeName(e) + (n ? ":" + std::to_string(n->size()) : ""));
        };
  }
  // ui.bundle needs base.bundle; lone.bundle stands alone.
  void StandardContent() {
    // The order in the table fixes the indexes: base.bundle is 0, ui.bundle 1 and lone.bundle 2.
    // The {0} in the entry of ui.bundle means base.bundle, and later tests read
    // bundleRefArray()[2] for lone.bundle, so new entries belong at the end.
    WriteBundle(build, "base.bundle", {{"tex/t.txt", "base text"}});
    WriteBundle(build, "ui.bundle", kUi);
    WriteBundle(build, "lone.bundle", {{"assets/resources/l.prefab", "{}"}});
    WriteTable({Entry("base.bundle"), Entry("ui.bundle", {0}), Entry("lone.bundle")});
    // A failed ASSERT returns from this helper only. The calling test carries on and will probably
    // report further failures, so look at the first one.
    ASSERT_TRUE(Init().empty());
    ASSERT_TRUE(AssetBundleMgr::isInited());
  }
  // Reads how many holds keep the bundle open, both from running operations and from open bundles
  // that depend on it. The name must be in the table, because the index is used without a check.
  int32_t Holds(const std::string& name) {
    return AssetBundleMgr::bundleRefArray()[static_cast<size_t>(AssetBundleMgr::GetBundleIndex(name))].dependCount;
  }
  bool Open(const std::string& name) { return AssetBundleMgr::GetOpenBundle(name) != nullptr; }
};

}  // namespace

TEST_F(AssetBundleMgrTest, InitReadsTheTableOrReportsAMissingOrDamagedInfoBundle) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<GameLaunchResult> reported;
    bool inited;
  };
  // A missing file and an unreadable one lead to the same report. Reports and the inited state are
  // checked separately because they can differ, as the third case shows.
  const std::vector<Case> cases = {
      {"missing", [] {}, {GameLaunchResult::InfoBundleNotExist}, false},
      {"damaged",
       [this] { QuonTest::WriteFile(build + ResourceDefine::BUNDLE_BUNDLE_INFO, "QUONBNDL but not really"); },
       {GameLaunchResult::InfoBundleNotExist},
       false},
      {"no table asset",
       [this] {
         // This bundle opens properly but has no table inside. Init then reports nothing, so
         // isInited is the only sign that it did not succeed.
         WriteBundle(build, ResourceDefine::BUNDLE_BUNDLE_INFO, {{"Other.asset.json", R"({"$type":"X"})"}});
       },
       {},
       false},
      {"table",
       [this] {
         WriteTable({Entry("a.bundle"), Entry("b.bundle")});
       },
       {},
       true},
  };
  // Each round starts from an emptied build folder and ends with Release, so neither files nor the
  // inited state of one case can decide the result of the next.
  for (const auto& c : cases) {
    std::filesystem::remove_all(build);
    c.prepare();
    EXPECT_EQ(Init(), c.reported) << c.what;
    EXPECT_EQ(AssetBundleMgr::isInited(), c.inited) << c.what;
    AssetBundleMgr::Release();
  }
  // The info bundle is closed again once the table is read.
  WriteTable({Entry("a.bundle"), Entry("b.bundle")});
  // b.bundle is second in the table, hence index 1.
  Init();
  EXPECT_EQ(AssetBundleMgr::GetBundleIndex("b.bundle"), 1);
  EXPECT_EQ(Engine::AssetBundle::FindOpen(ResourceDefine::BUNDLE_BUNDLE_INFO), nullptr);
}

TEST_F(AssetBundleMgrTest, RefusedRequestsAreAnsweredInsideTheCall) {
  // Nothing has called Init yet, so both asynchronous calls must answer before they return. No
  // frame runs between them and the check of the log. The answer for a whole bundle carries an
  // empty bundle name here, which gives "all[]".
  LoadErrorCode e = LoadErrorCode::None;
  AssetBundleMgr::LoadAsync("p", "ui.bundle", "a", Record());
  AssetBundleMgr::LoadAllAsync("ui.bundle", RecordAll());
  EXPECT_EQ(AssetBundleMgr::Load("ui.bundle", "a", e), nullptr);
  EXPECT_EQ(e, LoadErrorCode::NotInit);
  EXPECT_EQ(log, (std::vector<std::string>{"p:NotInit", "all[]:NotInit"}));

  StandardContent();
  // With the manager ready, an empty bundle name, an empty asset name and a bundle outside the
  // table are still refused on the spot, without an operation being queued for them.
  log.clear();
  AssetBundleMgr::LoadAsync("p1", "", "a", Record());
  AssetBundleMgr::LoadAsync("p2", "ui.bundle", "", Record());
  AssetBundleMgr::LoadAsync("p3", "nope.bundle", "a", Record());
  AssetBundleMgr::LoadAllAsync("nope.bundle", RecordAll());
  AssetBundleMgr::LoadAsync("p4", "ui.bundle", "a", nullptr);  // no callback: queued, answered to nobody
  EXPECT_EQ(log, (std::vector<std::string>{"p1:ArgumentError", "p2:ArgumentError", "p3:ArgumentError",
                                           "all[]:ArgumentError"}));
  struct SyncCase {
    std::string bundle, asset;
    LoadErrorCode expected;
  };
  // The two paths name an unknown bundle differently: the synchronous one gives BundleNotExist,
  // where the asynchronous one above gave ArgumentError. Callers that switch from one path to the
  // other must handle both codes.
  for (const auto& c : std::vector<SyncCase>{{"nope.bundle", "a", LoadErrorCode::BundleNotExist},
                                             {"", "a", LoadErrorCode::ArgumentError},
                                             {"ui.bundle", "", LoadErrorCode::ArgumentError}}) {
    LoadErrorCode code = LoadErrorCode::None;
    EXPECT_EQ(AssetBundleMgr::Load(c.bundle, c.asset, code), nullptr);
    EXPECT_EQ(code, c.expected) << c.bundle << "/" << c.asset;
  }
}

TEST_F(AssetBundleMgrTest, RequestsForOneBundleShareAnOperationAndAnswerInALaterFrame) {
  StandardContent();
  AssetBundleMgr::LoadAllAsync("ui.bundle", RecordAll());
  AssetBundleMgr::LoadAsync("UI/b", "ui.bundle", "assets/resources/ui/b.prefab", Record());
  AssetBundleMgr::LoadAsync("UI/a", "ui.bundle", "a.prefab", Record());
  AssetBundleMgr::LoadAsync("UI/missing", "ui.bundle", "missing.prefab", Record());
  // Four requests for ui.bundle, one of them for all its assets, join a single operation. The
  // asset may be named by full path or by file name alone.
  EXPECT_EQ(AssetBundleMgr::OperationCount(), 1u);
  EXPECT_TRUE(log.empty());
  Frame();
  EXPECT_TRUE(log.empty());  // opening takes frames
  ASSERT_TRUE(RunUntil([this] { return log.size() == 4; }));
  // Single requests are answered in arrival order, and the request for everything comes last
  // although it was made first. A missing asset fails only its own request, not its siblings.
  EXPECT_EQ(log, (std::vector<std::string>{"UI/b:None:obj", "UI/a:None:obj", "UI/missing:AssetNotExist",
                                           "all[ui.bundle]:None:3"}));
  EXPECT_TRUE(Open("ui.bundle"));
  EXPECT_TRUE(Open("base.bundle"));  // the dependency opened first
  Frame();
  EXPECT_EQ(AssetBundleMgr::OperationCount(), 0u);  // Done operations leave the queue

  // Once the bundle is open, a new request starts a new operation and still answers later.
  log.clear();
  AssetBundleMgr::LoadAsync("again", "ui.bundle", "a.prefab", Record());
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(RunUntil([this] { return !log.empty(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"again:None:obj"}));
}

TEST_F(AssetBundleMgrTest, SyncLoadsOpenDependenciesFirstAndListLoadableNames) {
  StandardContent();
  LoadErrorCode e = LoadErrorCode::None;
  auto obj = AssetBundleMgr::Load("ui.bundle", "a.prefab", e);
  EXPECT_NE(obj, nullptr);
  EXPECT_EQ(e, LoadErrorCode::None);
  EXPECT_TRUE(Open("base.bundle"));
  // An open bundle does not hide a wrong name: the error now concerns the asset, not the bundle.
  EXPECT_EQ(AssetBundleMgr::Load("ui.bundle", "missing", e), nullptr);
  EXPECT_EQ(e, LoadErrorCode::AssetNotExist);

  AssetNames names;
  AssetObjects objs;
  LoadErrorCode all = LoadErrorCode::None;
  AssetBundleMgr::LoadAll("ui.bundle", names, objs, all);
  ASSERT_NE(names, nullptr);
  // The list keeps the order in which the files were written to the bundle, so sfx/c.wav stays
  // behind the ui files instead of being sorted before them.
  EXPECT_EQ(*names, (std::vector<std::string>{"assets/resources/ui/a.prefab", "assets/resources/ui/b.prefab",
                                              "assets/resources/sfx/c.wav"}));
  ASSERT_EQ(objs->size(), 3u);
  EXPECT_EQ(objs->at(0), obj);  // the same object the single load gave
  // The only file in base.bundle is tex/t.txt, which is not a loadable name. Both outputs are
  // reset to null, replacing the ui.bundle results they still held, and the code is None: an empty
  // listing is not an error, so callers must test the pointers.
  AssetBundleMgr::LoadAll("base.bundle", names, objs, all);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(objs, nullptr);
  EXPECT_EQ(all, LoadErrorCode::None);
  // Each bundle lists only its own names.
  AssetBundleMgr::Load("lone.bundle", "l.prefab", all);
  EXPECT_EQ(AssetBundleMgr::GetAllAssetNames(AssetBundleMgr::GetOpenBundle("lone.bundle"))->size(), 1u);
  EXPECT_EQ(AssetBundleMgr::GetAllAssetNames(nullptr), nullptr);

  // The vector already holds base.bundle, so the first call must not append it again. A null
  // vector and an unknown bundle are both ignored, leaving a single entry at the end.
  std::vector<std::string> deps = {"base.bundle"};
  AssetBundleMgr::GetDependencies("ui.bundle", &deps);
  AssetBundleMgr::GetDependencies("ui.bundle", nullptr);
  AssetBundleMgr::GetDependencies("nope.bundle", &deps);
  EXPECT_EQ(deps, (std::vector<std::string>{"base.bundle"}));
}

TEST_F(AssetBundleMgrTest, MissingBundlesAndDependenciesGiveTheirErrorCodes) {
  WriteBundle(build, "ui.bundle", kUi);
  // Only ui.bundle has a file. Its dependency, gone.bundle at index 0, is in the table but not on
  // disk, and so is absent.bundle, which gives one failure through a dependency and one of the
  // bundle itself.
  WriteTable({Entry("gone.bundle"), Entry("ui.bundle", {0}), Entry("absent.bundle")});
  Init();
  struct Case {
    const char* bundle;
    LoadErrorCode expected;
  };
  for (const auto& c :
       {Case{"ui.bundle", LoadErrorCode::DependencyOpenFail}, Case{"absent.bundle", LoadErrorCode::BundleOpenFail}}) {
    LoadErrorCode e = LoadErrorCode::None;
    EXPECT_EQ(AssetBundleMgr::Load(c.bundle, "a.prefab", e), nullptr);
    EXPECT_EQ(e, c.expected) << c.bundle;
  }
  QuonTest::LogCapture capture;
  // The same two failures under asynchronous loading have codes of their own: DependencyNotExist
  // and BundleNotExist instead of DependencyOpenFail and BundleOpenFail.
  AssetBundleMgr::LoadAsync("dep", "ui.bundle", "a.prefab", Record());
  AssetBundleMgr::LoadAsync("own", "absent.bundle", "x", Record());
  ASSERT_TRUE(RunUntil([this] { return log.size() == 2; }));
  // The requests belong to different operations, so the log is sorted before comparing and no
  // order between them is assumed.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"dep:DependencyNotExist", "own:BundleNotExist"}));
  EXPECT_TRUE(capture.Contains(Engine::LogType::Error, "depend bundle not exist gone.bundle"));

  // A dependency index outside the table is an argument error on the synchronous path.
  WriteTable({Entry("ui.bundle", {7})});
  // This table has one entry, so index 7 points nowhere. Init replaces the earlier table without a
  // Release in between; with the old one, the load would have given DependencyOpenFail.
  Init();
  LoadErrorCode e = LoadErrorCode::None;
  EXPECT_EQ(AssetBundleMgr::Load("ui.bundle", "a.prefab", e), nullptr);
  EXPECT_EQ(e, LoadErrorCode::ArgumentError);
}

TEST_F(AssetBundleMgrTest, TheUpdateTreeWinsAndADamagedCopyFallsBackOnlyAsynchronously) {
  WriteBundle(build, "data.bundle", {{"v.txt", "build"}});
  WriteBundle(update, "good.bundle", {{"v.txt", "update"}});
  WriteBundle(build, "good.bundle", {{"v.txt", "build"}});
  QuonTest::WriteFile(update + "data.bundle", "damaged download");
  WriteTable({Entry("data.bundle"), Entry("good.bundle")});
  Init();
  // The path is chosen by which file is present, not by its content: the damaged copy in the
  // update folder still wins. other.bundle is in neither folder and gets the build path.
  EXPECT_EQ(AssetBundleMgr::GetBundlePath("data.bundle"), update + "data.bundle");
  EXPECT_EQ(AssetBundleMgr::GetBundlePath("other.bundle"), build + "other.bundle");
  std::vector<std::string> texts;
  auto text = [&texts](const std::string&, const AssetObject& obj, LoadErrorCode, const LoadArg&) {
    auto raw = std::dynamic_pointer_cast<Engine::RawAsset>(obj);
    texts.push_back(raw ? std::string(raw->text()) : "none");
  };
  LoadErrorCode e = LoadErrorCode::None;
  // The synchronous load tries only the chosen path and fails on the damaged file. The
  // asynchronous load of the same asset below goes on to the build copy and delivers "build",
  // while good.bundle shows that a sound update copy is preferred.
  EXPECT_EQ(AssetBundleMgr::Load("data.bundle", "v.txt", e), nullptr);
  EXPECT_EQ(e, LoadErrorCode::BundleOpenFail);
  AssetBundleMgr::LoadAsync("data", "data.bundle", "v.txt", text);
  AssetBundleMgr::LoadAsync("good", "good.bundle", "v.txt", text);
  ASSERT_TRUE(RunUntil([&texts] { return texts.size() == 2; }));
  std::sort(texts.begin(), texts.end());  // different bundles: no order between them
  EXPECT_EQ(texts, (std::vector<std::string>{"build", "update"}));
}

TEST_F(AssetBundleMgrTest, ASyncOpenWhileTheAsyncOneIsInFlightIsAConflict) {
  StandardContent();
  AssetBundleMgr::LoadAsync("p", "lone.bundle", "l.prefab", Record());
  // The manager's step alone starts the open; only a player step could finish it.
  AssetBundleMgr::Update();
  // The flag marks an open that has begun but not finished. Without this check the conflict below
  // could be missed, because the synchronous load would simply open the bundle itself.
  ASSERT_TRUE(AssetBundleMgr::bundleRefArray()[2].loadingFlag);
  LoadErrorCode e = LoadErrorCode::None;
  // The synchronous call neither waits for the running open nor starts a second one; it gives up
  // with LoadConflict. The pending request is not disturbed and still gets its object, after which
  // the same synchronous load succeeds.
  EXPECT_EQ(AssetBundleMgr::Load("lone.bundle", "l.prefab", e), nullptr);
  EXPECT_EQ(e, LoadErrorCode::LoadConflict);
  ASSERT_TRUE(RunUntil([this] { return !log.empty(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"p:None:obj"}));
  e = LoadErrorCode::None;
  EXPECT_NE(AssetBundleMgr::Load("lone.bundle", "l.prefab", e), nullptr);
  EXPECT_EQ(e, LoadErrorCode::None);
}

TEST_F(AssetBundleMgrTest, OpenBundlesExpireByAgeUnlessPersistentOrHeld) {
  StandardContent();
  LoadErrorCode e = LoadErrorCode::None;
  AssetBundleMgr::Load("lone.bundle", "l.prefab", e);
  AssetBundleMgr::SetPersistFlag("base.bundle", true);
  AssetBundleMgr::Load("base.bundle", "t.txt", e);
  // A frame is 0.05 s, so 30 of them add 1.5 s and the age is 27 + 1.5 = 28.5 s. The second half
  // adds 1 + 1.5 and reaches 31 s. Had the load in between renewed the bundle, its age would be
  // only 2.5 s and it would stay open.
  AdvanceSeconds(27);
  Frames(30);  // a sweep at 28.5 s of age
  EXPECT_TRUE(Open("lone.bundle"));
  AssetBundleMgr::Load("lone.bundle", "l.prefab", e);  // a use does not renew it
  AdvanceSeconds(1);
  Frames(30);
  EXPECT_FALSE(Open("lone.bundle"));
  EXPECT_TRUE(Open("base.bundle"));
  // Closing also clears the load time in the table entry, so no old age is left for the next open
  // to inherit.
  EXPECT_EQ(AssetBundleMgr::bundleRefArray()[2].lastLoadTime, 0.0f);
  // base.bundle is already past its age and only the flag keeps it open. Once the flag is removed,
  // the next sweep closes it without a new waiting period.
  AssetBundleMgr::SetPersistFlag("base.bundle", false);
  Frames(30);
  EXPECT_FALSE(Open("base.bundle"));
}

// The bundle that served an asynchronous load holds its dependency while it is open,
// and the operation's own holds are given back, so both expire in turn.
TEST_F(AssetBundleMgrTest, DependenciesOfAnAsyncLoadExpireAfterTheBundleThatNeededThem) {
  StandardContent();
  AssetBundleMgr::LoadAsync("p", "ui.bundle", "a.prefab", Record());
  ASSERT_TRUE(RunUntil([this] { return !log.empty(); }));
  // While it runs, the operation holds the bundles it works on. By the time the request is
  // answered those holds are gone, and the remaining 1 on base.bundle belongs to the open
  // ui.bundle. A hold not given back would keep a bundle open forever.
  EXPECT_EQ(Holds("ui.bundle"), 0);
  EXPECT_EQ(Holds("base.bundle"), 1);  // ui.bundle's hold
  AdvanceSeconds(31);
  Frames(30);
  EXPECT_FALSE(Open("ui.bundle"));
  EXPECT_EQ(Holds("base.bundle"), 0);
  // base.bundle was opened in the same pass, but ui.bundle's hold kept it from that sweep.
  Frames(30);
  EXPECT_FALSE(Open("base.bundle"));
}

TEST_F(AssetBundleMgrTest, UnloadingClosesEveryUnheldBundleAtOnce) {
  StandardContent();
  LoadErrorCode e = LoadErrorCode::None;
  // The returned pointer is a temporary that dies with this statement. The weak pointer therefore
  // shows whether the manager's side still keeps the clip alive, without keeping it alive itself.
  std::weak_ptr<Engine::Object> taken = AssetBundleMgr::Load("ui.bundle", "c.wav", e);
  AssetBundleMgr::Load("lone.bundle", "l.prefab", e);
  AssetBundleMgr::SetPersistFlag("lone.bundle", true);
  // Two loads give three open bundles, because ui.bundle brought base.bundle with it.
  EXPECT_EQ(AssetBundleMgr::OpenBundleCount(), 3);
  bool called = false;
  // Starting the coroutine runs it up to its first wait, so the bundles are closed before this
  // line ends. The callback needs one more frame; code that relies on the unload being complete
  // must wait for it.
  auto task = QuonCore::CoroutineMgr::StartInternal(AssetBundleMgr::UnloadUnusedAssets([&called] { called = true; }));
  // ui.bundle goes, then base.bundle which only ui.bundle held; the persistent one stays.
  EXPECT_EQ(AssetBundleMgr::OpenBundleCount(), 1);
  EXPECT_TRUE(Open("lone.bundle"));
  EXPECT_FALSE(called);
  Frame();
  EXPECT_TRUE(called);
  EXPECT_TRUE(taken.expired());  // nothing held the clip
}

TEST_F(AssetBundleMgrTest, ClearBundleClosesNowAndCanDestroyWhatWasTaken) {
  StandardContent();
  LoadErrorCode e = LoadErrorCode::None;
  auto kept = AssetBundleMgr::Load("lone.bundle", "l.prefab", e);
  // With false the bundle is closed but objects already taken from it stay usable.
  AssetBundleMgr::ClearBundle("lone.bundle", false);
  EXPECT_FALSE(Open("lone.bundle"));
  EXPECT_FALSE(Engine::Object::IsNull(kept));
  auto destroyed = AssetBundleMgr::Load("lone.bundle", "l.prefab", e);
  // With true the object is destroyed although the test still owns a pointer to it. The pointer
  // itself is not null, so only Object::IsNull reveals the state.
  AssetBundleMgr::ClearBundle("lone.bundle", true);
  EXPECT_TRUE(Engine::Object::IsNull(destroyed));
  // Both calls with a name outside the table must return without effect.
  AssetBundleMgr::ClearBundle("nope.bundle", true);
  AssetBundleMgr::SetPersistFlag("nope.bundle", true);
}

TEST_F(AssetBundleMgrTest, SettingsHaveFloors) {
  struct Case {
    // Setter and getter are plain function pointers, so one loop covers all three settings. Values
    // below the floor are raised to it, as 2 becomes 5 for the expiry time, and values above it
    // pass unchanged.
    void (*set)(int32_t);
    int32_t (*get)();
    int32_t in, out;
  };
  const std::vector<Case> cases = {
      {AssetBundleMgr::SetExpiredTime, AssetBundleMgr::expiredTime, 2, 5},
      {AssetBundleMgr::SetExpiredTime, AssetBundleMgr::expiredTime, 60, 60},
      {AssetBundleMgr::SetLoadInterval, AssetBundleMgr::interval, 0, 1},
      {AssetBundleMgr::SetLoadInterval, AssetBundleMgr::interval, 4, 4},
      {AssetBundleMgr::SetConcurrentCount, AssetBundleMgr::concurrentCount, 0, 1},
      {AssetBundleMgr::SetConcurrentCount, AssetBundleMgr::concurrentCount, -3, 1},
  };
  for (const auto& c : cases) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.out) << c.in;
  }
}

TEST_F(AssetBundleMgrTest, TheWindowStartsOperationsInArrivalOrder) {
  std::vector<AssetBundleRef> table;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "b" + std::to_string(i) + ".bundle";
    WriteBundle(build, name, {{"x.txt", name}});
    table.push_back(Entry(name));
  }
  WriteTable(table);
  Init();
  AssetBundleMgr::SetConcurrentCount(2);
  AssetBundleMgr::SetLoadInterval(3);
  // Requests arrive from b4 down to b0, the reverse of the table order. The result can thus tell a
  // queue by arrival from a walk through the table.
  for (int i = 4; i >= 0; --i)
    AssetBundleMgr::LoadAsync("b" + std::to_string(i), "b" + std::to_string(i) + ".bundle", "x.txt", Record());
  // None of these bundles has dependencies, so a hold can come only from a running operation. The
  // sum over the table is then the number of operations in progress.
  auto inFlight = [] {
    int n = 0;
    for (const auto& r : AssetBundleMgr::bundleRefArray()) n += r.dependCount;
    return n;
  };
  // With an interval of 3, the first two frames start nothing.
  Frames(2);
  EXPECT_EQ(inFlight(), 0);  // the first pass comes with the third frame
  Frame();
  EXPECT_EQ(inFlight(), 2);
  EXPECT_EQ(AssetBundleMgr::bundleRefArray()[4].dependCount, 1);
  EXPECT_EQ(AssetBundleMgr::bundleRefArray()[3].dependCount, 1);
  int most = 0;
  // The condition doubles as a probe: it samples the running operations each time it is evaluated.
  // The final check wants exactly 2, which shows that the window was filled but not exceeded.
  ASSERT_TRUE(RunUntil([&] {
    most = std::max(most, inFlight());
    return log.size() == 5;
  }));
  EXPECT_EQ(most, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"b4:None:obj", "b3:None:obj", "b2:None:obj", "b1:None:obj", "b0:None:obj"}));
}

TEST_F(AssetBundleMgrTest, CancelAnswersTheNamedRequestsOfBundlesNotOpenYet) {
  StandardContent();
  AssetBundleMgr::LoadAsync("one", "ui.bundle", "a.prefab", Record());
  AssetBundleMgr::LoadAsync("keep", "ui.bundle", "b.prefab", Record());
  AssetBundleMgr::LoadAsync("two", "ui.bundle", "a.prefab", Record());
  AssetBundleMgr::LoadAsync("lone", "lone.bundle", "l.prefab", Record());
  // Cancelling goes by bundle and asset name, not by the request's path: "one" and "two" ask for
  // the same prefab and both are answered inside the call. "keep" shares their operation but wants
  // another asset, so it stays. The two calls after this match nothing and produce no answer.
  AssetBundleMgr::CancelLoadAsync("ui.bundle", "a.prefab");
  AssetBundleMgr::CancelLoadAsync("ui.bundle", "nobody");
  AssetBundleMgr::CancelLoadAsync("nope.bundle", "a.prefab");
  EXPECT_EQ(log, (std::vector<std::string>{"one:Cancel", "two:Cancel"}));
  AssetBundleMgr::CancelLoadAsync("lone.bundle", "l.prefab");  // its operation is left empty: Done
  ASSERT_TRUE(RunUntil([this] { return log.size() == 4; }));
  // Entry 2 is the cancel of "lone", entry 3 the surviving request. Cancelling the siblings must
  // not stop the operation from opening ui.bundle.
  EXPECT_EQ(log[3], "keep:None:obj");
  Frames(3);
  EXPECT_EQ(AssetBundleMgr::OperationCount(), 0u);
  EXPECT_FALSE(Open("lone.bundle"));  // the finished operation never opened it
}

TEST_F(AssetBundleMgrTest, ReleaseWithRequestsPendingAnswersEachSingleOnceWithCancel) {
  StandardContent();
  std::vector<std::string> extra;
  AssetBundleMgr::LoadAsync("queued", "ui.bundle", "a.prefab", Record());
  AssetBundleMgr::LoadAllAsync("ui.bundle", RecordAll());
  AssetBundleMgr::LoadAsync("inflight", "lone.bundle", "l.prefab",
                            [&](const std::string& p, const AssetObject&, LoadErrorCode e, const LoadArg&) {
                              log.push_back(p + ":" + LoadErrorCodeName(e));
                              // A request from inside the answer is refused at once.
                              AssetBundleMgr::LoadAsync("late", "lone.bundle", "l.prefab", Record());
                            });
  Frame();  // both operations started; their opens are in flight
  AssetBundleMgr::Release();
  EXPECT_FALSE(AssetBundleMgr::isInited());
  // The answers run inside Release, when the manager already counts as not inited, so the nested
  // request gets NotInit instead of entering a queue that is being torn down. The request for all
  // assets receives no answer at all on release, so its callers cannot count on one.
  EXPECT_EQ(log, (std::vector<std::string>{"queued:Cancel", "inflight:Cancel", "late:NotInit"}));
  Frames(20);  // the frame tasks see the release and end without answers
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(AssetBundleMgr::OperationCount(), 0u);
  EXPECT_EQ(AssetBundleMgr::OpenBundleCount(), 0);
  EXPECT_EQ(AssetBundleMgr::curFrame(), 0);
  EXPECT_TRUE(Engine::AssetBundle::OpenBundles().empty());
  // Release blanks the table entries too, so no name or hold can leak into the next Init.
  for (const auto& r : AssetBundleMgr::bundleRefArray()) EXPECT_TRUE(r.bundleName.empty() && r.dependCount == 0);

  // A new Init reads the table again and serves as before.
  log.clear();
  Init();
  AssetBundleMgr::LoadAsync("after", "lone.bundle", "l.prefab", Record());
  ASSERT_TRUE(RunUntil([this] { return !log.empty(); }));
  Frames(10);
  EXPECT_EQ(log, (std::vector<std::string>{"after:None:obj"}));
}

TEST_F(AssetBundleMgrTest, ReleaseFromInsideAnAnswerEndsEverythingAndNoCallbackRunsTwice) {
  StandardContent();
  std::map<std::string, int> calls;
  auto count = [&](const std::string& p, const AssetObject&, LoadErrorCode, const LoadArg&) { ++calls[p]; };
  // The first answer tears the manager down while its own operation still has a sibling to answer.
  // The operation must not go on using the queue or the table after the callback returns.
  AssetBundleMgr::LoadAsync("first", "lone.bundle", "l.prefab",
                            [&](const std::string& p, const AssetObject&, LoadErrorCode, const LoadArg&) {
                              ++calls[p];
                              AssetBundleMgr::Release();
                            });
  AssetBundleMgr::LoadAsync("sibling", "lone.bundle", "l.prefab", count);
  AssetBundleMgr::LoadAsync("other", "ui.bundle", "a.prefab", count);
  AssetBundleMgr::LoadAllAsync("ui.bundle", [&](const std::string&, const AssetNames&, const AssetObjects&,
                                                LoadErrorCode, const LoadArg&) { ++calls["all"]; });
  // A fixed number of frames is run instead of waiting for a condition, since a second call to a
  // callback would show up only after the first.
  Frames(40);
  EXPECT_FALSE(AssetBundleMgr::isInited());
  // Looking up a missing name inserts 0, so a callback that never ran fails here. "sibling" must
  // get its one answer despite the release.
  EXPECT_EQ(calls["first"], 1);
  EXPECT_EQ(calls["sibling"], 1);
  // Loads of another bundle may answer before "first" does: at most once.
  for (const auto& [name, n] : calls) EXPECT_LE(n, 1) << name;
}

TEST_F(AssetBundleMgrTest, ARepeatedNameKeepsItsFirstEntry) {
  WriteBundle(build, "dup.bundle", {{"x.txt", "x"}});
  WriteBundle(build, "user.bundle", {{"y.txt", "y"}});
  QuonTest::LogCapture capture;
  // user.bundle depends on 0 and 2, and both entries are named dup.bundle. Index 2 is mapped to
  // the first entry, so the dependency list holds the name once and the load takes its holds on
  // entry 0.
  WriteTable({Entry("dup.bundle"), Entry("user.bundle", {0, 2}), Entry("dup.bundle")});
  Init();
  EXPECT_TRUE(capture.Contains(Engine::LogType::Warning,
                               "bundle table repeats dup.bundle at index 2; the first entry is used"));
  EXPECT_EQ(AssetBundleMgr::GetBundleIndex("dup.bundle"), 0);
  std::vector<std::string> deps;
  AssetBundleMgr::GetDependencies("user.bundle", &deps);
  EXPECT_EQ(deps, (std::vector<std::string>{"dup.bundle"}));
  AssetBundleMgr::LoadAsync("y", "user.bundle", "y.txt", Record());
  ASSERT_TRUE(RunUntil([this] { return !log.empty(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"y:None:obj"}));
  EXPECT_EQ(AssetBundleMgr::bundleRefArray()[2].dependCount, 0);  // the unreachable entry is never used
}

TEST_F(AssetBundleMgrTest, APollIntervalOfZeroChecksTheOpensEveryFrame) {
  StandardContent();
  // The poll time is a global setting that outlives this test, so the old value is kept and put
  // back after the measurements. The helper uses EXPECT, which lets the test run on to that line
  // even after a failure.
  const int32_t saved = ResourceDefine::pollMilliseconds;
  EXPECT_EQ(saved, 100);  // the build setting's default
  // Frames (of 50 ms) from the call to the answer, the opens landing before each frame.
  auto framesToAnswer = [this](int32_t pollMs) {
    ResourceDefine::pollMilliseconds = pollMs;
    // The bundle must be closed before each measurement. Otherwise the second run would find it
    // open and be faster for that reason alone.
    AssetBundleMgr::ClearBundle("lone.bundle", false);
    log.clear();
    AssetBundleMgr::LoadAsync("L", "lone.bundle", "l.prefab", Record());
    int frames = 0;
    // The limit of 100 frames ends the loop when no answer comes; the check of the log then
    // reports the failure.
    while (log.empty() && frames < 100) {
      Frame();
      ++frames;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"L:None:obj"})) << pollMs;
    return frames;
  };
  const int polled = framesToAnswer(100);
  const int everyFrame = framesToAnswer(0);
  ResourceDefine::pollMilliseconds = saved;
  // The checks after the open no longer wait 0.1 s of game time each.
  EXPECT_LT(everyFrame, polled);
  EXPECT_LE(everyFrame, 3);
}

TEST_F(AssetBundleMgrTest, AnOpenBundleIsAnsweredOneWaitAfterItsOperationStarts) {
  StandardContent();
  const int32_t saved = ResourceDefine::pollMilliseconds;
  // Frames (of 50 ms) from the call to the answer; the manager's step runs before each.
  struct Case {
    int32_t pollMs;
    bool open;  // the bundle is in the manager's cache already
    int frames;
  };
  for (const Case& c : {Case{0, true, 1}, Case{0, false, 2}, Case{100, true, 2}, Case{100, false, 4}}) {
    ResourceDefine::pollMilliseconds = c.pollMs;
    AssetBundleMgr::ClearBundle("lone.bundle", false);
    if (c.open) {
      LoadErrorCode e = LoadErrorCode::None;
      ASSERT_TRUE(AssetBundleMgr::Load("lone.bundle", "l.prefab", e));
    }
    log.clear();
    AssetBundleMgr::LoadAsync("L", "lone.bundle", "l.prefab", Record());
    EXPECT_TRUE(log.empty());
    int frames = 0;
    while (log.empty() && frames < 100) {
      Frame();
      ++frames;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"L:None:obj"}));
    EXPECT_EQ(frames, c.frames) << "poll " << c.pollMs << (c.open ? ", open" : ", to open");
  }
  ResourceDefine::pollMilliseconds = saved;
}
