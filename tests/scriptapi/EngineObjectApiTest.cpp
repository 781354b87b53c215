// QuonCore.Api.EngineObjectApi.IsNull and QuonCore.Api.EventApi.ExcuteClickEventThrough
// from Lua, on a real UI scene.
#include <gtest/gtest.h>

#include <set>

#include "LuaTestSupport.h"
#include "UITestScene.h"
#include "animation/Model2DAsset.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/audio/AudioSource.h"
#include "scriptapi/LuaEngineObjectApi.h"
#include "scriptapi/ScriptApi.h"
#include "ui/UIBehaviourGroup.h"

namespace {

// The scene brings its own player, canvas and event system, so the tests work on real objects;
// SetUp only adds the script API.
struct EngineObjectApiTest : QuonTest::LuaFixture {
  UITest::Scene scene;
  void SetUp() override { QuonCore::Api::RegisterAll(env); }
  template <class T>
  void Global(const char* name, std::shared_ptr<T> value) {
    // Push leaves the value on the Lua stack and setglobal pops it, so the stack is level again
    // after each call.
    QuonLua::Push(env.state(), std::move(value));
    lua_setglobal(env.state(), name);
  }
};

TEST_F(EngineObjectApiTest, IsNullForNoneAndDestroyedObjectsOnly) {
  Global("live", Engine::GameObject::Create("Live"));
  auto doomed = Engine::GameObject::Create("Doomed");
  Global("doomed", doomed);
  Engine::GameObject::Destroy(doomed.get());
  // A frame passes first, so the query meets an object whose destruction is complete.
  scene.player.Step(1.0f / 30);
  Run(R"(
    local N = QuonCore.Api.EngineObjectApi.IsNull
    result = tostring(N(nil)) .. tostring(N(live)) .. tostring(N(doomed)) .. tostring(N({})) .. tostring(N(3))
  )");
  // The answers follow the argument order: nil is true, the live object false, the destroyed one
  // true. A plain table and a number are not engine objects, and they count as not null.
  EXPECT_EQ(Eval<std::string>("result").value_or(""), "truefalsetruefalsefalse");
}

TEST_F(EngineObjectApiTest, ClickPassesToTheFirstObjectBelowTheCurrentOne) {
  std::vector<std::string> log;
  auto panel = scene.Add("Panel", 100, 100, 200, 200);
  panel->AddComponent<UITest::Recorder>(&log);
  auto icon = scene.Add("Icon", 0, 0, 200, 200, panel.get());  // no handler: its parent takes the click
  auto overlay = scene.Add("Overlay", 0, 0, 1280, 720);
  overlay->AddComponent<UITest::Recorder>(&log);
  // Hits are listed front to back. The point lies inside the panel, which spans 100 to 300 on both
  // axes, and the overlay covers the whole screen.
  ASSERT_EQ(scene.HitNames({150, 150}), (std::vector<std::string>{"Overlay", "Icon", "Panel"}));

  auto e = std::make_shared<Engine::PointerEventData>(scene.events);
  e->position = {150, 150};
  // The front hit, Overlay, becomes the current object; the pass-through has to start from the one
  // after it.
  e->pointerCurrentRaycast = scene.events->RaycastAll(e->position).front();
  Global("ev", e);
  Run("QuonCore.Api.EventApi.ExcuteClickEventThrough(ev)");
  // Exactly one entry: Overlay is skipped, Icon hands the click to its parent Panel, and Panel is
  // not clicked again for its own place in the hit list.
  EXPECT_EQ(log, (std::vector<std::string>{"Panel:click"}));
  // Nothing below the current object: nothing runs.
  log.clear();
  // Outside the panel but still on the overlay, so the current object is also the last one hit.
  e->position = {1000, 600};
  e->pointerCurrentRaycast = scene.events->RaycastAll(e->position).front();
  Run("QuonCore.Api.EventApi.ExcuteClickEventThrough(ev)");
  EXPECT_TRUE(log.empty());
}

// A script that keeps an engine object past its destruction gets an error naming the
// call, whatever it calls: every method and property of every bound component, scene
// object and asset class. The scene objects are freed first (Scene::Compact), as two
// frames after a screen closes; a call that reached a component would read them.
TEST_F(EngineObjectApiTest, EveryUseOfADestroyedObjectRaisesNamingTheCall) {
  using Engine::SerializedValue;
  QuonCore::UI::UIBehaviourGroup::RegisterType();  // the framework's types too
  const auto Text = [](std::string text) { return SerializedValue::String(std::move(text)); };
  // One child per component type the templates know, each on a rect transform.
  SerializedValue::Array children;
  // The list comes from the registry, so a newly registered component type joins the walk without
  // a change here. The same list names the template's children and drives the lookup in Lua.
  const std::vector<std::string> types = Engine::ComponentTypes::Names();
  for (const auto& type : types) {
    SerializedValue::Array components{SerializedValue::MakeObject({{"$type", Text("RectTransform")}})};
    // Every child already has a RectTransform, so that type is not added a second time.
    if (type != "RectTransform") components.push_back(SerializedValue::MakeObject({{"$type", Text(type)}}));
    children.push_back(SerializedValue::MakeObject(
        {{"name", Text(type)}, {"components", SerializedValue::MakeArray(std::move(components))}}));
  }
  auto probes = Engine::ObjectTemplate::FromFields(
      "Probes", SerializedValue::MakeObject({{"children", SerializedValue::MakeArray(std::move(children))}}));
  // The canvas is the parent because the script below finds the instance by the path
  // Canvas/Probes.
  ASSERT_TRUE(probes->Instantiate(scene.canvas->transform()));
  auto texture = std::make_shared<Engine::Texture2D>(4, 4, Engine::TextureFormat::RGBA32, false, false);
  auto sprite = std::make_shared<Engine::Sprite>("sprite");
  auto clip = std::make_shared<Engine::AnimationClip>("clip");
  auto atlas = std::make_shared<Engine::SpriteAtlas>("atlas");
  auto material = std::make_shared<Engine::Material>("material");
  auto audioClip = std::make_shared<Engine::AudioClip>("audio", 800, 1, 8000, false);
  auto model2d = std::make_shared<Model2DAsset>();
  // Components that no template names.
  auto speaker = Engine::GameObject::Create("Speaker");
  auto audioSource = speaker->AddComponent<Engine::AudioSource>();
  Global("texture", texture);
  Global("sprite", sprite);
  Global("clip", clip);
  Global("atlas", atlas);
  Global("template", probes);
  // The same material again, this time typed as its base class, so the walk has an Engine::Object
  // as well as a Material.
  Global("object", std::static_pointer_cast<Engine::Object>(material));
  Global("material", material);
  Global("audioClip", audioClip);
  Global("model2d", model2d);
  Global("audioSource", audioSource);
  lua_createtable(env.state(), 0, 0);
  for (size_t i = 0; i < types.size(); ++i) {
    // The pushed string sits on top of the table, which is why the table is at -2; rawseti pops
    // the string. Lua lists start at 1, hence i + 1, or ipairs would miss the first type.
    QuonLua::Push(env.state(), types[i]);
    lua_rawseti(env.state(), -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setglobal(env.state(), "types");
  // Gathers one value per class into held, then destroys the probe tree. A type whose GetComponent
  // gives nothing is left out here, and the class check further down catches it if it should have
  // been walked. The single nil in the last assignment clears all ten globals, because Lua fills
  // missing values with nil, so held is what still refers to the objects.
  Run(R"(
    held = {texture, sprite, clip, atlas, template, object, material, audioClip, model2d, audioSource}
    local root = Engine.GameObject.Find("Canvas/Probes")
    for _, type in ipairs(types) do
      local c = root:FindChild(type):GetComponent(type)
      if c then held[#held + 1] = c end
    end
    held[#held + 1] = root:FindChild(types[1])
    heldObject = held[#held]
    root:Destroy()
    texture, sprite, clip, atlas, template, object, material, audioClip, model2d, audioSource = nil
    collectgarbage()
  )");
  // These assets are not children of the probe tree, so root:Destroy() does not reach them and
  // each is destroyed by hand.
  for (const auto& asset :
       std::initializer_list<Engine::Asset*>{texture.get(), sprite.get(), clip.get(), atlas.get(), probes.get(),
                                             material.get(), audioClip.get(), model2d.get()})
    Engine::Asset::Destroy(asset);
  // The test's own shared pointers would keep the objects in memory and hide a call that reads a
  // freed one.
  texture.reset(), sprite.reset(), clip.reset(), atlas.reset(), probes.reset(), material.reset();
  audioClip.reset(), model2d.reset(), audioSource.reset();
  Engine::GameObject::Destroy(speaker.get());
  speaker.reset();
  scene.player.Step(1.0f / 30);
  scene.player.Step(1.0f / 30);

  // Walks the three raw member tables of each held value's metatable, so members are found without
  // a list kept by hand. Methods get the object and no other argument, so the destroyed check must
  // come before any argument check, or a different error would be raised and counted as a failure.
  // For GameObject's Destroy the text must contain "calling 'Engine.GameObject.Destroy' on a
  // destroyed object". The fourth argument of find turns patterns off, because a dot in a name
  // would otherwise match any character.
  Run(R"(
    failures, classes, calls = {}, {}, 0
    for _, v in ipairs(held) do
      local mt = getmetatable(v)
      local class = rawget(mt, "__name")
      classes[class] = true
      local function expect(member, f)
        calls = calls + 1
        local ok, e = pcall(f)
        local want = "calling '" .. class .. "." .. member .. "' on a destroyed object"
        if ok or not tostring(e):find(want, 1, true) then
          failures[#failures + 1] = class .. "." .. member .. ": " .. (ok and "no error" or tostring(e))
        end
      end
      for name, f in next, rawget(mt, ".methods") do expect(name, function() return f(v) end) end
      for name in next, rawget(mt, ".getters") do expect(name, function() return v[name] end) end
      for name in next, rawget(mt, ".setters") do expect(name, function() v[name] = nil end) end
    end
    failures = table.concat(failures, "\n")
  )");
  // An empty string means no failures. The fallback "?" makes the check fail if the script never
  // set the result.
  EXPECT_EQ(Eval<std::string>("failures").value_or("?"), "");
  // The walk met every class that holds engine objects.
  for (const void* key : QuonCore::Api::EngineObjectClassKeys()) {
    // The expected names come from the binding's own class keys, so a class added there without an
    // object in held fails here by name.
    const std::string name = QuonLua::detail::ClassName(env.state(), key);
    EXPECT_EQ(Eval<bool>("classes['" + name + "']"), true) << name << " was not walked";
  }
  // An empty failure list proves nothing if the member tables were empty, so a minimum number of
  // calls is required too.
  EXPECT_GT(Eval<int>("calls").value_or(0), 200);  // the walk reached the whole API, not a corner of it
  // As an argument too.
  EXPECT_NE(ErrorOf("Game.TweenUtility.RemoveMoveTween(heldObject)")
                .find("bad argument #1 'obj' to 'Game.TweenUtility.RemoveMoveTween' (destroyed Engine.GameObject)"),
            std::string::npos)
      << ErrorOf("Game.TweenUtility.RemoveMoveTween(heldObject)");
}

}  // namespace
