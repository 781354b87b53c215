// What `quon bundle build` refuses in its sources, and where it says the fault lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "app/BundleCommand.h"
#include "app/ContentCheck.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"

namespace {

using QuonApp::ContentCheck::Text;

TEST(ContentCheckTest, RefusesMistakesWithTheirLineAndColumn) {
  struct Case {
    const char* what;
    const char* text;
    const char* error;  // the whole line after "F:"
  } cases[] = {
      {"misspelled type", "{\"name\": \"S\",\n \"components\": [{\"$type\": \"Buton\"}]}",
       "2:27: unknown component type \"Buton\" (did you mean \"Button\"?) (quon api --components lists them)"},
      {"misspelled field", "{\"components\": [\n  {\"$type\": \"Text\", \"fontsize\": 20}]}",
       "2:21: Text has no field \"fontsize\" (did you mean \"fontSize\"?)"},
      {"wrong kind", "{\"components\": [{\"$type\": \"Text\",\n  \"fontSize\": \"big\"}]}",
       "2:15: Text.fontSize must be integer, not a string"},
      {"short colour", "{\"components\": [{\"$type\": \"Image\", \"color\": [1, 0]}]}",
       "1:45: Image.color must be [r, g, b, a], not an array of 2"},
      {"reference without component", "{\"components\": [{\"$type\": \"Slider\", \"fillRect\": {\"$object\": \"F\"}}]}",
       "1:49: Slider.fillRect must be component reference, not an object"},
      {"deep child node key",
       "{\"children\": [{\"name\": \"A\", \"children\": [\n    {\"name\": \"B\", \"postion\": [0, 0, 0]}]}]}",
       "2:19: unknown node key \"postion\" (did you mean \"position\"?); a node holds name, active, layer, position, "
       "euler, scale, components and children"},
      {"non-ASCII text before the fault", "{\"name\": \"画面\", \"active\": 1}",
       "1:26: \"active\" must be a bool, not an integer"},
      {"bad JSON", "{\"name\": \"S\",\n  \"components\": [}\n",
       "2:18: not valid JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
  };
  for (const auto& c : cases) {
    std::string error;
    // "F" is the name that the message puts before the line and column, while the second argument
    // is the path inside the bundle, whose .prefab ending brings in the component checks.
    EXPECT_FALSE(Text("F", "UI/S.prefab", c.text, error)) << c.what;
    EXPECT_EQ(error, std::string("F:") + c.error) << c.what;
  }
}

// The counterpart of the refusals, guarding against a check that is too strict. A colour of three
// numbers passes here, while the two-number one above is refused, and a type that is registered
// but declares no fields may hold any field.
TEST(ContentCheckTest, AcceptsDeclaredFieldsUndeclaredTypesAndOtherDescriptions) {
  std::string error;
  // Every kind in its right form, "enabled", a type registered without a declaration
  // (any field), the transform pseudo-component.
  EXPECT_TRUE(Text("F", "UI/S.prefab", R"({"$type": "ObjectTemplate", "$name": "S", "name": "S", "active": true,
    "layer": 5, "position": [0, 1, 2], "components": [
      {"$type": "RectTransform", "anchorMin": [0, 0], "sizeDelta": [10.5, 3]},
      {"$type": "Text", "enabled": false, "text": "hi", "fontSize": 30, "alignment": 4, "color": [1, 1, 1]},
      {"$type": "Slider", "fillRect": {"$object": "Fill", "$component": "RectTransform"}, "value": 1},
      {"$type": "Image", "sprite": {"$asset": "a.spriteatlas", "$bundle": "common.bundle"}},
      {"$type": "Transform"}, {"$type": "Statistic", "anything": 1}]})",
                   error))
      << error;
  // Only prefabs are checked for components; other descriptions need only parse.
  EXPECT_TRUE(Text("F", "fonts/Default.asset.json", R"({"$type": "FontAsset", "faceName": "Sans"})", error)) << error;
  // A description that is not a prefab still has to be valid JSON, so the cut-off text fails under
  // the same path that was just accepted.
  EXPECT_FALSE(Text("F", "fonts/Default.asset.json", "{\"$type\": ", error));
}

