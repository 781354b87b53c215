#pragma once
#include <vector>

#include "engine/ui/Graphic.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

// A colour as Lua reads it, {r, g, b, a} in 0..1, and back (alpha 1 when left out).
inline std::vector<float> ColorToLua(const Engine::Color& c) { return {c.r, c.g, c.b, c.a}; }
inline Engine::Color ColorFromLua(std::vector<float> c, int argument) {
  if (c.size() != 3 && c.size() != 4) throw QuonLua::LuaArgError(argument, "{r, g, b} or {r, g, b, a} expected");
  c.resize(4, 1.0f);
  return {c[0], c[1], c[2], c[3]};
}

// What every UI graphic shows to Lua: `color` and `raycastTarget`. Bound on each class
// that extends Engine.Graphic, as a bound class finds only its own members.
template <class G>
QuonLua::LuaClass<G>& GraphicMembers(QuonLua::LuaClass<G>& bound) {
  return bound
      .Property(
          "color", [](const G& g) { return ColorToLua(g.color); },
          [](G& g, std::vector<float> c) {
            g.color = ColorFromLua(std::move(c), 2);
            g.SetVerticesDirty();
          },
          {"the tint, {r, g, b, a} in 0..1; alpha 1 when left out"})
      .Property("raycastTarget", &G::raycastTarget, {"whether it takes pointer hits"});
}

}  // namespace QuonCore::Api
