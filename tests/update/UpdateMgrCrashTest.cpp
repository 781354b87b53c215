// An install killed at any step leaves a client that starts again and finishes the
// update: the launch runs in a child process that is killed at the chosen step, then
// the same folders are launched again in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "UpdateFixture.h"
#include "update/UpdateMgr.h"

using namespace UpdateTest;

namespace {

struct KillPoint {
  const char* step;
  int occurrence;  // 1: during package 6, 2: during package 7
};

std::string KillPointName(const ::testing::TestParamInfo<KillPoint>& info) {
  return std::string(info.param.step) + std::to_string(info.param.occurrence);
}

struct UpdateMgrKill : UpdateFixture {
  // Names in a folder that are not `keep`.
  std::vector<std::string> Extra(const std::string& dir, const std::vector<std::string>& keep) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (std::find(keep.begin(), keep.end(), name) == keep.end()) out.push_back(name);
    }
    return out;
  }
  // Launches the client's folders in a child process that dies at `point`.
  void LaunchKilledAt(const KillPoint& point) {
    Shutdown();  // the child owns the folders until it dies
    const std::string rootEnv = "QUON_CRASH_ROOT=" + root;
    const std::string stepEnv = std::string("QUON_CRASH_STEP=") + point.step;
    const std::string occurrenceEnv = "QUON_CRASH_OCCURRENCE=" + std::to_string(point.occurrence);
    std::vector<std::string> env = {rootEnv, stepEnv, occurrenceEnv};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=UpdateMgrCrashChild.LaunchesUntilKilled";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string childLog = root + "/child.log";
    posix_spawn_file_actions_addopen(&actions, 1, childLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    pid_t waited = 0;
    for (int i = 0; i < 1200 && waited == 0; ++i) {  // a hung child fails the test, not the suite
      waited = waitpid(child, &status, WNOHANG);
      if (waited == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waited == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child did not die at " << point.step << ":\n" << ReadAll(childLog);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status << ":\n"
                                                                    << ReadAll(childLog);
  }

  // Hidden temporary files anywhere below the data folder.
  std::vector<std::string> Temporaries() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".") || name.ends_with(".tmp") || name.ends_with(".part")) out.push_back(e.path());
    }
    return out;
  }
};

struct UpdateMgrCrash : UpdateMgrKill, ::testing::WithParamInterface<KillPoint> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Steps, UpdateMgrCrash,
                         ::testing::Values(KillPoint{"copy", 1}, KillPoint{"backup", 1}, KillPoint{"merge", 1},
                                           KillPoint{"saveversion", 1}, KillPoint{"copy", 2}, KillPoint{"merge", 2},
                                           KillPoint{"saveversion", 2}),
                         KillPointName);

// The child's half: a fresh process (not a fork of this threaded one) that launches
// the parent's client folders and dies at the named step. Skipped unless a parent
// test started it.
struct UpdateMgrCrashChild : UpdateFixture {
  void SetUp() override {
    const char* dir = std::getenv("QUON_CRASH_ROOT");
    if (!dir) GTEST_SKIP() << "runs only as the child of UpdateMgrCrash";
    root = dir;
    Boot();
  }
  void TearDown() override {
    if (std::getenv("QUON_CRASH_ROOT")) Shutdown();
  }
};

TEST_F(UpdateMgrCrashChild, LaunchesUntilKilled) {
  const std::string step = std::getenv("QUON_CRASH_STEP");
  const int occurrence = std::atoi(std::getenv("QUON_CRASH_OCCURRENCE"));
  int seen = 0;
  UpdateMgr::SetInstallStepHook([&](std::string_view at) {
    if (at == step && ++seen == occurrence) raise(SIGKILL);
  });
  Start();
  Until([&] { return !completions.empty() || Dialog() != nullptr; }, 5000);
  ADD_FAILURE() << "the step " << step << " was never reached";
}

TEST_P(UpdateMgrCrash, AKilledInstallIsFinishedByTheNextLaunch) {
  ServeSixAndSeven();
  const KillPoint point = GetParam();
  ASSERT_NO_FATAL_FAILURE(LaunchKilledAt(point));
  EXPECT_EQ(LocalVersion(), point.occurrence == 1 ? 5 : 6);

  Relaunch();
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog() != nullptr; }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_EQ(LocalVersion(), 7);
  EXPECT_EQ(ReadYfs(archivePath()), kAfterSeven);
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/six.bundle"), kSix);
  EXPECT_EQ(ReadAll(data() + "/Android/AssetBundle/seven.bundle"), kSeven);
  EXPECT_EQ(Extra(data() + "/Android/Script", {"data.yfs"}), std::vector<std::string>{});
  EXPECT_EQ(Extra(data() + "/Android/Update", {"update.json"}), std::vector<std::string>{});
  for (const char* gone : {"patch", "patchextra", "patch.yfs"}) EXPECT_FALSE(fs::exists(data() + "/" + gone)) << gone;
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

