/*
 * Holds the starting content of a new game as string constants and returns it as a list of paths
 * and texts; writing them is left to the caller. NewGameFiles joins two kinds of text: constants
 * that go out unchanged, and JSON made with the library, which is how the caller's identifier and
 * name get in. The constants refer to each other by asset path and node name, so a path in the
 * returned list, a `$asset` reference and a name the Lua script looks up have to change together.
 */
#include "NewGameTemplate.h"

#include <nlohmann/json.hpp>

#include "QuonSettings.h"

namespace QuonApp {
namespace {

// `screen` is nil until the first Update, which makes that call build the screen and later ones do
// nothing. The lookups 'Start' and 'Start/Label' must match the node names in kMainPrefab.
// GameLoading.Hide() comes last, after the screen is loaded and its button is wired. The counter
// is raised before it is shown, so the first tap reads "Tapped 1".
const char* const kMainLua =
    R"lua(-- Entry module. The framework runs `require 'main'` once the launch is done, then calls
-- main.Update(dt) every frame (main.LateUpdate() and main.FixedUpdate() too, when defined).
-- In development mode `quon run` loads the scripts from this folder, so an edit shows on
-- the next run (at once under `quon run --watch`).
main = {}

local UI = QuonCore.UI
local screen
local taps = 0

local function ShowScreen()
  -- UI/Main.prefab is content/ui.bundle/assets/resources/UI/Main.prefab.
  screen = UI.UIPrefabLoader.Show('UI/Main.prefab')
  local button = screen:FindChild('Start'):GetComponent('Button')
  local label = screen:FindChild('Start/Label'):GetComponent('Text')
  button:AddClickListener(function()
    taps = taps + 1
    label.text = 'Tapped ' .. taps
    print('start tapped ' .. taps)
  end)
  GameLoading.Hide()
end

function main.Update(dt)
  if screen == nil then
    ShowScreen()
    print('game ready')
  end
end

return main
)lua";

// Not valid JSON until @TITLE@ is replaced: the mark stands without quotes because NewGameFiles
// puts in a complete JSON string, quotes and escapes included. Anchors from [0, 0] to [1, 1] with
// a zero sizeDelta stretch a node over its parent, as for the background and the button's label;
// the title and the button have a fixed size and an offset instead. kMainLua finds the nodes Start
// and Label by name.
const char* const kMainPrefab = R"json({
  "name": "Main",
  "components": [{"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
  "children": [
    {"name": "Background", "components": [
      {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"$type": "Image", "color": [0.1, 0.12, 0.18, 1]}]},
    {"name": "Title", "components": [
      {"$type": "RectTransform", "anchoredPosition": [0, 120], "sizeDelta": [900, 80]},
      {"$type": "Text", "text": @TITLE@, "fontSize": 48, "alignment": 4}]},
    {"name": "Start", "components": [
      {"$type": "RectTransform", "anchoredPosition": [0, -60], "sizeDelta": [260, 80]},
      {"$type": "Image", "color": [0.85, 0.55, 0.15, 1]},
      {"$type": "Button"}],
     "children": [
      {"name": "Label", "components": [
        {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"$type": "Text", "text": "Start", "fontSize": 32, "alignment": 4}]}]}
  ]
}
)json";

// The launch screen: UIBehaviourGroup items 2-6 are the tips, the progress bar, the
// background (Android/loadingbg.ktx) and the two version labels.
const char* const kLoadingPrefab = R"json({
  "name": "LoginLoading",
  "components": [
    {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    {"$type": "UIBehaviourGroup", "items": [
      {"id": 2, "compType": "Text", "comp": {"$object": "Tips", "$component": "Text"}},
      {"id": 3, "compType": "Slider", "comp": {"$object": "ProgressBar", "$component": "Slider"}},
      {"id": 4, "compType": "RawImage", "comp": {"$object": "Background", "$component": "RawImage"}},
      {"id": 5, "compType": "Text", "comp": {"$object": "Version", "$component": "Text"}},
      {"id": 6, "compType": "Text", "comp": {"$object": "Version2", "$component": "Text"}}]}],
  "children": [
    {"name": "Background", "components": [
      {"$type": "RectTransform", "sizeDelta": [1280, 720]},
      {"$type": "RawImage"}]},
    {"name": "Tips", "components": [
      {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "anchoredPosition": [0, 70], "sizeDelta": [-80, 36]},
      {"$type": "Text", "text": "", "fontSize": 22}]},
    {"name": "ProgressBar", "components": [
      {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "anchoredPosition": [0, 40], "sizeDelta": [-80, 18]},
      {"$type": "Slider", "minValue": 0, "maxValue": 1, "value": 0, "interactable": false,
       "fillRect": {"$object": "ProgressBar/Fill", "$component": "RectTransform"}}],
     "children": [
      {"name": "Fill", "components": [
        {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"$type": "Image", "color": [0.95, 0.7, 0.2, 1]}]}]},
    {"name": "Version", "components": [
      {"$type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "anchoredPosition": [-20, 8], "sizeDelta": [300, 26]},
      {"$type": "Text", "text": "", "fontSize": 18, "alignment": 8}]},
    {"name": "Version2", "components": [
      {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [20, 8], "sizeDelta": [300, 26]},
      {"$type": "Text", "text": "", "fontSize": 18}]}]
}
)json";

// Gives the two bars a name and a colour but no size or position.
const char* const kBlackBorderPrefab = R"json({
  "name": "BlackBorderView",
  "components": [{"$type": "RectTransform"}],
  "children": [
    {"name": "Left", "components": [{"$type": "Image", "color": [0, 0, 0, 1]}]},
    {"name": "Right", "components": [{"$type": "Image", "color": [0, 0, 0, 1]}]}
  ]
}
)json";