// Runs the check through the whole content build. The message then starts with the real source
// path, and a refused prefab must leave no output folder behind.
TEST(ContentCheckTest, BundleBuildRefusesABadPrefabAndWritesNothing) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "src/ui.bundle/assets/resources/UI/A.prefab",
                      "{\"components\": [{\"$type\": \"Text\", \"fontsize\": 3}]}");
  std::string error;
  EXPECT_FALSE(QuonApp::BuildContent(dir / "src", dir / "out", error));
  // The slash binds tighter than the plus, so the folder path is formed first and the rest is
  // appended to it as plain text.
  EXPECT_EQ(error, dir / "src" +
                       "/ui.bundle/assets/resources/UI/A.prefab:1:35: Text has no field \"fontsize\" (did you "
                       "mean \"fontSize\"?)");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// A bundle source whose atlas "icons" holds the sprites "coin" and "gem".
void WriteIcons(QuonTest::TempDir& dir, const std::string& prefab) {
  // The atlas and the prefab lie in UI, but the texture lies in art, so the atlas finds
  // "icons.ppm" by its file name and not by a path next to itself.
  const std::string root = dir / "src/ui.bundle/assets/resources/";
  // A 2 by 1 binary PPM: one red pixel, then one green. The length 6 is given because the pixel
  // data contains zero bytes, and a plain literal would end at the first of them.
  QuonTest::WriteFile(root + "art/icons.ppm", std::string("P6\n2 1\n255\n") + std::string("\xff\0\0\0\xff\0", 6));
  // Each sprite covers one pixel: "coin" the red one at x 0, "gem" the green one at x 1.
  QuonTest::WriteFile(root + "UI/icons.spriteatlas", R"({"$name": "icons", "texture": {"$asset": "icons.ppm"},
    "sprites": [{"name": "coin", "rect": [0, 0, 1, 1]}, {"name": "gem", "rect": [1, 0, 1, 1]}]})");
  // A valid description that is no atlas, for the case that asks for a sprite of "notes.asset".
  QuonTest::WriteFile(root + "UI/notes.asset.json", R"({"$type": "Notes"})");
  QuonTest::WriteFile(root + "UI/A.prefab", prefab);
  // Makes art.bundle a real bundle without an atlas, so naming it fails for the missing atlas and
  // not for a missing bundle.
  QuonTest::WriteFile(dir / "src/art.bundle/readme.txt", "no atlas here");
}

