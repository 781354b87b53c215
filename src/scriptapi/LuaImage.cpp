/*
 * Binds the Image, RawImage and NoDrawGraphic components to Lua. Image and RawImage take their
 * common properties from GraphicMembers and then add their own. The setters written as lambdas
 * store the field and then mark the graphic dirty, a step that any new setter assigning a drawn
 * field needs too. Each class finally registers a component pusher, so that components of that
 * exact type reach scripts as the class bound here.
 */
#include "LuaImage.h"

#include <memory>
#include <vector>

#include "LuaComponentRef.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "lua/LuaBind.h"
#include "ui/NoDrawGraphic.h"

namespace QuonCore::Api {
namespace {

using Engine::Graphic;

// What every graphic shows to Lua: `color` as {r, g, b, a} in 0..1 (alpha 1 when left
// out) and `raycastTarget`.
template <class G>
QuonLua::LuaClass<G>& GraphicMembers(QuonLua::LuaClass<G>& bound) {
  // The chain is returned so that the caller can go on adding the properties of its own class.
  return bound
      .Property(
          "color",
          [](const G& g) {
            return std::vector<float>{g.color.r, g.color.g, g.color.b, g.color.a};
          },
          [](G& g, std::vector<float> c) {
            // Brings the list to exactly four entries, which keeps the indexes below in range: {1,
            // 0, 0} becomes {1, 0, 0, 1}, {0.5} becomes {0.5, 1, 1, 1}, and a fifth entry is
            // dropped.
            c.resize(4, 1.0f);
            g.color = {c[0], c[1], c[2], c[3]};
            g.SetVerticesDirty();
          })
      .Property("raycastTarget", &G::raycastTarget);
}

}  // namespace

void RegisterLuaImage(QuonLua::LuaEnv& env) {
  using Engine::Image;
  QuonLua::LuaEnum<Image::Type>(env, "Engine.Image.Type")
      .Value("Simple", Image::Type::Simple)
      .Value("Sliced", Image::Type::Sliced)
      .Value("Filled", Image::Type::Filled);
  QuonLua::LuaEnum<Image::FillMethod>(env, "Engine.Image.FillMethod")
      .Value("Horizontal", Image::FillMethod::Horizontal)
      .Value("Vertical", Image::FillMethod::Vertical)
      .Value("Radial90", Image::FillMethod::Radial90)
      .Value("Radial180", Image::FillMethod::Radial180)
      .Value("Radial360", Image::FillMethod::Radial360);
  // A named variable, because GraphicMembers takes a non-const reference and a temporary cannot
  // bind to it.
  QuonLua::LuaClass<Image> image(env, "Engine.Image");
  GraphicMembers(image)
      .Property(
          "sprite", [](const Image& i) { return i.sprite; },
          [](Image& i, std::shared_ptr<Engine::Sprite> s) {
            i.sprite = std::move(s);
            // A new sprite can bring another texture as well as another shape, so everything is
            // marked; the fill and type setters below change only the shape and mark the vertices.
            i.SetAllDirty();
          })
      .Property(
          "type", [](const Image& i) { return i.type; },
          [](Image& i, Image::Type t) {
            i.type = t;
            i.SetVerticesDirty();
          })
      .Property(
          "fillMethod", [](const Image& i) { return i.fillMethod; },
          [](Image& i, Image::FillMethod m) {
            i.fillMethod = m;
            i.SetVerticesDirty();
          })
      .Property(
          "fillOrigin", [](const Image& i) { return i.fillOrigin; },
          [](Image& i, int32_t o) {
            i.fillOrigin = o;
            i.SetVerticesDirty();
          })
      .Property(
          "fillClockwise", [](const Image& i) { return i.fillClockwise; },
          [](Image& i, bool c) {
            i.fillClockwise = c;
            i.SetVerticesDirty();
          })
      .Property("fillAmount", &Image::fillAmount, &Image::set_fillAmount)
      .Property("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold);
  // Also registers Image as an engine object class, which lets EngineObjectApi.IsNull recognise a
  // destroyed one.
  RegisterComponentPusher<Image>();

  using Engine::RawImage;
  QuonLua::LuaClass<RawImage> raw(env, "Engine.RawImage");
  GraphicMembers(raw)
      // The texture shown; nil when none (or not a plain texture).
      .Property(
          "texture", [](const RawImage& r) { return r.texture2D(); },
          [](RawImage& r, std::shared_ptr<Engine::Texture2D> t) {
            // The setter accepts only a Texture2D, though the getter has to allow for a texture of
            // another kind and then gives nil.
            r.texture = std::move(t);
            r.SetAllDirty();
          })
      // {x, y, width, height} in texture coordinates.
      .Property(
          "uvRect",
          [](const RawImage& r) {
            return std::vector<float>{r.uvRect.x, r.uvRect.y, r.uvRect.width, r.uvRect.height};
          },
          [](RawImage& r, std::vector<float> v) {
            // Unlike a color, a rectangle has no defaults for left-out entries, so {0, 0, 1}
            // raises an error and leaves the old uvRect in place.
            if (v.size() != 4) throw QuonLua::LuaArgError(2, "{x, y, width, height} expected");
            r.uvRect = {v[0], v[1], v[2], v[3]};
            r.SetVerticesDirty();
          });
  RegisterComponentPusher<RawImage>();

  using UI::NoDrawGraphic;
  // Does not go through GraphicMembers, so scripts see no `color` on this class.
  QuonLua::LuaClass<NoDrawGraphic>(env, "QuonCore.UI.NoDrawGraphic")
      .Property("raycastTarget", &NoDrawGraphic::raycastTarget);
  RegisterComponentPusher<NoDrawGraphic>();
}

}  // namespace QuonCore::Api