// The framework's dialog (failed launch steps, quit questions): title, message, button.
const char* const kNotifyPrefab = R"json({
  "name": "NotifyView",
  "components": [
    {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    {"$type": "NotifyView",
     "TitleComp": {"$object": "Panel/Title", "$component": "Text"},
     "MessageComp": {"$object": "Panel/Message", "$component": "Text"},
     "OperateBtnComp": {"$object": "Panel/Buttons/Button", "$component": "Button"}}
  ],
  "children": [
    {"name": "Mask", "components": [
      {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"$type": "Image", "color": [0, 0, 0, 0.6]}]},
    {"name": "Panel", "components": [
      {"$type": "RectTransform", "sizeDelta": [640, 360]},
      {"$type": "Image", "color": [0.16, 0.18, 0.22, 1]}],
     "children": [
      {"name": "Title", "components": [
        {"$type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
         "anchoredPosition": [0, -16], "sizeDelta": [-40, 48]},
        {"$type": "Text", "text": "", "fontSize": 32}]},
      {"name": "Message", "components": [
        {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-60, -170]},
        {"$type": "Text", "fontSize": 24}]},
      {"name": "Buttons", "components": [
        {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
         "anchoredPosition": [0, 24], "sizeDelta": [-40, 64]}],
       "children": [
        {"name": "Button", "components": [
          {"$type": "RectTransform", "sizeDelta": [180, 64]},
          {"$type": "Image", "color": [0.85, 0.55, 0.15, 1]},
          {"$type": "Button"}],
         "children": [
          {"name": "Label", "components": [
            {"$type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"$type": "Text", "text": "OK", "fontSize": 26}]}]}]}]}
  ]
}
)json";

// The font path is relative to assets/resources of font.bundle and leaves out the .json ending
// under which NewGameFiles stores kTextSettings. The persistent names are bundle folders below
// content/; ui.bundle is not among them.
const char* const kContentManifest = R"json({
  "fontInfos": [{"path": "Fonts/TextSettings.asset", "lang": ""}],
  "persistent": ["shader.bundle", "font.bundle"]
}
)json";

// These `$asset` paths start at the bundle's own folder, not at assets/resources:
// fonts/Default.asset is the file content/font.bundle/fonts/Default.asset.json. The lower-case
// fonts folder is a different one from the Fonts folder that holds this text.
const char* const kTextSettings = R"json({
  "$type": "TextRenderingSettings",
  "defaultFontAsset": {"$asset": "fonts/Default.asset"},
  "defaultStyleSheet": {"$asset": "fonts/Styles.asset"}
}
)json";

// Describes the font by face name and point size alone; it refers to no font file or glyph table.
const char* const kDefaultFont =
    R"json({"$type": "FontAsset", "$name": "Default SDF", "faceName": "Sans", "pointSize": 36}
)json";

// An empty style list, present so that defaultStyleSheet in kTextSettings has an asset to refer
// to.
const char* const kStyles = R"json({"$type": "StyleSheet", "$name": "Default Style Sheet", "styles": []}
)json";

// Ties the shader bundle together: the three paths are the files made from kShaderVariants,
// kUIShader and kSpriteShader, relative to content/shader.bundle.
const char* const kShaders = R"json({
  "$type": "ShaderCollection",
  "shaderVariantCollection": {"$asset": "shaders/ui.shadervariants"},
  "shaders": [{"$asset": "shaders/UIDefault.shader"}, {"$asset": "shaders/SpriteDefault.shader"}]
}
)json";

