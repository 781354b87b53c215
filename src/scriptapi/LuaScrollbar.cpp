/*
 * Makes the engine's scroll bar scriptable from Lua. The direction enumeration is bound first,
 * then the class, whose accessors and listener calls act on the C++ object itself, and last the
 * component pusher for the same type.
 */
#include "LuaScrollbar.h"

#include "LuaComponentRef.h"
#include "engine/ui/Scrollbar.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaScrollbar(QuonLua::LuaEnv& env) {
  using Engine::Scrollbar;
  QuonLua::LuaEnum<Scrollbar::Direction>(env, "Engine.Scrollbar.Direction")
      .Value("LeftToRight", Scrollbar::Direction::LeftToRight)
      .Value("RightToLeft", Scrollbar::Direction::RightToLeft)
      .Value("BottomToTop", Scrollbar::Direction::BottomToTop)
      .Value("TopToBottom", Scrollbar::Direction::TopToBottom);
  QuonLua::LuaClass<Scrollbar>(env, "Engine.Scrollbar")
      .Property("interactable", &Scrollbar::interactable)
      .Property(
          "direction", [](const Scrollbar& s) { return s.direction; },
          [](Scrollbar& s, Scrollbar::Direction d) { s.direction = d; })
      .Property("numberOfSteps", &Scrollbar::numberOfSteps)
      .Property("value", &Scrollbar::value, &Scrollbar::set_value)
      .Property("size", &Scrollbar::size, &Scrollbar::set_size)
      .Method("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify)
      // fn(value), each time the value changes.
      .Method("AddValueListener",
              [](Scrollbar& s, QuonLua::LuaCallback<void(float)> f) {
                // An empty callback is ignored, so nil never becomes a listener.
                // RemoveAllListeners is the only removal bound, which means a script cannot take
                // back a single function it has added.
                if (f) s.onValueChanged.AddListener(QuonLua::MakeCallback<void(float)>(std::move(f)));
              })
      .Method("RemoveAllListeners", [](Scrollbar& s) { s.onValueChanged.RemoveAllListeners(); });
  RegisterComponentPusher<Scrollbar>();
}

}  // namespace QuonCore::Api
