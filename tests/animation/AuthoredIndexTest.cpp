// The authored index components, Model2DAsset and Utility.
#include <gtest/gtest.h>

#include "animation/BonePoint.h"
#include "animation/Model2DAsset.h"
#include "animation/SceneObjectIndexer.h"
#include "animation/Utility.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider2D.h"
#include "engine/player/Player.h"
#include "ui/UIBehaviourGroup.h"

namespace {

using V = Engine::SerializedValue;

std::shared_ptr<Engine::GameObject> Build(V components, V children = V::MakeArray()) {
  QuonCore::UI::UIBehaviourGroup::RegisterType();
  return Engine::ObjectTemplate::FromFields("T", V::MakeObject({{"components", components}, {"children", children}}))
      ->Instantiate();
}

TEST(BonePoint, TheFirstEntryOfAnIndexWins) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto entry = [](int index, const char* path) {
    return V::MakeObject({{"index", V::Int(index)}, {"transform", V::SceneObject(path)}});
  };
  auto o =
      Build(V::MakeArray({V::MakeObject({{"$type", V::String("BonePoint")},
                                         {"head", V::SceneObject("Head")},
                                         {"other", V::MakeArray({entry(3, "A"), entry(3, "B"), entry(4, "B")})}})}),
            V::MakeArray({V::MakeObject({{"name", V::String("Head")}}), V::MakeObject({{"name", V::String("A")}}),
                          V::MakeObject({{"name", V::String("B")}})}));
  auto bones = o->GetComponent<BonePoint>();
  ASSERT_TRUE(bones);
  EXPECT_EQ(bones->head.lock()->gameObject()->name(), "Head");
  EXPECT_EQ(bones->GetOtherTrans(3)->gameObject()->name(), "A");
  EXPECT_EQ(bones->GetOtherTrans(4)->gameObject()->name(), "B");
  EXPECT_EQ(bones->GetOtherTrans(5), nullptr);
}

TEST(SceneObjectIndexer, LooksUpByIdAndAnswersNoneWithoutAnArray) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto without = Build(V::MakeArray({V::MakeObject({{"$type", V::String("SceneObjectIndexer")}})}));
  EXPECT_EQ(without->GetComponent<SceneObjectIndexer>()->GetSceneObject(1), nullptr);
  auto with =
      Build(V::MakeArray({V::MakeObject(
                {{"$type", V::String("SceneObjectIndexer")},
                 {"indexes",
                  V::MakeArray({V(), V::MakeObject({{"id", V::Int(7)}, {"sceneObject", V::SceneObject("Door")}})})}})}),
            V::MakeArray({V::MakeObject({{"name", V::String("Door")}})}));
  auto indexer = with->GetComponent<SceneObjectIndexer>();
  EXPECT_EQ(indexer->GetSceneObject(7)->name(), "Door");
  EXPECT_EQ(indexer->GetSceneObject(8), nullptr);
  ASSERT_TRUE(indexer->indexes);
  EXPECT_EQ(indexer->indexes->front(), nullptr);  // empty entries stay empty
}

TEST(Model2DAsset, IsADataAssetOfItsOwnType) {
  QuonCore::UI::UIBehaviourGroup::RegisterType();
  auto asset = Engine::DataAsset::Create("hero2d", "Model2DAsset", V::MakeObject());
  EXPECT_TRUE(std::dynamic_pointer_cast<Model2DAsset>(asset));
}

TEST(Utility, BoxCast2DAnswersWhetherTheCastTouchesACollider) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto wall = Engine::GameObject::Create("Wall");
  wall->transform()->localPosition = {5, 0, 0};
  wall->layer = 9;
  wall->AddComponent<Engine::BoxCollider2D>();
  using Assets::Source::Utility::Utility;
  EXPECT_TRUE(Utility::BoxCast2D({0, 0}, {1, 1}, 0, {1, 0}, 10, 1 << 9));
  EXPECT_FALSE(Utility::BoxCast2D({0, 0}, {1, 1}, 0, {1, 0}, 10, 1 << 8));
  EXPECT_FALSE(Utility::BoxCast2D({0, 0}, {1, 1}, 0, {-1, 0}, 10, -1));
  EXPECT_FALSE(Utility::IsMiniVersion());  // no package content folder
}

}  // namespace
