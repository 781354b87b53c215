// The Lua UI from Lua: a template's parts found by number, handlers and controls wired
// to Lua functions, events injected through the engine's event system.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "UITestScene.h"
#include "engine/assets/ObjectTemplate.h"
#include "scriptapi/ScriptApi.h"
#include "ui/UIBehaviourGroup.h"

namespace {

// Sets up one screen for each test from a template, under the scene's canvas. The tests then work
// in three steps: Lua finds the parts and attaches functions, C++ injects taps and keys, and Eval
// reads back what the Lua functions logged.
class LuaUITest : public QuonTest::LuaFixture {
 protected:
  // Built together with the fixture object, so the canvas is already there when SetUp instantiates
  // the template under it.
  UITest::Scene scene;
  std::shared_ptr<Engine::GameObject> screen;

  void SetUp() override {
    // The template names UIBehaviourGroup by a string, so the type is registered before the
    // template is built.
    QuonCore::UI::UIBehaviourGroup::RegisterType();
    using V = Engine::SerializedValue;
    // The serialized form of the layout that Scene::Add makes: anchors and pivot at the
    // bottom-left corner, so x, y, w and h are plain canvas units.
    auto rect = [](float x, float y, float w, float h) {
      return V::MakeObject({{"$type", V::String("RectTransform")},
                            {"anchorMin", V::MakeArray({V::Int(0), V::Int(0)})},
                            {"anchorMax", V::MakeArray({V::Int(0), V::Int(0)})},
                            {"pivot", V::MakeArray({V::Int(0), V::Int(0)})},
                            {"anchoredPosition", V::MakeArray({V::Float(x), V::Float(y)})},
                            {"sizeDelta", V::MakeArray({V::Float(w), V::Float(h)})}});
    };
    // One entry of the group's items. The path is relative to the template's root, so "Ok" means
    // the child of that name, and type picks the component on it.
    auto item = [](int id, const char* kind, const char* path, const char* type) {
      return V::MakeObject({{"id", V::Int(id)}, {"compType", V::String(kind)}, {"comp", V::SceneObject(path, type)}});
    };
    // A component with no fields given, which leaves it at its defaults.
    auto type = [](const char* t) { return V::MakeObject({{"$type", V::String(t)}}); };
    // The three children are 100 wide and start at x = 0, 200 and 400, so taps at x = 50, 250 and
    // 450 each land on a different one. Items 1 and 2 both point at "Ok", whose Button and
    // PointerHandler therefore see the same tap.
    auto t = Engine::ObjectTemplate::FromFields(
        "Screen",
        V::MakeObject(
            {{"components",
              V::MakeArray({rect(0, 0, 1280, 720),
                            V::MakeObject({{"$type", V::String("UIBehaviourGroup")},
                                           {"items", V::MakeArray({item(1, "Button", "Ok", "Button"),
                                                                   item(2, "PointerHandler", "Ok", "PointerHandler"),
                                                                   item(3, "Toggle", "Tab", "Toggle"),
                                                                   item(4, "InputField", "Name", "InputField")})}})})},
             {"children",
              V::MakeArray({V::MakeObject({{"name", V::String("Ok")},
                                           {"components", V::MakeArray({rect(0, 0, 100, 100), type("Image"),
                                                                        type("Button"), type("PointerHandler")})}}),
                            V::MakeObject({{"name", V::String("Tab")},
                                           {"components",
                                            V::MakeArray({rect(200, 0, 100, 100), type("Image"), type("Toggle")})}}),
                            V::MakeObject({{"name", V::String("Name")},
                                           {"components", V::MakeArray({rect(400, 0, 100, 100), type("Image"),
                                                                        type("InputField")})}})})}}));
    // The parent is the canvas, which is why the scripts find this object as 'Canvas/Screen'.
    screen = t->Instantiate(scene.canvas->transform());
    // Has to come before a test's first Run, since the scripts start by reading QuonCore.UI.
    QuonCore::Api::RegisterAll(env);
  }
};

TEST_F(LuaUITest, TemplatePartsAndHandlersReachLuaCallbacks) {
  // log is a global because Eval reads it in a later chunk, where a local of this one would be
  // gone. The pointer handler listens for down and up only, so the click in the log comes from the
  // Button alone.
  Run(R"(
    local UI = QuonCore.UI
    log = {}
    local screen = Engine.GameObject.Find('Canvas/Screen')
    local group = UI.UIBehaviourGroup.Get(screen)
    local ok = group:GetItem(1)
    assert(ok.compType == UI.UICompType.Button and ok.id == 1)
    ok.comp:AddClickListener(function() log[#log + 1] = 'click' end)
    local pointer = group:GetItem(2).comp
    pointer:SetListenEvent(UI.EventId.POINTER_DOWN | UI.EventId.POINTER_UP)
    pointer:SetCallback(function(code, data) log[#log + 1] = code .. '@' .. math.floor(data.x) end)
    group:GetItem(3).comp:AddValueListener(function(on) log[#log + 1] = 'tab ' .. tostring(on) end)
    group:GetItem(4).comp:AddSubmitListener(function(text) log[#log + 1] = 'typed ' .. text end)
    assert(group:GetItem(9) == nil)
    assert(UI.UIBehaviourGroup.FindType(UI.UICompType.Toggle) == 'Engine::Toggle')
  )");
  // The press and the release give the handler's codes 4 and 8, each with x = 50, and the button's
  // click follows them.
  scene.events->Tap({50, 50});
  scene.events->Tap({250, 50});
  // Tapping the input field gives it the focus, so the text and the Return key below go to it and
  // end in a submit.
  scene.events->Tap({450, 50});
  scene.events->Text("hi");
  scene.events->Key("Return");
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "4@50,8@50,click,tab true,typed hi");
  // A part destroyed on its own reads as nil; the others still answer.
  Engine::GameObject::Destroy(screen->transform()->Find("Tab")->gameObject());
  // The item itself must still be found: if GetItem returned nil here, reading comp from it would
  // raise an error instead of giving true.
  EXPECT_EQ(
      Eval<bool>("QuonCore.UI.UIBehaviourGroup.Get(Engine.GameObject.Find('Canvas/Screen')):GetItem(3).comp == nil"),
      true);
}

// Items built from Lua take id, kind, component and scene object in that order, and nil is
// accepted for the last two. A GameObject in the component's place is refused with an error, which
// pcall catches so that its text can be checked. Reading action back must give the very function
// that was set, because Lua compares functions by identity.
TEST_F(LuaUITest, ScriptsMakeItemsAndSetHandlerActionsAsFields) {
  Run(R"(
    local UI = QuonCore.UI
    log = {}
    local ok = Engine.GameObject.Find('Canvas/Screen/Ok')
    local pointer = ok:GetComponent('PointerHandler')
    local item = UI.UIBehaviourItem.New(12, UI.UICompType.PointerHandler, pointer, ok)
    assert(item.id == 12 and item.compType == UI.UICompType.PointerHandler)
    assert(item.comp == pointer and item.sceneObject == ok)
    local bare = UI.UIBehaviourItem.New(13, UI.UICompType.SceneObject, nil, nil)
    assert(bare.comp == nil and bare.sceneObject == nil)
    local bad, why = pcall(UI.UIBehaviourItem.New, 14, UI.UICompType.Button, ok, nil)
    assert(not bad and why:find('component expected, got Engine.GameObject', 1, true), why)
    assert(pointer.action == nil)
    local f = function(code) log[#log + 1] = code end
    pointer.action = f
    assert(pointer.action == f)
    pointer.eventId = UI.EventId.POINTER_CLICK
  )");
  // The tap also brings a press and a release, but eventId is set to the click alone, so a single
  // 16 is logged.
  scene.events->Tap({50, 50});
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "16");
  Run("Engine.GameObject.Find('Canvas/Screen/Ok'):GetComponent('PointerHandler').action = nil");
  // With action set to nil the same tap must do nothing; a handler still attached would make the
  // log "16,16".
  scene.events->Tap({50, 50});
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "16");
}

}  // namespace
