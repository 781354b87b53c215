/*
 * Registers component types by name with the object-template system, giving those with authored
 * settings a function that copies template fields into the new component. RegisterFrameworkUITypes
 * is the entry point and runs RegisterAll once. The readers pass the component's current value as
 * the fallback, so class defaults serve for fields the template does not supply.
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
#include "engine/assets/ObjectTemplate.h"

namespace QuonCore::UI {
namespace {

using Engine::ComponentTypes;
using Engine::InstanceRefs;
using Engine::SerializedValue;

// Narrows the serialized value to the float the component fields use.
float F(const SerializedValue& v, float fallback) { return static_cast<float>(v.AsFloat(fallback)); }

// Shared by the handlers that filter events by mask; T must have an int32_t-compatible eventId
// member.
template <typename T>
void RegisterFiltering(const char* name) {
  ComponentTypes::Register<T>(name, [](T& h, const SerializedValue& f, const InstanceRefs&) {
    h.eventId = static_cast<int32_t>(f["eventId"].AsInt(h.eventId));
  });
}

// The strings are the type names templates refer to, so renaming one breaks templates that use it
// even if the C++ class keeps its name.
void RegisterAll() {
  RegisterFiltering<PointerHandler>("PointerHandler");
  RegisterFiltering<DragHandler>("DragHandler");
  RegisterFiltering<SelectHandler>("SelectHandler");
  // A null reader means the type has no fields to load from the template; the component keeps its
  // constructed state.
  ComponentTypes::Register<ScrollHandler>("ScrollHandler", nullptr);
  ComponentTypes::Register<MoveHandler>("MoveHandler", nullptr);
  ComponentTypes::Register<SubmitHandler>("SubmitHandler", nullptr);
  ComponentTypes::Register<CancelHandler>("CancelHandler", nullptr);
  ComponentTypes::Register<ButtonScale>("ButtonScale",
                                        [](ButtonScale& b, const SerializedValue& f, const InstanceRefs& refs) {
                                          b.scaleX = F(f["scaleX"], b.scaleX);
                                          b.scaleY = F(f["scaleY"], b.scaleY);
                                          b.duration = F(f["duration"], b.duration);
                                          // Templates name a scene object, while the component
                                          // wants its transform. An unresolved reference leaves
                                          // trans as it was.
                                          if (auto* t = refs.ResolveAs<Engine::GameObject>(f["trans"]))
                                            b.trans = t->transform();
                                        });
  ComponentTypes::Register<AutoFit>("AutoFit", nullptr);
  ComponentTypes::Register<NoDrawGraphic>("NoDrawGraphic",
                                          [](NoDrawGraphic& g, const SerializedValue& f, const InstanceRefs&) {
                                            g.raycastTarget = f["raycastTarget"].AsBool(g.raycastTarget);
                                          });
  ComponentTypes::Register<Game::UI::RaycastImage>(
      "RaycastImage", [](Game::UI::RaycastImage& i, const SerializedValue& f, const InstanceRefs&) {
        i.raycastTarget = f["raycastTarget"].AsBool(i.raycastTarget);
        // Assigned only when the field yields a sprite, so a missing or wrongly typed asset does
        // not clear the current one.
        if (auto sprite = f["sprite"].assetAs<Engine::Sprite>()) i.sprite = sprite;
        i.alphaHitTestMinimumThreshold = F(f["alphaHitTestMinimumThreshold"], i.alphaHitTestMinimumThreshold);
        // RaycastMidPos is in the image's local coordinates and HoleRadius is a fraction of its
        // size, not a length: 0.05 on a 200-wide image reaches 10 units to each side.
        i.RaycastMidPos = f["RaycastMidPos"].AsVector3(i.RaycastMidPos);
        i.HoleRadius = F(f["HoleRadius"], i.HoleRadius);
      });
  ComponentTypes::Register<UIEventThrough>("UIEventThrough",
                                           [](UIEventThrough& t, const SerializedValue& f, const InstanceRefs&) {
                                             t.bPointerDown = f["bPointerDown"].AsBool(t.bPointerDown);
                                             t.bPointerUp = f["bPointerUp"].AsBool(t.bPointerUp);
                                             t.bPointerClick = f["bPointerClick"].AsBool(t.bPointerClick);
                                           });
  ComponentTypes::Register<CanvasShowSize>("CanvasShowSize",
                                           [](CanvasShowSize& c, const SerializedValue& f, const InstanceRefs&) {
                                             c.newWidth = F(f["newWidth"], c.newWidth);
                                           });
  ComponentTypes::Register<ResetBgSize>("ResetBgSize", nullptr);
  RegisterAnimationComponentTypes();
}

}  // namespace

// The function-local flag makes repeated calls cheap and keeps each type from being registered
// again through this path.
void RegisterFrameworkUITypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace QuonCore::UI
