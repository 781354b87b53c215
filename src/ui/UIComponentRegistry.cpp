/*
 * Registers the framework's UI components with the engine's template system under the names that
 * templates use. RegisterAll gives each type a name, a description and a list of field
 * descriptors; a descriptor joins a field name to a member pointer or a reader function, with a
 * default written as text and a short meaning. Two small function templates cover the filtering
 * event handlers and the components without fields. RegisterFrameworkUITypes is the entry point
 * and runs the whole list once per process.
 */
#include "UIComponentRegistry.h"

#include <mutex>

#include "AutoFit.h"
#include "ButtonScale.h"
#include "CanvasShowSize.h"
#include "EventHandlers.h"
#include "NoDrawGraphic.h"
#include "RaycastImage.h"
#include "ResetBgSize.h"
#include "UIEventThrough.h"
#include "animation/AnimationComponentTypes.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SpriteAtlas.h"

namespace QuonCore::UI {
namespace {

using Engine::ComponentTypes;
using Engine::InstanceRefs;
using Engine::SerializedValue;

using namespace Engine::ComponentFields;

// T needs an eventId member, which the three handlers registered this way inherit from
// FilteringHandler. With the default of 0, a handler forwards nothing until a template or
// SetListenEvent sets some bits.
template <typename T>
void RegisterFiltering(const char* name, const char* meaning) {
  ComponentTypes::Register<T>(
      name, meaning,
      Fields<T>{Int<T>("eventId", &T::eventId, "0",
                       "bit mask of the QuonCore.UI.EventId codes forwarded to the callback; 0 forwards none")});
}

// Registers the type with an empty field list. The callback of an event handler is not a template
// field; code has to supply it through SetCallback.
template <typename T>
void RegisterPlain(const char* name, const char* meaning) {
  ComponentTypes::Register<T>(name, meaning, Fields<T>{});
}

void RegisterAll() {
  RegisterFiltering<PointerHandler>("PointerHandler", "hands pointer enter, exit, down, up and click to a callback");
  RegisterFiltering<DragHandler>("DragHandler", "hands drag events to a callback");
  RegisterFiltering<SelectHandler>("SelectHandler", "hands select events to a callback");
  RegisterPlain<ScrollHandler>("ScrollHandler", "hands scroll events to a callback");
  RegisterPlain<MoveHandler>("MoveHandler", "hands move (arrow key) events to a callback");
  RegisterPlain<SubmitHandler>("SubmitHandler", "hands submit events to a callback");
  RegisterPlain<CancelHandler>("CancelHandler", "hands cancel events to a callback");
  // The default texts repeat the member initialisers in the class (1.1, 1.1 and 0.3), so change
  // both together.
  ComponentTypes::Register<ButtonScale>(
      "ButtonScale", "grows a button while it is pressed",
      Fields<ButtonScale>{
          Float<ButtonScale>("scaleX", &ButtonScale::scaleX, "1.1", "horizontal scale while pressed"),
          Float<ButtonScale>("scaleY", &ButtonScale::scaleY, "1.1", "vertical scale while pressed"),
          Float<ButtonScale>("duration", &ButtonScale::duration, "0.3", "seconds the scaling takes"),
          Custom<ButtonScale>("trans", Engine::FieldKind::ObjectRef, "", "the object scaled; its own when left out",
                              [](ButtonScale& b, const SerializedValue& v, const InstanceRefs& refs) {
                                // Stores the object's transform, not the object. If the reference
                                // resolves to nothing, trans keeps its value, and Awake fills in
                                // the component's own transform when that is null.
                                if (auto* t = refs.ResolveAs<Engine::GameObject>(v)) b.trans = t->transform();
                              })});
  // Has no fields because the scale is worked out from the two rectangles each time the component
  // is enabled.
  RegisterPlain<AutoFit>("AutoFit", "scales its object so its rectangle covers its parent's");
  ComponentTypes::Register<NoDrawGraphic>(
      "NoDrawGraphic", "a graphic that draws nothing and still takes pointer events",
      Fields<NoDrawGraphic>{Bool<NoDrawGraphic>("raycastTarget", &NoDrawGraphic::raycastTarget, "true",
                                                "whether pointer events hit it")});
  using Game::UI::RaycastImage;
  // The first three fields are inherited members; only RaycastMidPos and HoleRadius are declared
  // by RaycastImage. HoleRadius is a half size: 0.05 makes the hole span a tenth of the width and
  // of the height.
  ComponentTypes::Register<RaycastImage>(
      "RaycastImage", "an image with a hole that passes pointer events through to what lies below",
      Fields<RaycastImage>{
          Bool<RaycastImage>("raycastTarget", &RaycastImage::raycastTarget, "true", "whether pointer events hit it"),
          Custom<RaycastImage>(
              "sprite", Engine::FieldKind::AssetRef, "",
              "the sprite: a sprite asset, or {\"$asset\": ATLAS, \"$sprite\": NAME} for one of an atlas",
              [](RaycastImage& i, const SerializedValue& v, const InstanceRefs&) {
                // A field that yields no sprite leaves the image's current one in place instead of
                // clearing it.
                if (auto sprite = Engine::SpriteAtlas::SpriteOfField(v)) i.sprite = sprite;
              }),
          Float<RaycastImage>("alphaHitTestMinimumThreshold", &RaycastImage::alphaHitTestMinimumThreshold, "0",
                              "pointer hits need at least this alpha"),
          Vec3<RaycastImage>("RaycastMidPos", &RaycastImage::RaycastMidPos, "[0, 0, 0]",
                             "centre of the hole, local coordinates"),
          Float<RaycastImage>("HoleRadius", &RaycastImage::HoleRadius, "0.05",
                              "half size of the hole, as a part of the image's width and height")});
  ComponentTypes::Register<UIEventThrough>(
      "UIEventThrough", "passes pointer presses, releases and clicks on to the UI object underneath",
      Fields<UIEventThrough>{
          Bool<UIEventThrough>("bPointerDown", &UIEventThrough::bPointerDown, "true", "passes presses"),
          Bool<UIEventThrough>("bPointerUp", &UIEventThrough::bPointerUp, "true", "passes releases"),
          Bool<UIEventThrough>("bPointerClick", &UIEventThrough::bPointerClick, "true", "passes clicks")});
  // The width is applied every frame, so a template that leaves newWidth out gives the children a
  // width of 0.
  ComponentTypes::Register<CanvasShowSize>("CanvasShowSize", "sets every direct child's width to newWidth each frame",
                                           Fields<CanvasShowSize>{Float<CanvasShowSize>(
                                               "newWidth", &CanvasShowSize::newWidth, "0", "the children's width")});
  // Needs no fields: it reads the screen size and the scaler of the object named Canvas when it
  // starts.
  RegisterPlain<ResetBgSize>("ResetBgSize",
                             "makes a background fill the canvas height on screens narrower than the reference "
                             "resolution, keeping its aspect");
  RegisterAnimationComponentTypes();
}

}  // namespace

// Can be called repeatedly and from several places, UIBehaviourGroup::RegisterType among them.
// Nothing that RegisterAll runs may call back into this function, because a nested call_once on
// the same flag would deadlock.
void RegisterFrameworkUITypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace QuonCore::UI
