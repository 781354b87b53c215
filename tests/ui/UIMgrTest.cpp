#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/Canvas.h"
#include "ui/UIMgr.h"

using namespace QuonCore::UI;

namespace {

TEST(UIMgr, GetRootCanvasCachesOnlyWhatItFinds) {
  Engine::Player player{Engine::PlayerConfig{}};
  UIMgr::Release();
  EXPECT_EQ(UIMgr::GetRootCanvas(), nullptr);

  // An object of that name without a canvas is not one.
  auto bare = Engine::GameObject::Create("Canvas");
  EXPECT_EQ(UIMgr::GetRootCanvas(), nullptr);
  Engine::GameObject::Destroy(bare.get());

  auto object = Engine::GameObject::Create("Canvas");
  auto canvas = object->AddComponent<Engine::Canvas>();
  EXPECT_EQ(UIMgr::GetRootCanvas(), canvas.get());
  // Cached: still answered while the object is inactive (Find would miss it).
  object->SetActive(false);
  EXPECT_EQ(UIMgr::GetRootCanvas(), canvas.get());
  object->SetActive(true);

  // A destroyed canvas is looked up again.
  Engine::GameObject::Destroy(object.get());
  EXPECT_EQ(UIMgr::GetRootCanvas(), nullptr);
  auto next = Engine::GameObject::Create("Canvas")->AddComponent<Engine::Canvas>();
  EXPECT_EQ(UIMgr::GetRootCanvas(), next.get());
  UIMgr::Release();
}

}  // namespace
