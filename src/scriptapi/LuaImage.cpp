/*
 * Binds the image classes of the UI and the enumerations that steer how an image is filled.
 * Setters write the field and then mark the graphic dirty, as a bare write would leave the old
 * picture on screen until something else caused a rebuild. Each drawing class is given the shared
 * members through GraphicMembers and is tied to Engine.Graphic with Extends. The concrete classes
 * also register a component pusher, so a component found at run time reaches Lua as its own class.
 */
#include "LuaImage.h"

#include <memory>
#include <vector>

#include "LuaComponentRef.h"
#include "LuaGraphic.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "lua/LuaBind.h"
#include "ui/NoDrawGraphic.h"

namespace QuonCore::Api {

using Engine::Graphic;

void RegisterLuaImage(QuonLua::LuaEnv& env) {
  using Engine::Image;
  // The members every graphic shares, once, for the classes that extend it.
  QuonLua::LuaClass<Graphic> graphic(env, "Engine.Graphic", "A UI element that draws: the base of images and texts");
  // Graphic gets the members for scripts that hold the base class; this does not give them to
  // Image or RawImage, which are filled separately below.
  GraphicMembers(graphic);
  QuonLua::LuaEnum<Image::Type>(env, "Engine.Image.Type", "How an image fills its rectangle")
      .Value("Simple", Image::Type::Simple, "the sprite stretched over it")
      .Value("Sliced", Image::Type::Sliced, "nine-sliced: borders kept, the middle stretched")
      .Value("Filled", Image::Type::Filled, "a part, as fillMethod and fillAmount say");
  QuonLua::LuaEnum<Image::FillMethod>(env, "Engine.Image.FillMethod", "How a Filled image grows")
      .Value("Horizontal", Image::FillMethod::Horizontal, "across")
      .Value("Vertical", Image::FillMethod::Vertical, "up or down")
      .Value("Radial90", Image::FillMethod::Radial90, "a quarter turn about a corner")
      .Value("Radial180", Image::FillMethod::Radial180, "a half turn about an edge's middle")
      .Value("Radial360", Image::FillMethod::Radial360, "a full turn about the centre");
  QuonLua::LuaClass<Image> image(env, "Engine.Image", "A UI image showing a sprite");
  // The base is bound above, before the classes that extend it name it.
  image.Extends<Graphic>();
  GraphicMembers(image)
      .Property(
          "sprite", [](const Image& i) { return i.sprite; },
          [](Image& i, std::shared_ptr<Engine::Sprite> s) {
            // A new sprite can change more than the shape, such as the texture drawn, so
            // everything is marked dirty and not just the vertices.
            i.sprite = std::move(s);
            i.SetAllDirty();
          },
          {"the sprite shown; nil for none"})
      .Property(
          "type", [](const Image& i) { return i.type; },
          [](Image& i, Image::Type t) {
            // The type changes only how the rectangle is cut into vertices, so the lighter mark is
            // enough; the fill setters below do the same.
            i.type = t;
            i.SetVerticesDirty();
          },
          {"how it fills its rectangle"})
      .Property(
          "fillMethod", [](const Image& i) { return i.fillMethod; },
          [](Image& i, Image::FillMethod m) {
            i.fillMethod = m;
            i.SetVerticesDirty();
          },
          {"how a Filled image grows"})
      .Property(
          "fillOrigin", [](const Image& i) { return i.fillOrigin; },
          [](Image& i, int32_t o) {
            // The number is stored as given, with no range check here. Its meaning depends on
            // fillMethod, so a script that changes the method should set the origin again.
            i.fillOrigin = o;
            i.SetVerticesDirty();
          },
          {"where the fill starts: an edge or corner number, as the fill method counts them"})
      .Property(
          "fillClockwise", [](const Image& i) { return i.fillClockwise; },
          [](Image& i, bool c) {
            i.fillClockwise = c;
            i.SetVerticesDirty();
          },
          {"whether a radial fill turns clockwise"})
      .Property("fillAmount", &Image::fillAmount, &Image::set_fillAmount, {"how much is shown, 0..1 (clamped)"})
      .Property("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold,
                {"pixels with less alpha take no hits; above 1 the image takes none"});
  // This also enters Image among the engine object classes, so IsNull works on it.
  RegisterComponentPusher<Image>();

  using Engine::RawImage;
  QuonLua::LuaClass<RawImage> raw(env, "Engine.RawImage", "A UI image showing a whole texture");
  raw.Extends<Graphic>();
  GraphicMembers(raw)
      .Property(
          "texture", [](const RawImage& r) { return r.texture2D(); },
          [](RawImage& r, std::shared_ptr<Engine::Texture2D> t) {
            // The field takes the texture while the getter goes through texture2D(), so the two
            // sides are not the same member.
            r.texture = std::move(t);
            r.SetAllDirty();
          },
          {"the texture shown; nil when none (or not a plain texture)"})
      .Property(
          "uvRect",
          [](const RawImage& r) {
            return std::vector<float>{r.uvRect.x, r.uvRect.y, r.uvRect.width, r.uvRect.height};
          },
          [](RawImage& r, std::vector<float> v) {
            // The length is checked before the four reads below, which would otherwise run past
            // the end of a short list. The 2 is the value's place among the setter's parameters,
            // after the object.
            if (v.size() != 4) throw QuonLua::LuaArgError(2, "{x, y, width, height} expected");
            // For example, {0, 0, 0.5, 1} shows the left half of the texture over the whole
            // rectangle.
            r.uvRect = {v[0], v[1], v[2], v[3]};
            r.SetVerticesDirty();
          },
          {"{x, y, width, height}: the part of the texture shown, in texture coordinates", {}, {}, {"number[]"}});
  RegisterComponentPusher<RawImage>();

  using UI::NoDrawGraphic;
  // It draws nothing, so it is bound without GraphicMembers and Extends: scripts find
  // raycastTarget on it but no color.
  QuonLua::LuaClass<NoDrawGraphic>(env, "QuonCore.UI.NoDrawGraphic", "An invisible graphic that takes pointer hits")
      .Property("raycastTarget", &NoDrawGraphic::raycastTarget, {"whether it takes pointer hits"});
  // Without this a component of this exact type would read as nil in Lua.
  RegisterComponentPusher<NoDrawGraphic>();
}

}  // namespace QuonCore::Api
