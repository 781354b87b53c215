/*
 * Checks how JSON descriptions become RenderTexture assets and how a clone lives apart from its
 * source. FromDescription encodes and decodes in memory, while the built-in test loads a real file
 * from a temporary directory and takes the clone through drawing, release and destruction.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempDir.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/RenderTexture.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

// The asset kind comes from the file name or, for "Movie.asset.json", from the $type field. The
// result is null if encoding fails or if the decoded asset is of another class, as the cast then
// gives null.
std::shared_ptr<RenderTexture> FromDescription(const std::string& fileName, const std::string& json) {
  std::string error;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(json.data()), json.size());
  auto encoded = AssetSource::FromFile(fileName, bytes, &error);
  if (!encoded) return nullptr;
  return std::dynamic_pointer_cast<RenderTexture>(
      AssetPayload::Decode(encoded->name, encoded->kind, encoded->payload, nullptr, &error));
}

TEST(RenderTextureTest, DescriptionsWithDefaultsAndLimits) {
  struct Case {
    const char* file;
    const char* json;
    int32_t width, height, depth;
    const char* format;
  };
  // Missing or mistyped fields fall back to 256x256, depth 24 and ARGB32. Sizes are clamped to
  // 1..16384, so 0 becomes 1 and 99999 becomes 16384, but 2.9e30 does not fit an integer and gives
  // the default 256. Depth 7 is not accepted and becomes 24.
  const Case cases[] = {
      {"Movie.renderTexture", R"({"width":1280,"height":720,"depth":0,"format":"RGB565"})", 1280, 720, 0, "RGB565"},
      {"Movie.asset.json", R"({"$type":"RenderTexture","width":640,"height":360})", 640, 360, 24, "ARGB32"},
      {"Movie.renderTexture.json", R"({})", 256, 256, 24, "ARGB32"},
      {"Odd.renderTexture", R"({"width":0,"height":99999,"depth":7,"format":12})", 1, 16384, 24, "ARGB32"},
      {"Typed.renderTexture", R"({"width":"wide","height":2.9e30,"depth":16})", 256, 256, 16, "ARGB32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto tex = FromDescription(c.file, c.json);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), c.width);
    EXPECT_EQ(tex->height(), c.height);
    EXPECT_EQ(tex->depth(), c.depth);
    EXPECT_EQ(tex->format(), c.format);
    EXPECT_FALSE(tex->IsCreated());
  }
}

// A view takes a copy of the shared built-in target, so drawing into its copy leaves
// the shared one alone.
TEST(RenderTextureTest, BuiltinTargetAndItsClone) {
  QuonTest::TempDir dir;
  PlayerConfig config;
  config.builtinPath = dir.path();
  Player player(config);
  QuonTest::WriteFile(dir / "Builtin/Video/Movie.renderTexture", R"({"width":1280,"height":720})");

  // The load path leaves out the temporary root and the extension; the asset is named after the
  // last part.
  auto shared = BuiltinResources::Load<RenderTexture>("Builtin/Video/Movie");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->name(), "Movie");
  auto copy = shared->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, shared);
  EXPECT_EQ(copy->width(), 1280);
  EXPECT_EQ(copy->height(), 720);
  EXPECT_EQ(copy->format(), shared->format());
  EXPECT_EQ(copy->name(), "Movie");

  copy->MarkDrawn(0.5);
  EXPECT_TRUE(copy->IsCreated());
  EXPECT_EQ(copy->drawCount(), 1);
  EXPECT_FALSE(shared->IsCreated());
  EXPECT_EQ(shared->drawCount(), 0);

  copy->Release();
  EXPECT_FALSE(copy->IsCreated());
  // Once destroyed, the copy refuses Create and ignores draws, so the count stays at 1 from the
  // draw above.
  Asset::Destroy(copy.get());
  EXPECT_FALSE(copy->Create());
  copy->MarkDrawn(1.0);
  EXPECT_EQ(copy->drawCount(), 1);

  // The cache is reached through static calls, so it is emptied here to keep this temporary asset
  // from reaching later tests.
  BuiltinResources::ClearCache();
  AssetRegistry::Clear();
}

}  // namespace
