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

std::shared_ptr<AnimController> ControllerOf(Engine::GameObject* object) {
  return object ? object->GetComponentInChildren<AnimController>() : nullptr;
}

}  // namespace

void RegisterLuaAnimController(QuonLua::LuaEnv& env) {
  QuonLua::LuaClass<AnimInfoSet>(env, "Game.Animation.AnimInfoSet")
      .Property("defaultAnimation", [](const AnimInfoSet& s) { return s.defaultAnimation; })
      .Property("count", [](const AnimInfoSet& s) { return static_cast<int32_t>(s.animations.size()); })
      .Method("IsAnimExist", [](const AnimInfoSet& s, const std::string& name) { return s.IsAnimExist(name); });

  QuonLua::LuaClass<AnimController>(env, "Game.Animation.AnimController")
      // The controller of the active scene object at a name or "a/b" path (or of its
      // first descendant that has one); nil when there is none.
      .Function("Find", [](const std::string& path) { return ControllerOf(Engine::GameObject::Find(path)); })
      // Loads the model template at a resource path, makes an instance of it and calls
      // back with its controller (nil when the template does not load or has none).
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
                })
      .Property(
          "animInfoSet", [](const AnimController& c) { return c.animInfoSet; },
          [](AnimController& c, std::shared_ptr<AnimInfoSet> set) { c.animInfoSet = std::move(set); })
      .Property("isPlaying", [](const AnimController& c) { return c.playing(); })
      .Method("Awake", &AnimController::Create)
      // Play() plays the default animation; Play(name, startTime) a state.
      .Method("Play",
              [](AnimController& c, std::optional<std::string> name, std::optional<float> startTime) {
                if (!name) {
                  c.Play();
                } else {
                  c.Play(*name, startTime.value_or(0));
                }
              })
      .Method("ForcePlay", [](AnimController& c, const std::string& name,
                              std::optional<float> startTime) { c.ForcePlay(name, startTime.value_or(0)); })
      .Method("CrossFade", [](AnimController& c, const std::string& name, float length,
                              std::optional<float> startTime) { c.CrossFade(name, length, startTime.value_or(0)); })
      .Method("ForceCrossFade",
              [](AnimController& c, const std::string& name, float length, std::optional<float> startTime) {
                c.ForceCrossFade(name, length, startTime.value_or(0));
              })
      .Method("ForceUpdate", &AnimController::ForceUpdate)
      // Stop() stops every state; Stop(name) one.
      .Method("Stop",
              [](AnimController& c, std::optional<std::string> name) {
                if (name) {
                  c.Stop(*name);
                } else {
                  c.Stop();
                }
              })
      .Method("SetSpeed", &AnimController::SetSpeed)
      .Method("AddAnimEvent", &AnimController::AddAnimEvent)
      .Method("ClearAnimEvents", &AnimController::ClearAnimEvents)
      .Method("ClearAllAnimEvents", &AnimController::ClearAllAnimEvents)
      // The listener gets the event id.
      .Method("SetAnimEventListener",
              [](AnimController& c, QuonLua::LuaCallback<void(int32_t)> listener) {
                c.SetAnimEventListener(QuonLua::MakeCallback<void(int32_t)>(std::move(listener)));
              })
      .Method("Pause", &AnimController::Pause)
      .Method("Resume", &AnimController::Resume)
      .Method("ClearData", &AnimController::ClearData)
      .Method("BindCom", &AnimController::BindCom)
      .Method("GetLength", &AnimController::GetLength)
      .Method("GetForceLength", &AnimController::GetForceLength)
      .Method("GetPath", &AnimController::GetPath)
      .Method("HadAnim", &AnimController::HadAnim)
      .Method("HadLoadAnim", &AnimController::HadLoadAnim)
      .Method("SetPreloadCallback", [](AnimController& c, QuonLua::LuaCallback<void()> callback) {
        c.SetPreloadCallback(QuonLua::MakeCallback<void()>(std::move(callback)));
      });
}

}  // namespace QuonCore::Api
