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
void VectorProperty(QuonLua::LuaClass<RectTransform>& bound, const char* name) {
  bound.Property(
      name,
      [](const RectTransform& t) {
        return std::vector<float>{(t.*Member).x, (t.*Member).y};
      },
      [](RectTransform& t, std::vector<float> v) {
        if (v.size() != 2) throw QuonLua::LuaArgError(2, "{x, y} expected");
        t.*Member = {v[0], v[1]};
      });
}

}  // namespace

void RegisterLuaRectTransform(QuonLua::LuaEnv& env) {
  QuonLua::LuaClass<RectTransform> bound(env, "Engine.RectTransform");
  VectorProperty<&RectTransform::anchorMin>(bound, "anchorMin");
  VectorProperty<&RectTransform::anchorMax>(bound, "anchorMax");
  VectorProperty<&RectTransform::pivot>(bound, "pivot");
  VectorProperty<&RectTransform::anchoredPosition>(bound, "anchoredPosition");
  VectorProperty<&RectTransform::sizeDelta>(bound, "sizeDelta");
  // The laid-out rectangle in the parent's space: x, y, width, height.
  bound.Method("GetRect", [](const RectTransform& t) {
    const Engine::Rect r = t.rect();
    return std::tuple<float, float, float, float>(r.x, r.y, r.width, r.height);
  });
  RegisterComponentPusher<RectTransform>();
}

}  // namespace QuonCore::Api
