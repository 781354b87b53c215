/*
 * Checks that the object cache holds one strong reference per object, ignores null and repeated
 * additions, and lets go on removal or on the resource manager's release.
 */
#include <gtest/gtest.h>

#include "engine/assets/RawAsset.h"
#include "engine/player/Player.h"
#include "resource/GlobalCache.h"
#include "resource/ResourceMgr.h"

namespace {

using QuonCore::Resource::GlobalCache;

TEST(GlobalCache, KeepsEachObjectReferencedOnceUntilRemovedOrReleased) {
  Engine::Player player{Engine::PlayerConfig{}};
  auto a = std::make_shared<Engine::RawAsset>("a", std::vector<uint8_t>{1});
  auto b = std::make_shared<Engine::RawAsset>("b", std::vector<uint8_t>{2});
  // Watches the object without keeping it alive, so it expires with the last strong reference.
  const std::weak_ptr<Engine::Object> watched = a;
  GlobalCache::AddObject(a);
  GlobalCache::AddObject(a);
  GlobalCache::AddObject(nullptr);
  GlobalCache::AddObject(b);
  ASSERT_EQ(GlobalCache::cacheObjs().size(), 2u);
  a.reset();
  EXPECT_FALSE(watched.expired()) << "the cache alone keeps it";
  // The pointer from lock() dies with this statement, so it can't delay the expiry checked next.
  GlobalCache::DelObject(watched.lock());
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(GlobalCache::cacheObjs(), (std::vector<std::shared_ptr<Engine::Object>>{b}));
  // The framework's release lets go of what the scripts kept.
  QuonCore::Resource::ResourceMgr::Release();
  EXPECT_TRUE(GlobalCache::cacheObjs().empty());
}

}  // namespace
