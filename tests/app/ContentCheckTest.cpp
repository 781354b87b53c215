// What `quon bundle build` refuses in its sources, and where it says the fault lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "app/BundleCommand.h"
#include "app/ContentCheck.h"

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
    EXPECT_FALSE(Text("F", "UI/S.prefab", c.text, error)) << c.what;
    EXPECT_EQ(error, std::string("F:") + c.error) << c.what;
  }
}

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
  EXPECT_FALSE(Text("F", "fonts/Default.asset.json", "{\"$type\": ", error));
}

TEST(ContentCheckTest, BundleBuildRefusesABadPrefabAndWritesNothing) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "src/ui.bundle/assets/resources/UI/A.prefab",
                      "{\"components\": [{\"$type\": \"Text\", \"fontsize\": 3}]}");
  std::string error;
  EXPECT_FALSE(QuonApp::BuildContent(dir / "src", dir / "out", error));
  EXPECT_EQ(error, dir / "src" +
                       "/ui.bundle/assets/resources/UI/A.prefab:1:35: Text has no field \"fontsize\" (did you "
                       "mean \"fontSize\"?)");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

}  // namespace
