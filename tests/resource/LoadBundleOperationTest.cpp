/*
 * Drives a bundle-load operation directly, without the manager that would normally move it along,
 * and records what its callbacks report. Requests for single assets and for the whole bundle are
 * queued on the operation, which then answers them through Execute, Error, Cancel or Recycle. The
 * tests pin down the order of answers, that no request is answered twice, and how request records
 * return to a shared pool. That pool is static state, so it is emptied before each test.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleBuilder.h"
#include "engine/assets/RawAsset.h"
#include "engine/player/Player.h"
#include "resource/LoadBundleOperation.h"

using namespace QuonCore::Resource;

namespace {

// What every callback reported, in order.
struct Answers {
  // One entry per call, such as "A:None:obj:arg-A" for a loaded single; the obj part is missing
  // when the object is null.
  std::vector<std::string> log;
  std::vector<AssetNames> names;
  std::vector<AssetObjects> objects;

  // The callback keeps a pointer to this recorder, which must outlive the request. The argument
  // has to hold a std::string, since any_cast throws for anything else.
  LoadCallback Single() {
    return [this](const std::string& path, const AssetObject& obj, LoadErrorCode e, const LoadArg& arg) {
      log.push_back(path + ":" + LoadErrorCodeName(e) + (obj ? ":obj" : "") + ":" + std::any_cast<std::string>(arg));
    };
  }
  // The count appears when a names array was given, so "all op.bundle:None:2" and "all
  // op.bundle:None" tell two names from no array at all. The argument is ignored and may be empty.
  LoadArrayCallback Whole() {
    return
        [this](const std::string& bundle, const AssetNames& n, const AssetObjects& o, LoadErrorCode e, const LoadArg&) {
          log.push_back("all " + bundle + ":" + LoadErrorCodeName(e) + (n ? ":" + std::to_string(n->size()) : ""));
          names.push_back(n);
          objects.push_back(o);
        };
  }
};

std::shared_ptr<Engine::AssetBundle> Bundle(const std::vector<std::pair<std::string, std::string>>& files) {
  Engine::BundleBuilder b("op.bundle");
  for (const auto& [name, text] : files) b.AddFile(name, std::vector<uint8_t>(text.begin(), text.end()), nullptr);
  return Engine::AssetBundle::OpenFromMemory(*b.Build(nullptr));
}

// Member order matters: answers is declared before op and so destroyed after it, which keeps the
// recorder alive for callbacks still held by the operation.
struct LoadBundleOperationTest : ::testing::Test {
  Engine::Player player{Engine::PlayerConfig{}};
  Answers answers;
  std::shared_ptr<LoadBundleOperation> op = LoadBundleOperation::Get(3);

  void SetUp() override { LoadAssetOperation::caches().Clear(); }
  void TearDown() override {
    // Singles still pending are told Cancel here, while answers exists. A test that recycles op
    // itself puts a new one in its place first.
    LoadBundleOperation::Recycle(op);
    Engine::AssetBundle::CloseAll(false);
    Engine::AssetRegistry::Clear();
  }
  void Single(const std::string& path, const std::string& name) {
    op->AddOperation(LoadAssetOperation::Get(path, name, answers.Single(), std::string("arg-") + path));
  }
  void Whole() { op->AddOperation(LoadAllAssetOperation::Get("op.bundle", answers.Whole(), {})); }
};

}  // namespace

TEST_F(LoadBundleOperationTest, SinglesAnswerFirstThenWholesWithTheSameArrays) {
  auto bundle = Bundle({{"assets/resources/a.prefab", "{}"}, {"assets/resources/b.prefab", "{}"}, {"c.txt", "c"}});
  EXPECT_EQ(op->state, LoadState::Ready);
  EXPECT_EQ(op->bundleIndex, 3);
  Whole();  // arrives first, answers last
  Single("A", "assets/resources/a.prefab");
  Whole();
  Single("Missing", "nope.prefab");
  Single("C", "c.txt");
  op->Execute(bundle);
  EXPECT_EQ(answers.log,
            (std::vector<std::string>{"A:None:obj:arg-A", "Missing:AssetNotExist:arg-Missing", "C:None:obj:arg-C",
                                      "all op.bundle:None:2", "all op.bundle:None:2"}));
  ASSERT_EQ(answers.names.size(), 2u);
  EXPECT_EQ(answers.names[0], answers.names[1]);  // the very same arrays
  EXPECT_EQ(answers.objects[0], answers.objects[1]);
  // c.txt is left out because it lies outside assets/resources/, although the single request above
  // could load it by its name.
  EXPECT_EQ(*answers.names[0], (std::vector<std::string>{"assets/resources/a.prefab", "assets/resources/b.prefab"}));
  EXPECT_NE(answers.objects[0]->at(1), nullptr);
  EXPECT_TRUE(op->subOpers.empty());
  EXPECT_TRUE(op->subAllOpers.empty());
}

TEST_F(LoadBundleOperationTest, WholeBundleWithoutLoadableNamesGetsNoneAndNoArrays) {
  // Neither name is under assets/resources/, so the bundle opens without error but has nothing to
  // offer a whole-bundle request.
  auto bundle = Bundle({{"c.txt", "c"}, {"assets/other/x.prefab", "{}"}});
  Whole();
  op->Execute(bundle);
  EXPECT_EQ(answers.log, (std::vector<std::string>{"all op.bundle:None"}));
  EXPECT_EQ(answers.names[0], nullptr);
  EXPECT_EQ(answers.objects[0], nullptr);
}

TEST_F(LoadBundleOperationTest, ErrorsReachEveryRequestOnce) {
  Single("A", "a");
  Whole();
  op->Execute(nullptr);
  EXPECT_EQ(answers.log, (std::vector<std::string>{"A:BundleNotExist:arg-A", "all op.bundle:BundleNotExist"}));
  EXPECT_EQ(answers.names[0], nullptr);
  Single("B", "b");
  op->Error(LoadErrorCode::DependencyNotExist);
  // The first call already took B off the operation, so this one finds nobody to answer and the
  // log stays at A, the whole request and B.
  op->Error(LoadErrorCode::DependencyNotExist);
  EXPECT_EQ(answers.log.back(), "B:DependencyNotExist:arg-B");
  EXPECT_EQ(answers.log.size(), 3u);
}

TEST_F(LoadBundleOperationTest, CancelAnswersEveryRequestOfThatNameInArrivalOrder) {
  Single("first", "x");
  Single("other", "y");
  Single("second", "x");
  Whole();
  // Cancel compares the asset name, the second argument of Single, and not the path. An unknown or
  // empty name matches no request here.
  op->Cancel("nobody");
  op->Cancel("");
  EXPECT_TRUE(answers.log.empty());
  op->Cancel("x");
  EXPECT_EQ(answers.log, (std::vector<std::string>{"first:Cancel:arg-first", "second:Cancel:arg-second"}));
  ASSERT_EQ(op->subOpers.size(), 1u);
  EXPECT_EQ(op->subOpers[0]->assetPath, "other");
  EXPECT_EQ(op->state, LoadState::Ready);  // requests are left
  op->Cancel("y");
  EXPECT_EQ(op->state, LoadState::Ready);  // the whole-bundle request is never cancelled
  EXPECT_EQ(op->subAllOpers.size(), 1u);
}

TEST_F(LoadBundleOperationTest, CancellingTheLastRequestOfAReadyOperationFinishesIt) {
  Single("only", "x");
  // The state is set by hand to stand for a load under way; losing its last request must not end
  // the operation in that state.
  op->state = LoadState::LoadBundle;
  op->Cancel("x");
  EXPECT_EQ(op->state, LoadState::LoadBundle);  // in flight: the manager finishes it
  Single("again", "x");
  op->state = LoadState::Ready;
  op->Cancel("x");
  EXPECT_EQ(op->state, LoadState::Done);
  EXPECT_EQ(answers.log.size(), 2u);
}

TEST_F(LoadBundleOperationTest, RecyclingTellsPendingSinglesCancelOnceAndDropsWholesSilently) {
  Single("A", "a");
  Whole();
  // Held separately so that the record can still be examined once the operation has let go of it.
  auto single = op->subOpers[0];
  const int32_t pooled = LoadAssetOperation::caches().Count();
  LoadBundleOperation::Recycle(op);
  EXPECT_EQ(answers.log, (std::vector<std::string>{"A:Cancel:arg-A"}));
  EXPECT_TRUE(op->isRecycled);
  EXPECT_EQ(op->bundleIndex, -1);
  EXPECT_TRUE(single->isRecycled);
  EXPECT_TRUE(single->assetPath.empty());
  EXPECT_FALSE(single->arg.has_value());
  // A second recycle of either record changes nothing.
  LoadBundleOperation::Recycle(op);
  LoadAssetOperation::Recycle(single);
  single->ExecuteCallback(nullptr, LoadErrorCode::None);
  EXPECT_EQ(answers.log.size(), 1u);
  // One more than before: the single went back to the pool once, the second recycle did not add it
  // again, and the whole-bundle request is not counted in this pool.
  EXPECT_EQ(LoadAssetOperation::caches().Count(), pooled + 1);
  // The pool hands the record out again, filled afresh.
  auto reused = LoadAssetOperation::Get("R", "r", answers.Single(), std::string("arg-R"));
  // SetUp emptied the pool, so the record recycled above is the one handed out again.
  EXPECT_EQ(reused, single);
  EXPECT_FALSE(reused->isRecycled);
  reused->ExecuteCallback(nullptr, LoadErrorCode::AssetNotExist);
  EXPECT_EQ(answers.log.back(), "R:AssetNotExist:arg-R");
  LoadAssetOperation::Recycle(reused);
  EXPECT_EQ(answers.log.size(), 2u);  // already answered: no Cancel
  // TearDown recycles op, so the used one is replaced by a live operation.
  op = LoadBundleOperation::Get(1);
}

TEST_F(LoadBundleOperationTest, ACallbackThatRecyclesItsOwnOperationGetsNoSecondCall) {
  auto bundle = Bundle({{"a.txt", "a"}});
  int calls = 0;
  // The lambda holds op by reference and recycles it in the middle of Execute. If A were still on
  // the operation then, recycling would answer it again with Cancel and calls would reach 2.
  op->AddOperation(LoadAssetOperation::Get("A", "a.txt",
                                           [&](const std::string&, const AssetObject&, LoadErrorCode, const LoadArg&) {
                                             ++calls;
                                             LoadBundleOperation::Recycle(
                                                 op);  // as a release from inside a callback does
                                           },
                                           {}));
  Single("B", "a.txt");
  op->Execute(bundle);
  EXPECT_EQ(calls, 1);
  // B was taken off the record before the first answer, so it got its load result.
  EXPECT_EQ(answers.log, (std::vector<std::string>{"B:None:obj:arg-B"}));
  op = LoadBundleOperation::Get(1);
}