// The two references name the same atlas differently: by bare file name, and by full path in
// another letter case. Both must resolve, one on the root object and one on a child, so the lookup
// has to reach nested nodes too.
TEST(ContentCheckTest, PrefabSpriteOfAnAtlasResolvesWhenBuilt) {
  QuonTest::TempDir dir;
  WriteIcons(dir, R"({"components": [{"$type": "Image", "sprite": {"$asset": "icons.spriteatlas", "$sprite": "gem"}}],
    "children": [{"name": "Hero", "components": [
      {"$type": "SpriteRenderer", "sprite": {"$asset": "assets/resources/ui/ICONS.spriteatlas", "$sprite": "coin"}}]}]})");
  std::string error;
  ASSERT_TRUE(QuonApp::BuildContent(dir / "src", dir / "out", error)) << error;
  Engine::Player player{Engine::PlayerConfig{}};
  auto bundle = Engine::AssetBundle::Open(dir / "out/ui.bundle");
  ASSERT_NE(bundle, nullptr);
  auto atlas = bundle->LoadAsset<Engine::SpriteAtlas>("icons.spriteatlas");
  auto prefab = bundle->LoadAsset<Engine::ObjectTemplate>("A.prefab");
  ASSERT_TRUE(atlas && prefab);
  auto made = prefab->Instantiate();
  const auto gem = made->GetComponent<Engine::Image>()->sprite;
  ASSERT_NE(gem, nullptr);
  // Compares identity, not content: the prefab must hold the very sprite the atlas hands out, not
  // a second copy of it.
  EXPECT_EQ(gem, atlas->GetSprite("gem"));
  // Six bytes for two RGB pixels, the same as in the PPM source, so the picture came through build
  // and load unchanged.
  EXPECT_EQ(gem->texture->GetRawTextureData(), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  auto* hero = made->transform()->Find("Hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->gameObject()->GetComponent<Engine::SpriteRenderer>()->sprite, atlas->GetSprite("coin"));
  // The call is made on the class and not on this bundle, so it ends the state that would
  // otherwise outlast this test in the same process.
  Engine::AssetBundle::CloseAll(true);
}

// The column shows which part is at fault. The text put before each sprite field takes 45
// characters, so the object itself starts at 46, the "$asset" value at 57 and, after
// "icons.spriteatlas", the "$sprite" value at 89. A wrong atlas is thus reported at 57 and a wrong
// sprite at 89. Sprite names differ by letter case, unlike the atlas path in the test above.
TEST(ContentCheckTest, PrefabSpriteOfAnAtlasNamesThePlaceOfAMissingAtlasOrSprite) {
  struct Case {
    const char* what;
    const char* sprite;  // the Image's sprite field
    const char* error;   // after "A.prefab:"
  } cases[] = {
      {"no such atlas", R"({"$asset": "icon.spriteatlas", "$sprite": "gem"})",
       "1:57: no sprite atlas \"icon.spriteatlas\" in ui.bundle (did you mean \"icons.spriteatlas\"?)"},
      {"no such atlas in the bundle named",
       R"({"$asset": "icons.spriteatlas", "$bundle": "art.bundle", "$sprite": "gem"})",
       "1:57: no sprite atlas \"icons.spriteatlas\" in art.bundle"},
      {"no such sprite", R"({"$asset": "icons.spriteatlas", "$sprite": "gen"})",
       "1:89: sprite atlas \"assets/resources/UI/icons.spriteatlas\" has no sprite \"gen\" (did you mean \"gem\"?)"},
      {"sprite names match by case", R"({"$asset": "icons.spriteatlas", "$sprite": "Coin"})",
       "1:89: sprite atlas \"assets/resources/UI/icons.spriteatlas\" has no sprite \"Coin\" (did you mean \"coin\"?)"},
      {"not an atlas", R"({"$asset": "notes.asset", "$sprite": "gem"})",
       "1:57: \"assets/resources/UI/notes.asset\" is not a sprite atlas, so \"$sprite\" cannot name one of its "
       "sprites"},
      {"sprite not a name", R"({"$asset": "icons.spriteatlas", "$sprite": 3})",
       "1:46: Image.sprite must be asset reference, not an object"},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder, so the check that `out` does not exist cannot be affected by
    // an earlier case.
    QuonTest::TempDir dir;
    WriteIcons(dir, std::string(R"({"components": [{"$type": "Image", "sprite": )") + c.sprite + "}]}");
    std::string error;
    EXPECT_FALSE(QuonApp::BuildContent(dir / "src", dir / "out", error)) << c.what;
    EXPECT_EQ(error, dir / "src" + "/ui.bundle/assets/resources/UI/A.prefab:" + c.error) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.what;
  }
  // Another bundle's atlas is not known when this one is built: left to the load.
  std::string error;
  // The description is checked by itself here, with no bundle contents to look in, so a
  // well-formed reference passes even though nothing called "x" or "y" exists.
  EXPECT_TRUE(Text("F", "UI/A.prefab",
                   R"({"components": [{"$type": "Image", "sprite": {"$asset": "x", "$bundle": "b", "$sprite": "y"}}]})",
                   error))
      << error;
}

}  // namespace
