// QuonCore.Api.EngineComApi from Lua: the ray cast with the engine's defaults, and
// images decoded into a texture that is then drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "LuaTestSupport.h"
#include "PlaceCollider.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/player/Player.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "scriptapi/ScriptApi.h"

namespace {

using namespace Engine;

// The player is only 8 by 8 pixels, so a rendered frame is small enough to check pixel by pixel.
// RegisterAll has to run before the script line that stores the API table in the global E, which
// the tests' Lua code uses.
struct EngineComApiTest : QuonTest::LuaFixture {
  Player player{Sized(8, 8)};
  static PlayerConfig Sized(int w, int h) {
    PlayerConfig c;
    c.screenWidth = w;
    c.screenHeight = h;
    return c;
  }
  void SetUp() override {
    QuonCore::Api::RegisterAll(env);
    Run("E = QuonCore.Api.EngineComApi");
  }
  // Passes the length explicitly, because image data contains zero bytes and a C string would end
  // at the first one.
  void SetBytes(const char* name, const std::vector<uint8_t>& bytes) {
    lua_pushlstring(env.state(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    lua_setglobal(env.state(), name);
  }
};

TEST_F(EngineComApiTest, RaycastUsesTheDefaultLayersAndTriggerSetting) {
  // The ray starts at the origin and runs along z, so the colliders stand in its path at 2, 4 and
  // 6. Hidden is nearest, and would be the answer if its layer were not filtered out.
  QuonTest::PlaceCollider<BoxCollider>("Hidden", {0, 0, 2}, 2);  // layer 2 is left out by default
  QuonTest::PlaceCollider<SphereCollider>("Ball", {0, 0, 6});
  auto zone = QuonTest::PlaceCollider<BoxCollider>("Zone", {0, 0, 4});
  zone->isTrigger = true;
  // The flag is static and shared with other tests, so its old value is put back right after the
  // second query.
  const bool savedTriggers = Physics::queriesHitTriggers;
  Run(R"(
    ray = Engine.Ray.New(0, 0, 0, 0, 0, 1)
    local ok, hit = E.Physics_Raycast_1(ray, 100)
    first = ok and hit.gameObject.name
    ok, hit = E.Physics_Raycast_1(ray)
    unbounded = ok and hit.gameObject.name
    shortOk, shortHit = E.Physics_Raycast_1(ray, 3)
  )");
  EXPECT_EQ(Eval<std::string>("first").value_or(""), "Zone");
  EXPECT_EQ(Eval<std::string>("unbounded").value_or(""), "Zone");
  // A limit of 3 ends before Zone at 4 but passes Hidden at 2, so the miss also confirms the layer
  // filter. On a miss the second result is nil.
  EXPECT_TRUE(Eval<bool>("shortOk == false and shortHit == nil").value_or(false));
  Physics::queriesHitTriggers = false;
  Run("local ok, hit = E.Physics_Raycast_1(ray, 100) second = ok and hit.gameObject.name");
  Physics::queriesHitTriggers = savedTriggers;
  // With triggers ignored the same ray goes through Zone and reaches the ball behind it.
  EXPECT_EQ(Eval<std::string>("second").value_or(""), "Ball");
}

TEST_F(EngineComApiTest, ImageConversionDecodesIntoTheTextureAndItDraws) {
  // 2x2, rows top to bottom: red, green / blue, white.
  SetBytes("png", QuonTest::EncodePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
  // The JPEG source has three bytes per pixel, 4 * 2 * 3 = 24, while the PNG above has four.
  SetBytes("jpeg", QuonTest::EncodeJpeg(4, 2, std::vector<uint8_t>(4 * 2 * 3, 200)));
  Run(R"(
    tex = QuonCore.Api.Texture2D.New(1, 1)
    okJpeg = E.ImageConversion(tex, jpeg, false)
    jpegSize = tex.width .. "x" .. tex.height
    okPng = E.ImageConversion(tex, png, false)
    size = tex.width .. "x" .. tex.height
  )");
  EXPECT_TRUE(Eval<bool>("okJpeg and okPng").value_or(false));
  // The texture starts at 1x1 and takes the size of each image in turn, 4x2 and then 2x2, so a
  // decode replaces the old size in either direction.
  EXPECT_EQ(Eval<std::string>("jpegSize").value_or(""), "4x2");
  EXPECT_EQ(Eval<std::string>("size").value_or(""), "2x2");

  auto canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  auto picture = GameObject::Create("Picture");
  picture->transform()->SetParent(canvas->transform());
  auto rt = picture->AddComponent<RectTransform>();
  // Anchors and pivot share one corner and the size is 8 by 8, so the picture covers the whole
  // frame and each texel fills a block of 4 by 4 pixels.
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
  rt->sizeDelta = {8, 8};
  lua_getglobal(env.state(), "tex");
  // This is the object the script decoded into, not a copy of its pixels, so the frame shows what
  // ImageConversion wrote. The value stays on the Lua stack until the pop below.
  picture->AddComponent<RawImage>()->texture = QuonLua::CheckObject<Texture2D>(env.state(), -1);
  lua_pop(env.state(), 1);
  SoftwareRenderer renderer;
  std::vector<uint8_t> frame;
  renderer.Render(8, 8, frame);
  // Four bytes per pixel and eight pixels per row: at(6, 1) starts at byte (1 * 8 + 6) * 4 = 56.
  auto at = [&](int x, int y) {  // rows top to bottom
    const uint8_t* p = &frame[(static_cast<size_t>(y) * 8 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // The sampled pixels, 1 and 6, lie away from the seam at 4, one in each quarter. A vertical flip
  // would swap red with blue.
  EXPECT_EQ(at(1, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(at(6, 1), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(at(1, 6), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(at(6, 6), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(EngineComApiTest, ImageConversionRefusesBadInputAndKeepsTheTexture) {
  std::vector<uint8_t> cut = QuonTest::EncodeJpeg(4, 4, std::vector<uint8_t>(4 * 4 * 3, 50));
  // The first half is kept, so the data still begins like a JPEG and fails only further in.
  cut.resize(cut.size() / 2);
  SetBytes("cut", cut);
  SetBytes("png", QuonTest::EncodePng(1, 1, {1, 2, 3, 4}));
  Run(R"(
    tex = QuonCore.Api.Texture2D.New(3, 5)
    results = tostring(E.ImageConversion(tex, cut, false)) .. tostring(E.ImageConversion(tex, "GIF89a", false))
      .. tostring(E.ImageConversion(tex, "", false)) .. tostring(E.ImageConversion(nil, png, false))
    kept = tex.width .. "x" .. tex.height
    marked = E.ImageConversion(tex, png, true)
    readable = tex.isReadable
    local other = QuonCore.Api.Texture2D.New(1, 1)
    viaMethod = other:LoadImage(png) and other.format == 3 and not other:LoadImage("GIF89a")
  )");
  // In order: the truncated JPEG, an unsupported format, an empty string and a nil texture. Each
  // returns false and raises nothing.
  EXPECT_EQ(Eval<std::string>("results").value_or(""), "falsefalsefalsefalse");
  EXPECT_EQ(Eval<std::string>("kept").value_or(""), "3x5");
  // The third argument of ImageConversion decides whether the texture stays readable: true was
  // passed here, so isReadable must be false afterwards.
  EXPECT_TRUE(Eval<bool>("marked and not readable and viaMethod").value_or(false));
  EXPECT_TRUE(Logged(LogType::Warning, "JPEG: "));
  // A table is the wrong type for the bytes and raises an error, unlike a string that merely fails
  // to decode.
  EXPECT_NE(ErrorOf("E.ImageConversion(tex, {}, false)").find("bad argument #2"), std::string::npos);
}

}  // namespace
