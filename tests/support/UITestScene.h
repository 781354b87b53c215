/*
 * Builds a player, a canvas and an event system in one object, so a test can hang rectangles under
 * the canvas and ask what lies beneath a point. Input goes in through the event system, and
 * Recorder, added to an object, turns the handler calls it gets into lines of a vector the test
 * owns. Several recorders may share one vector, which then shows the order of events across
 * objects. The log must outlive the recorders that write to it.
 */
#pragma once
// A 1280x720 screen with a root canvas at scale 1 and helpers that place UI objects
// by their screen rectangle, for tests that drive the event system.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace UITest {

// The size has to match the reference resolution set in Scene; change one without the other and
// canvas units stop being screen pixels.
inline Engine::PlayerConfig ScreenConfig() {
  Engine::PlayerConfig config;
  config.screenWidth = 1280;
  config.screenHeight = 720;
  return config;
}

struct Scene {
  // Declared first, so the player exists before the constructor body creates objects and is
  // destroyed after the canvas pointer is released.
  Engine::Player player{ScreenConfig()};
  std::shared_ptr<Engine::GameObject> canvas;
  // Not owned by the scene; it is set once the constructor has called Ensure().
  Engine::EventSystem* events = nullptr;

  Scene() {
    canvas = Engine::GameObject::Create("Canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    // Both ratios come out as 1, 1280 / 1280 and 720 / 720, so rectangles given to Add can be
    // tapped at the same numbers.
    canvas->AddComponent<Engine::CanvasScaler>()->referenceResolution = {1280, 720};
    events = Engine::EventSystem::Ensure();
  }

  // An object under `parent` (the canvas by default) whose rectangle is (x, y, w, h)
  // in its parent's space measured from the parent's bottom-left corner.
  std::shared_ptr<Engine::GameObject> Add(const std::string& name, float x, float y, float w, float h,
                                          Engine::GameObject* parent = nullptr, bool image = true) {
    auto o = Engine::GameObject::Create(name);
    o->transform()->SetParent((parent ? parent : canvas.get())->transform());
    auto rt = o->AddComponent<Engine::RectTransform>();
    // With both anchors on one point, sizeDelta is the size itself, and the zero pivot makes
    // anchoredPosition the bottom-left corner: (200, 0, 100, 100) covers x from 200 to 300 and y
    // from 0 to 100.
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = {x, y};
    rt->sizeDelta = {w, h};
    // Pass false when the test adds a graphic of its own, such as a RaycastImage.
    if (image) o->AddComponent<Engine::Image>();
    return o;
  }
  // Keeps the order of RaycastAll, whose first entry tests read as the topmost object. The list is
  // empty when nothing is hit, so check that before calling front().
  std::vector<std::string> HitNames(Engine::Vector2 p) const {
    std::vector<std::string> names;
    for (const auto& r : events->RaycastAll(p)) names.push_back(r.gameObject()->name());
    return names;
  }
};

// Logs every UI event it receives as "name:event".
class Recorder : public Engine::Component,
                 public Engine::IPointerEnterHandler,
                 public Engine::IPointerExitHandler,
                 public Engine::IPointerDownHandler,
                 public Engine::IPointerUpHandler,
                 public Engine::IPointerClickHandler,
                 public Engine::IInitializePotentialDragHandler,
                 public Engine::IBeginDragHandler,
                 public Engine::IDragHandler,
                 public Engine::IEndDragHandler,
                 public Engine::IDropHandler,
                 public Engine::IScrollHandler,
                 public Engine::ISelectHandler,
                 public Engine::IDeselectHandler,
                 public Engine::IMoveHandler,
                 public Engine::ISubmitHandler,
                 public Engine::ICancelHandler {
 public:
  // Keeps only the pointer, so the vector has to stay alive and in place while events can still
  // arrive.
  explicit Recorder(std::vector<std::string>* log) : log_(log) {}
  void OnPointerEnter(Engine::PointerEventData&) override { Add("enter"); }
  void OnPointerExit(Engine::PointerEventData&) override { Add("exit"); }
  void OnPointerDown(Engine::PointerEventData&) override { Add("down"); }
  void OnPointerUp(Engine::PointerEventData&) override { Add("up"); }
  void OnPointerClick(Engine::PointerEventData&) override { Add("click"); }
  void OnInitializePotentialDrag(Engine::PointerEventData&) override { Add("init"); }
  void OnBeginDrag(Engine::PointerEventData&) override { Add("begin"); }
  void OnDrag(Engine::PointerEventData&) override { Add("drag"); }
  void OnEndDrag(Engine::PointerEventData&) override { Add("end"); }
  void OnDrop(Engine::PointerEventData&) override { Add("drop"); }
  void OnScroll(Engine::PointerEventData&) override { Add("scroll"); }
  void OnSelect(Engine::BaseEventData&) override { Add("select"); }
  void OnDeselect(Engine::BaseEventData&) override { Add("deselect"); }
  void OnMove(Engine::AxisEventData&) override { Add("move"); }
  void OnSubmit(Engine::BaseEventData&) override { Add("submit"); }
  void OnCancel(Engine::BaseEventData&) override { Add("cancel"); }

 private:
  // The name is read when the event arrives, giving lines such as "Ok:down".
  void Add(const char* what) { log_->push_back(gameObject()->name() + ":" + what); }
  std::vector<std::string>* log_;
};

}  // namespace UITest