TEST_F(UpdateMgrKill, AKillAfterADamagedArchiveWasCopiedStillStartsOnThePreviousOne) {
  // The package ships the archive whole and damaged; the client dies once it is in place.
  ServeRemote(6);
  ServePatchList({{"6", ServePatch(6, MakeZip({{"Android/Script/data.yfs", "damaged"}}))}});
  ASSERT_NO_FATAL_FAILURE(LaunchKilledAt({"merge", 1}));
  EXPECT_EQ(ReadAll(archivePath()), "damaged");

  // The server is mended meanwhile.
  const Files fixed = {{"main.lua", "print('v6')"}};
  ServePatchList({{"6", ServePatch(6, MakeZip({{"Android/Script/data.yfs", MakeYfs(fixed)}}))}});
  Relaunch();
  UpdateMgr::RecoverInterruptedInstall();
  EXPECT_EQ(ReadYfs(archivePath()), kInstalledScripts);
  Start();
  ASSERT_TRUE(Until([&] { return !completions.empty() || Dialog() != nullptr; }));
  ASSERT_EQ(Dialog(), nullptr) << Dialog()->message();
  EXPECT_EQ(ReadYfs(archivePath()), fixed);
  EXPECT_EQ(LocalVersion(), 6);
  EXPECT_FALSE(fs::exists(archivePath() + ".bak"));
}

TEST_F(UpdateMgrKill, PackagesOfTheInstalledVersionAreRemovedByTheNextLaunch) {
  ServeSixAndSeven();
  ASSERT_NO_FATAL_FAILURE(LaunchKilledAt({"savedversion", 2}));
  ASSERT_EQ(LocalVersion(), 7);
  const std::string folder = data() + "/patch";
  ASSERT_EQ(Extra(folder, {}).size(), 2u);  // both packages were left behind
  WriteAll(folder + "/v8_3_patch.zip", "a later version's package");
  WriteAll(folder + "/notes.txt", "not a package");

  Relaunch();
  UpdateMgr::RecoverInterruptedInstall();
  auto left = Extra(folder, {});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "v8_3_patch.zip"}));
  EXPECT_EQ(LocalVersion(), 7);
}

struct UpdateMgrRecovery : UpdateFixture {};

TEST_F(UpdateMgrRecovery, OnlyTheClientsOwnTemporaryFilesAreRemovedWhereverTheyAre) {
  const std::string gone[] = {
      "Android/AssetBundle/.quon~name.bundle.a1B2c3.quontmp",  // a copied package file
      ".quon~patch.yfs.Zz9Yy8.quontmp",                        // the package's archive copied to the root
      "Android/Script/.quon~data.yfs.bak.Q1w2E3.quontmp",
      "Lua/sub/.quon~x.lua.AbCdEf.quontmp",  // a package may write below any root folder
      "patch/v6_1_patch.zip.tmp",
      "patch/v6_1_patch.zip.tmp.4242-7.part",
      "Android/LaunchVideo_Compress.mp4.tmp",
      "Android/LaunchVideo_Compress.mp4.tmp.99-1.part",
  };
  const std::string kept[] = {
      // The game's own hidden files, whatever they look like.
      "Save/.profile.backup",
      "Save/.settings.player",
      ".game.config",
      "Audio/Record/.draft.ABC123",
      "Android/AssetBundle/.name.bundle.a1B2c3",
      "Android/AssetBundle/.hidden",
      "Android/AssetBundle/.quon~name.bundle.a1B2c.quontmp",   // five characters
      "Android/AssetBundle/.quon~name.bundle.a1-2c3.quontmp",  // not mkstemp's alphabet
      "Android/AssetBundle/x.tmp",                             // downloads land in their own folders only
      "Android/other.mp4.tmp",
      "patch/v6_1_patch.zip.tmp.x-1.part",
      "Log/12_2026_12_25_00.log",
  };
  for (const auto& name : gone) WriteAll(data() + "/" + name, "leftover");
  for (const auto& name : kept) WriteAll(data() + "/" + name, "mine");
  UpdateMgr::RecoverInterruptedInstall();
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(data() + "/" + name)) << name;
  for (const auto& name : kept) EXPECT_EQ(ReadAll(data() + "/" + name), "mine") << name;
  EXPECT_EQ(ReadYfs(archivePath()), kInstalledScripts);
}

TEST_F(UpdateMgrRecovery, ADamagedArchiveIsRestoredFromItsBackupBeforeTheUpdateRuns) {
  const std::string good = ReadAll(archivePath());
  const std::string merged = MakeYfs({{"main.lua", "merged"}});
  struct Case {
    const char* name;
    bool writeArchive;
    std::string archive;
    std::string expected;
  };
  const Case cases[] = {
      {"damaged", true, "half an archive", good},
      {"missing", false, "", good},
      {"whole", true, merged, merged},  // the install got past its merge: kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = data() + "/Android/Script/";
    WriteAll(script + "data.yfs.bak", good);
    fs::remove(script + "data.yfs");
    if (c.writeArchive) WriteAll(script + "data.yfs", c.archive);
    WriteAll(script + ".quon~data.yfs.Ab12Cd.quontmp", "stale merge output");
    WriteAll(data() + "/Android/Update/.quon~update.json.Zz99Yy.quontmp", "stale save");
    WriteAll(data() + "/patchextra/patch.yfs", "stale unpack");

    UpdateMgr::RecoverInterruptedInstall();
    EXPECT_EQ(ReadAll(script + "data.yfs"), c.expected);
    EXPECT_FALSE(fs::exists(script + "data.yfs.bak"));
    EXPECT_FALSE(fs::exists(script + ".quon~data.yfs.Ab12Cd.quontmp"));
    EXPECT_FALSE(fs::exists(data() + "/Android/Update/.quon~update.json.Zz99Yy.quontmp"));
    EXPECT_FALSE(fs::exists(data() + "/patchextra"));
    EXPECT_TRUE(fs::exists(localConfigPath()));
  }
}