// The keyword is spelled the same way in the second variant of kShaderVariants; a rename has to
// cover both.
const char* const kUIShader = R"json({"$name": "UI/Default", "renderQueue": 3000, "keywords": ["UNITY_UI_CLIP_RECT"]}
)json";
const char* const kSpriteShader = R"json({"$name": "Sprites/Default", "renderQueue": 3000}
)json";
// Lists the UI shader twice, without and with its clipping keyword. The sprite shader declares no
// keywords and has no variant here.
const char* const kShaderVariants = R"json({
  "variants": [
    {"shader": {"$asset": "shaders/UIDefault.shader"}, "passType": "Normal", "keywords": []},
    {"shader": {"$asset": "shaders/UIDefault.shader"}, "passType": "Normal", "keywords": ["UNITY_UI_CLIP_RECT"]}
  ]
}
)json";

// Replaces each occurrence of `from`. The search goes on behind the inserted text, so a
// replacement that itself contains `from`, such as a game named "@TITLE@", is not expanded again
// and the loop ends. `from` must not be empty, as an empty string is found at any position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// Both arguments must be valid UTF-8, because dump() throws on other bytes. Quotes and backslashes
// in them need no care: they reach the output through the JSON library, which escapes them. A name
// of My "Best" Game becomes "My \"Best\" Game" in the prefab.
std::vector<TemplateFile> NewGameFiles(const std::string& identifier, const std::string& name) {
  // ordered_json writes the keys in the order given here. versionName has to agree with
  // "appversion" in the update configuration below, which repeats 1.0.0 as a literal.
  const nlohmann::ordered_json app = {{"identifier", identifier},
                                      {"versionName", "1.0.0"},
                                      {"metaData", nlohmann::ordered_json::object()},
                                      {"screen",
                                       {{"width", 1280},
                                        {"height", 720},
                                        {"orientation", "landscape"},
                                        {"referenceWidth", 1280},
                                        {"referenceHeight", 720}}},
                                      {"frameRate", {{"vSyncCount", 0}, {"targetFrameRate", 30}}}};
  // Content version 1 of application 1.0.0; `quon build --server URL` adds the addresses
  // a shipped game fetches its updates from.
  const nlohmann::ordered_json update = {
      {"product", QuonSettings::PRODUCT_CODE}, {"version", 1}, {"appversion", "1.0.0"}};
  // What follows assets/resources/ is the path the script passes to the prefab loader, so moving
  // this folder means changing kMainLua too.
  const std::string ui = "content/ui.bundle/assets/resources/UI/";
  // The paths are relative, which lets New place them in its staging folder. Nothing here depends
  // on the order of the entries, but two entries with one path would make the later text replace
  // the earlier.
  return {
      {"app.json", app.dump(2) + "\n"},
      {"scripts/main.lua", kMainLua},
      {ui + "Main.prefab", Replace(kMainPrefab, "@TITLE@", nlohmann::json(name).dump())},
      {"content/content.json", kContentManifest},
      {"content/font.bundle/assets/resources/Fonts/TextSettings.asset.json", kTextSettings},
      {"content/font.bundle/fonts/Default.asset.json", kDefaultFont},
      {"content/font.bundle/fonts/Styles.asset.json", kStyles},
      {"content/shader.bundle/assets/resources/shader.asset.json", kShaders},
      {"content/shader.bundle/shaders/UIDefault.shader", kUIShader},
      {"content/shader.bundle/shaders/SpriteDefault.shader", kSpriteShader},
      {"content/shader.bundle/shaders/ui.shadervariants", kShaderVariants},
      {"builtin/Builtin/UI/Login/LoginLoading.prefab", kLoadingPrefab},
      {"builtin/Builtin/UI/Screen/BlackBorderView.prefab", kBlackBorderPrefab},
      {"builtin/Builtin/UI/Notify/NotifyView.prefab", kNotifyPrefab},
      {"package/develop", "Development mode: the launch skips the update server. `quon build` leaves this out.\n"},
      {"package/Android/Update/update.json", update.dump(2) + "\n"},
  };
}

}  // namespace QuonApp
