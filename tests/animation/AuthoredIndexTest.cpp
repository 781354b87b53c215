// The authored index components, Model2DAsset and Utility.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "animation/BonePoint.h"
#include "animation/Model2DAsset.h"
#include "animation/SceneObjectIndexer.h"
#include "animation/Utility.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider2D.h"
#include "engine/player/Player.h"
#include "scriptapi/ScriptApi.h"
#include "ui/UIBehaviourGroup.h"

namespace {

using V = Engine::SerializedValue;

// Scene references in the components are paths to the children, so each name used there needs a
// child of that name to resolve to. RegisterType runs on every call and so has to bear repetition.
std::shared_ptr<Engine::GameObject> Build(V components, V children = V::MakeArray()) {
  QuonCore::UI::UIBehaviourGroup::RegisterType();
  return Engine::ObjectTemplate::FromFields("T", V::MakeObject({{"components", components}, {"children", children}}))
      ->Instantiate();
}

TEST(BonePoint, TheFirstEntryOfAnIndexWins) {
  // The player is declared before the objects, so it exists while they are made and outlives them.
  Engine::Player player{Engine::PlayerConfig{}};
  auto entry = [](int index, const char* path) {
    return V::MakeObject({{"index", V::Int(index)}, {"transform", V::SceneObject(path)}});
  };
  // Index 3 is listed for A and then for B, and index 4 for B. The lookup of 3 must stop at A,
  // while 4 shows that B can be reached at all; 5 is in no entry and gives null.
  auto o =
      Build(V::MakeArray({V::MakeObject({{"$type", V::String("BonePoint")},
                                         {"head", V::SceneObject("Head")},
                                         {"other", V::MakeArray({entry(3, "A"), entry(3, "B"), entry(4, "B")})}})}),
            V::MakeArray({V::MakeObject({{"name", V::String("Head")}}), V::MakeObject({{"name", V::String("A")}}),
                          V::MakeObject({{"name", V::String("B")}})}));
  auto bones = o->GetComponent<BonePoint>();
  ASSERT_TRUE(bones);
  // head is a weak reference, so o has to stay alive while it is locked and read.
  EXPECT_EQ(bones->head.lock()->gameObject()->name(), "Head");
  EXPECT_EQ(bones->GetOtherTrans(3)->gameObject()->name(), "A");
  EXPECT_EQ(bones->GetOtherTrans(4)->gameObject()->name(), "B");
  EXPECT_EQ(bones->GetOtherTrans(5), nullptr);
}

TEST(SceneObjectIndexer, LooksUpByIdAndAnswersNoneWithoutAnArray) {
  Engine::Player player{Engine::PlayerConfig{}};
  // Without the indexes field there is no list to search, and the lookup answers null instead of
  // failing.
  auto without = Build(V::MakeArray({V::MakeObject({{"$type", V::String("SceneObjectIndexer")}})}));
  EXPECT_EQ(without->GetComponent<SceneObjectIndexer>()->GetSceneObject(1), nullptr);
  // The leading V() is an empty entry, so finding id 7 means that the search steps over a null
  // element.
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
  // The type name given to Create chooses the class. The cast would give null if a plain DataAsset
  // came back.
  auto asset = Engine::DataAsset::Create("hero2d", "Model2DAsset", V::MakeObject());
  EXPECT_TRUE(std::dynamic_pointer_cast<Model2DAsset>(asset));
}

struct AuthoredIndexLuaTest : QuonTest::LuaFixture {
  Engine::Player player{Engine::PlayerConfig{}};
  void SetUp() override { QuonCore::Api::RegisterAll(env); }
  void Global(const char* name, std::shared_ptr<Engine::GameObject> o) {
    // Push leaves one value on the stack and lua_setglobal pops it, so the stack ends as it began.
    QuonLua::Push(env.state(), std::move(o));
    lua_setglobal(env.state(), name);
  }
};

TEST_F(AuthoredIndexLuaTest, ScriptsReadEveryAuthoredList) {
  // Gives each record the fields of all the components used below, which lets one helper serve
  // them all. key is index or id; ref("id", 5, "B") gives type 50 and the list 5, 6.
  auto ref = [](const char* key, int id, const char* path) {
    return V::MakeObject({{key, V::Int(id)},
                          {"go", V::SceneObject(path)},
                          {"sceneObject", V::SceneObject(path)},
                          {"transform", V::SceneObject(path)},
                          {"type", V::Int(id * 10)},
                          {"list", V::MakeArray({V::Int(id), V::Int(id + 1)})}});
  };
  // SceneObjectIndexer gets an empty entry in the middle. It must reach Lua as nil at position 2,
  // with id 8 still at position 3, so entries are not moved up to close the gap.
  auto o = Build(
      V::MakeArray(
          {V::MakeObject({{"$type", V::String("BonePoint")}, {"other", V::MakeArray({ref("index", 3, "A")})}}),
           V::MakeObject({{"$type", V::String("EffectCollector")},
                          {"indexes", V::MakeArray({ref("id", 1, "A"), ref("id", 2, "B")})}}),
           V::MakeObject({{"$type", V::String("MaterialCollector")}, {"indexes", V::MakeArray({ref("id", 5, "B")})}}),
           V::MakeObject({{"$type", V::String("SceneObjectIndexer")},
                          {"indexes", V::MakeArray({ref("id", 7, "A"), V(), ref("id", 8, "B")})}})}),
      V::MakeArray({V::MakeObject({{"name", V::String("A")}}), V::MakeObject({{"name", V::String("B")}})}));
  Global("o", o);
  Global("bare", Build(V::MakeArray({V::MakeObject({{"$type", V::String("SceneObjectIndexer")}})})));
  // The record types have a New that takes the fields by position, for MateriaIndex the id, type,
  // object and list. An object given as nil stays nil.
  Run(R"(
    local bones = o:GetComponent("BonePoint")
    assert(#bones.other == 1 and bones.other[1].index == 3 and bones.other[1].transform.name == "A")
    local effects = o:GetComponent("EffectCollector").indexes
    assert(#effects == 2 and effects[2].id == 2 and effects[2].go.name == "B")
    local m = o:GetComponent("MaterialCollector").indexes[1]
    assert(m.id == 5 and m.type == 50 and m.go.name == "B" and m.list[1] == 5 and m.list[2] == 6)
    local scene = o:GetComponent("SceneObjectIndexer").indexes
    assert(scene[1].sceneObject.name == "A" and scene[2] == nil and scene[3].id == 8)
    assert(bare:GetComponent("SceneObjectIndexer").indexes == nil)
    -- Scripts make records of their own too.
    local made = MateriaIndex.New(4, 2, o, { 9 })
    assert(made.id == 4 and made.type == 2 and made.go == o and made.list[1] == 9)
    assert(EffectIndex.New(1, nil).go == nil and SceneObjectIndex.New(6, o).sceneObject == o)
    local seri = StationSeri.New()
    assert(seri.spawnPath == "")
    seri.spawnPath = "Station/Spawn"
    assert(seri.spawnPath == "Station/Spawn")
  )");
}

TEST(Utility, BoxCast2DAnswersWhetherTheCastTouchesACollider) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto wall = Engine::GameObject::Create("Wall");
  wall->transform()->localPosition = {5, 0, 0};
  wall->layer = 9;
  wall->AddComponent<Engine::BoxCollider2D>();
  using Assets::Source::Utility::Utility;
  // The wall is in layer 9, so the mask needs bit 9 set. Bit 8 misses it, and the last cast takes
  // every layer with -1 but goes away from the wall at x 5.
  EXPECT_TRUE(Utility::BoxCast2D({0, 0}, {1, 1}, 0, {1, 0}, 10, 1 << 9));
  EXPECT_FALSE(Utility::BoxCast2D({0, 0}, {1, 1}, 0, {1, 0}, 10, 1 << 8));
  EXPECT_FALSE(Utility::BoxCast2D({0, 0}, {1, 1}, 0, {-1, 0}, 10, -1));
  EXPECT_FALSE(Utility::IsMiniVersion());  // no package content folder
}

}  // namespace
