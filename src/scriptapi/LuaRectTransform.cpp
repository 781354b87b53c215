/*
 * Lets scripts read and set a UI object's layout as plain number lists. One template makes a
 * property from each Vector2 member, and GetRect adds the computed rectangle, which can be read
 * but not set. The values are copied in both directions.
 */
#include "LuaRectTransform.h"

#include <tuple>
#include <vector>

#include "LuaComponentRef.h"
#include "engine/ui/RectTransform.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {
namespace {

using Engine::RectTransform;
using Engine::Vector2;

// A vector field as {x, y}.
template <Vector2 RectTransform::*Member>
void VectorProperty(QuonLua::LuaClass<RectTransform>& bound, const char* name, const char* text) {
  // The member is a template argument, so the two lambdas need no capture and each field gets its
  // own pair.
  bound.Property(
      name,
      [](const RectTransform& t) {
        // This is a fresh list: t.pivot[1] = 0 changes only the copy, while t.pivot = {0, 0.5}
        // sets the field.
        return std::vector<float>{(t.*Member).x, (t.*Member).y};
      },
      [](RectTransform& t, std::vector<float> v) {
        // Checked before either element is read, so {1} or {1, 2, 3} raises a Lua argument error
        // and leaves the field unchanged.
        if (v.size() != 2) throw QuonLua::LuaArgError(2, "{x, y} expected");
        t.*Member = {v[0], v[1]};
      },
      {text, {}, {}, {"number[]"}});
}

}  // namespace

void RegisterLuaRectTransform(QuonLua::LuaEnv& env) {
  QuonLua::LuaClass<RectTransform> bound(env, "Engine.RectTransform",
                                         "A UI object's placement in its parent's rectangle");
  VectorProperty<&RectTransform::anchorMin>(bound, "anchorMin", "{x, y}: the lower-left anchor, 0..1 of the parent");
  VectorProperty<&RectTransform::anchorMax>(bound, "anchorMax", "{x, y}: the upper-right anchor, 0..1 of the parent");
  VectorProperty<&RectTransform::pivot>(bound, "pivot", "{x, y}: the point it turns and scales about, 0..1 of itself");
  VectorProperty<&RectTransform::anchoredPosition>(bound, "anchoredPosition",
                                                   "{x, y}: the pivot's offset from the anchors");
  VectorProperty<&RectTransform::sizeDelta>(bound, "sizeDelta", "{x, y}: the size beyond the anchors' span");
  bound.Method("GetRect",
               [](const RectTransform& t) {
                 // Returned as four separate numbers, not as a table.
                 const Engine::Rect r = t.rect();
                 return std::tuple<float, float, float, float>(r.x, r.y, r.width, r.height);
               },
               {.text = "The laid-out rectangle, relative to the pivot", .returns = "x, y, width, height"});
  RegisterComponentPusher<RectTransform>();
}

}  // namespace QuonCore::Api
