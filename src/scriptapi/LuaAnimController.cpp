#include "LuaAnimController.h"

#include <memory>
#include <optional>
#include <string>

#include "animation/AnimController.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "lua/LuaBind.h"
#include "resource/ResHelper.h"

namespace QuonCore::Api {

namespace {

using Game::Animation::AnimController;
using Game::Animation::AnimInfoSet;

// Accepts null, so a failed scene lookup can be passed in unchecked and comes out as no
// controller.
std::shared_ptr<AnimController> ControllerOf(Engine::GameObject* object) {
  return object ? object->GetComponentInChildren<AnimController>() : nullptr;
}

}  // namespace

void RegisterLuaAnimController(QuonLua::LuaEnv& env) {
  QuonLua::LuaClass<AnimInfoSet>(env, "Game.Animation.AnimInfoSet", "A model's list of animation states")
      .Property("defaultAnimation", [](const AnimInfoSet& s) { return s.defaultAnimation; },
                {"the state Play() without a name plays"})
      .Property("count", [](const AnimInfoSet& s) { return static_cast<int32_t>(s.animations.size()); },
                {"how many states"})
      .Method("IsAnimExist", [](const AnimInfoSet& s, const std::string& name) { return s.IsAnimExist(name); },
              {"Whether a state of that name exists", {{"name"}}});

  const QuonLua::LuaParam state{"name", "the state's name (nothing happens for an empty or unknown one)"};
  const QuonLua::LuaParam startTime{"startTime", "seconds into the state; 0 when nil"};
  QuonLua::LuaClass<AnimController>(env, "Game.Animation.AnimController",
                                    "The component that plays a model's animation states by name")
      .Function(
          "Find", [](const std::string& path) { return ControllerOf(Engine::GameObject::Find(path)); },
          {"The controller of the active scene object at a name or \"a/b\" path, or of its first descendant that has "
           "one",
           {{"path"}},
           "nil when there is none"})
      .Function("LoadModel",
                [](const std::string& path, QuonLua::LuaCallback<void(std::shared_ptr<AnimController>)> callback) {
                  ResHelper::ResLoadAsync(path,
                                          [callback = std::move(callback)](
                                              const std::string&, const QuonCore::Resource::AssetObject& obj,
                                              QuonCore::Resource::LoadErrorCode, const QuonCore::Resource::LoadArg&) {
                                            std::shared_ptr<AnimController> controller;
                                            if (auto tmpl = std::dynamic_pointer_cast<Engine::ObjectTemplate>(obj)) {
                                              if (auto instance = tmpl->Instantiate())
                                                controller = ControllerOf(instance.get());
                                            }
                                            if (callback) callback.Call(controller);
                                          });
                },
                {"Loads a model template, makes an instance of it and calls back with its controller",
                 {{"path", "the template's resource path"},
                  {"callback", "gets nil when the template does not load or has no controller", {}, {"controller"}}}})
      .Property(
          "animInfoSet", [](const AnimController& c) { return c.animInfoSet; },
          [](AnimController& c, std::shared_ptr<AnimInfoSet> set) { c.animInfoSet = std::move(set); },
          {"the model's states; set it before Awake"})
      .Property("isPlaying", [](const AnimController& c) { return c.playing(); },
                {"whether the graph has been started"})
      .Method("Awake", &AnimController::Create,
              {"Builds the animation graph again (destroying the one before) and preloads; nothing plays yet"})
      .Method("Play",
              [](AnimController& c, std::optional<std::string> name, std::optional<float> startTime) {
                if (!name) {
                  c.Play();
                } else {
                  c.Play(*name, startTime.value_or(0));
                }
              },
              {.text = "Asks for a state, as its priority allows; without a name, the default animation",
               .params = {state, startTime},
               .overloads = {{}}})
      .Method("ForcePlay",
              [](AnimController& c, const std::string& name, std::optional<float> startTime) {
                c.ForcePlay(name, startTime.value_or(0));
              },
              {"Plays a state at once, whatever plays", {state, startTime}})
      .Method("CrossFade",
              [](AnimController& c, const std::string& name, float length, std::optional<float> startTime) {
                c.CrossFade(name, length, startTime.value_or(0));
              },
              {"Asks for a state fading in, as its priority allows",
               {state, {"length", "fade time in seconds"}, startTime}})
      .Method("ForceCrossFade",
              [](AnimController& c, const std::string& name, float length, std::optional<float> startTime) {
                c.ForceCrossFade(name, length, startTime.value_or(0));
              },
              {"Fades a state in at once, whatever plays", {state, {"length", "fade time in seconds"}, startTime}})
      .Method("ForceUpdate", &AnimController::ForceUpdate,
              {"Shows a state's pose at a time, paused", {state, {"time", "seconds into the state"}}})
      .Method("Stop",
              [](AnimController& c, std::optional<std::string> name) {
                if (name) {
                  c.Stop(*name);
                } else {
                  c.Stop();
                }
              },
              {.text = "Stops one state; without a name, every state",
               .params = {{"name", "the state's name"}},
               .overloads = {{}}})
      .Method("SetSpeed", &AnimController::SetSpeed,
              {"Sets a state's playback speed", {state, {"speed", "1 is normal"}}})
      .Method("AddAnimEvent", &AnimController::AddAnimEvent,
              {"Adds an event the listener gets once, in the frame the state's time passes `time`",
               {state, {"eventId", "what the listener is given"}, {"time", "seconds into the state"}}})
      .Method("ClearAnimEvents", &AnimController::ClearAnimEvents, {"Drops a state's events", {state}})
      .Method("ClearAllAnimEvents", &AnimController::ClearAllAnimEvents, {"Drops every state's events"})
      .Method("SetAnimEventListener",
              [](AnimController& c, QuonLua::LuaCallback<void(int32_t)> listener) {
                c.SetAnimEventListener(QuonLua::MakeCallback<void(int32_t)>(std::move(listener)));
              },
              {"Sets the function the events are given to", {{"listener", "nil for none", {}, {"eventId"}}}})
      .Method("Pause", &AnimController::Pause, {"Has no effect"})
      .Method("Resume", &AnimController::Resume, {"Has no effect"})
      .Method("ClearData", &AnimController::ClearData,
              {"Stops everything, drops events and listener and freezes updates, for a model put aside"})
      .Method("BindCom", &AnimController::BindCom, {"Unfreezes updates after ClearData"})
      .Method("GetLength", &AnimController::GetLength, {"A state's length", {state}, "seconds; 0 when unknown"})
      .Method("GetForceLength", &AnimController::GetForceLength,
              {"How long a state keeps lower priorities out", {state}, "seconds; the largest float for stopAtEnd"})
      .Method("GetPath", &AnimController::GetPath, {"A state's clip path", {state}, "empty when unknown"})
      .Method("HadAnim", &AnimController::HadAnim, {"Whether a state of that name exists", {state}})
      .Method("HadLoadAnim", &AnimController::HadLoadAnim, {"Whether a state's clip is in the clip cache", {state}})
      .Method(
          "SetPreloadCallback",
          [](AnimController& c, QuonLua::LuaCallback<void()> callback) {
            c.SetPreloadCallback(QuonLua::MakeCallback<void()>(std::move(callback)));
          },
          {"Sets the function called once the preloaded clips are in (at once when none is pending)", {{"callback"}}});
}

}  // namespace QuonCore::Api
