#include "LuaScrollbar.h"

#include "LuaComponentRef.h"
#include "engine/ui/Scrollbar.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaScrollbar(QuonLua::LuaEnv& env) {
  using Engine::Scrollbar;
  QuonLua::LuaEnum<Scrollbar::Direction>(env, "Engine.Scrollbar.Direction", "Which way the value grows")
      .Value("LeftToRight", Scrollbar::Direction::LeftToRight, "0 at the left")
      .Value("RightToLeft", Scrollbar::Direction::RightToLeft, "0 at the right")
      .Value("BottomToTop", Scrollbar::Direction::BottomToTop, "0 at the bottom")
      .Value("TopToBottom", Scrollbar::Direction::TopToBottom, "0 at the top");
  QuonLua::LuaClass<Scrollbar>(env, "Engine.Scrollbar", "A bar with a handle the user drags")
      .Property("interactable", &Scrollbar::interactable, {"whether it takes input"})
      .Property(
          "direction", [](const Scrollbar& s) { return s.direction; },
          [](Scrollbar& s, Scrollbar::Direction d) { s.direction = d; }, {"which way the value grows"})
      .Property("numberOfSteps", &Scrollbar::numberOfSteps, {"distinct positions; 0 or 1 is continuous"})
      .Property("value", &Scrollbar::value, &Scrollbar::set_value,
                {"the handle's position, 0..1; setting it tells the listeners"})
      .Property("size", &Scrollbar::size, &Scrollbar::set_size, {"the handle's share of the bar, 0..1"})
      .Method("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify,
              {"Sets the value without telling the listeners", {{"value", "0..1"}}})
      .Method("AddValueListener",
              [](Scrollbar& s, QuonLua::LuaCallback<void(float)> f) {
                if (f) s.onValueChanged.AddListener(QuonLua::MakeCallback<void(float)>(std::move(f)));
              },
              {"Adds a function called each time the value changes", {{"listener", "", {}, {"value"}}}})
      .Method("RemoveAllListeners", [](Scrollbar& s) { s.onValueChanged.RemoveAllListeners(); },
              {"Drops every value listener"});
  RegisterComponentPusher<Scrollbar>();
}

}  // namespace QuonCore::Api
