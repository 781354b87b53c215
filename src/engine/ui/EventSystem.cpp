/*
 * Turns injected pointer, key and text input into handler calls on UI objects. A pointer call
 * stores the new position in that pointer's record, raycasts the canvas roots of the current
 * scene, updates hover and then runs its press, drag or release steps on the same record, so a
 * down has to come before the moves and the up that belong to it. Keys and text skip the raycast
 * and go to the selected object. Records and the selection hold objects weakly, so one that a
 * handler destroyed reads as null afterwards.
 */
#include "EventSystem.h"

#include <algorithm>
#include <optional>
#include <typeinfo>
#include <utility>

#include "Canvas.h"
#include "CanvasGroup.h"
#include "EventInterfaces.h"
#include "Graphic.h"
#include "Mask.h"
#include "RectMask2D.h"
#include "RectTransform.h"
#include "engine/core/PlayerContext.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"

namespace Engine {
namespace {

// Weak, so it does not keep a system alive. OnEnable overwrites it: the system enabled last wins.
std::weak_ptr<EventSystem> g_current;

// Null for a null object and for a root, which is what ends the climbing loops in UpdateHover.
GameObject* ParentOf(GameObject* o) {
  Transform* p = o ? o->transform()->parent() : nullptr;
  return p ? p->gameObject() : nullptr;
}

// All four edges count as inside: with x 0 and width 100, both 0 and 100 hit, so a point on a
// shared border hits both neighbours.
bool Contains(const Rect& r, Vector2 p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// The UI parts of one object, found in one pass over its components.
struct UIParts {
  RectTransform* rect = nullptr;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
  CanvasGroup* group = nullptr;
  Mask* mask = nullptr;
  bool rectMask = false;
  bool filters = false;
};

// What each component type is to the raycast, found once per type: the walk meets a
// few types many thousand times, and a type check per component per event would be
// most of its cost.
enum Role : uint8_t {
  // Bits rather than plain values, because one component can have several roles, such as a graphic
  // that is also a hit filter.
  kNone = 0,
  kGraphic = 1,
  kRect = 2,
  kCanvas = 4,
  kGroup = 8,
  kMask = 16,
  kRectMask = 32,
  kFilter = 64,
};

// Looks the dynamic type up in a small per-thread list and runs the casts only the first time a
// type is met. Types with no role are stored too, so they are not cast again either. The component
// must not be null.
uint8_t RoleOf(const Component* c) {
  static thread_local std::vector<std::pair<const std::type_info*, uint8_t>> known;
  const std::type_info* type = &typeid(*c);
  for (const auto& [t, role] : known) {
    if (t == type) return role;
  }
  uint8_t role = kNone;
  if (dynamic_cast<const Graphic*>(c)) role |= kGraphic;
  if (dynamic_cast<const RectTransform*>(c)) role |= kRect;
  if (dynamic_cast<const Canvas*>(c)) role |= kCanvas;
  if (dynamic_cast<const CanvasGroup*>(c)) role |= kGroup;
  if (dynamic_cast<const Mask*>(c)) role |= kMask;
  if (dynamic_cast<const RectMask2D*>(c)) role |= kRectMask;
  if (dynamic_cast<const ICanvasRaycastFilter*>(c)) role |= kFilter;
  known.emplace_back(type, role);
  return role;
}

// With several components of one kind, the first graphic and rectangle win, but the last canvas,
// mask and active group do.
UIParts PartsOf(const GameObject& o) {
  UIParts parts;
  const auto& cs = o.components();
  // Starts at 1, so the component in slot 0 never gets a role.
  for (size_t i = 1; i < cs.size(); ++i) {
    Component* c = cs[i].get();
    if (c->destroyed()) continue;
    const uint8_t role = RoleOf(c);
    if (role == kNone) continue;
    // The static casts in this loop rely on RoleOf having proved the type with a dynamic_cast.
    if ((role & kGraphic) && !parts.graphic) parts.graphic = static_cast<Graphic*>(c);
    if ((role & kRect) && !parts.rect) parts.rect = static_cast<RectTransform*>(c);
    if (role & kCanvas) parts.canvas = static_cast<Canvas*>(c);
    // A disabled group counts as no group at all, so the state from the parents passes through
    // unchanged.
    if ((role & kGroup) && c->isActiveAndEnabled()) parts.group = static_cast<CanvasGroup*>(c);
    if (role & kMask) parts.mask = static_cast<Mask*>(c);
    if (role & kRectMask) parts.rectMask = c->isActiveAndEnabled();
    if (role & kFilter) parts.filters = true;
  }
  return parts;
}

// One instance serves a whole raycast, so depth keeps counting across roots and a later root ranks
// above an earlier one of equal sorting order.
struct Walk {
  Vector2 point;
  std::vector<RaycastResult>* hits;
  int32_t depth = 0;
};

// What an object hands down to its children. Visit builds a fresh one per object, so siblings do
// not affect each other.
struct Frame {
  UIAffine toScreen;
  Rect rect;  // this object's rectangle in its local space
  int32_t sortingOrder = 0;
  bool blocked = false;
};

// Pre-order walk in drawing order: a parent draws before its children, children in
// sibling order.
void Visit(GameObject& o, const Frame& parent, bool isRoot, Walk& walk) {
  // Returns before the children, so an inactive object hides its whole subtree.
  if (!o.activeSelf() || o.destroyed()) return;
  const UIParts parts = PartsOf(o);
  Frame f;
  f.sortingOrder = parent.sortingOrder;
  f.blocked = parent.blocked;
  const Vector3& s = o.transform()->localScale;
  if (isRoot) {
    // A root is placed by the screen and not by its own localPosition. With a 1920x1080 screen,
    // scale factor 2, canvas size 960x540, pivot 0.5 and unit scale, the rectangle is {-480, -270,
    // 960, 540} and the origin sits at (960, 540), so it covers exactly the screen.
    Vector2 size{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    Vector2 pivot{0.5f, 0.5f};
    if (parts.rect) pivot = parts.rect->pivot;
    float k = 1;
    if (parts.canvas) {
      k = parts.canvas->scaleFactor();
      size = parts.canvas->size();
      f.sortingOrder = parts.canvas->sortingOrder;
    }
    f.toScreen = {{k * s.x, k * s.y},
                  {static_cast<float>(Screen::width()) * pivot.x, static_cast<float>(Screen::height()) * pivot.y}};
    f.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  } else {
    // localPosition is added on top of the anchored position, and is the whole position of an
    // object without a rectangle.
    Vector2 p{o.transform()->localPosition.x, o.transform()->localPosition.y};
    if (parts.rect) {
      const RectTransform& rt = *parts.rect;
      const Rect& pr = parent.rect;
      // The anchors pick a span of the parent, and sizeDelta grows or shrinks it. With a parent
      // from -100 to 100, anchors 0 and 1, pivot 0.5 and sizeDelta.x -20, the width is 180 and the
      // object runs from -90 to 90, leaving 10 on each side.
      const float minX = pr.x + rt.anchorMin.x * pr.width, maxX = pr.x + rt.anchorMax.x * pr.width;
      const float minY = pr.y + rt.anchorMin.y * pr.height, maxY = pr.y + rt.anchorMax.y * pr.height;
      p.x += minX + (maxX - minX) * rt.pivot.x + rt.anchoredPosition.x;
      p.y += minY + (maxY - minY) * rt.pivot.y + rt.anchoredPosition.y;
      const float w = maxX - minX + rt.sizeDelta.x, h = maxY - minY + rt.sizeDelta.y;
      f.rect = {-rt.pivot.x * w, -rt.pivot.y * h, w, h};
    } else {
      // Without a rectangle the area is empty, so children anchored to it all start from this
      // object's origin.
      f.rect = {};
    }
    f.toScreen = {{parent.toScreen.scale.x * s.x, parent.toScreen.scale.y * s.y}, parent.toScreen.Apply(p)};
    if (parts.canvas && parts.canvas->overrideSorting && parts.canvas->isActiveAndEnabled())
      f.sortingOrder = parts.canvas->sortingOrder;
  }
  if (parts.group) {
    // Blocking adds up down the tree unless a group ignores its parents: below a blocked parent, a
    // group with ignoreParentGroups and blocksRaycasts both set makes its subtree hittable again.
    f.blocked =
        parts.group->ignoreParentGroups ? !parts.group->blocksRaycasts : (f.blocked || !parts.group->blocksRaycasts);
  }
  const Rect screenRect = f.toScreen.Apply(f.rect);
  const bool inside = Contains(screenRect, walk.point);
  if (parts.graphic) {
    // Counted before the hit test, so a graphic that is missed still takes a number and the depths
    // of the hits follow drawing order.
    const int32_t depth = walk.depth++;
    Graphic* g = parts.graphic;
    if (!f.blocked && inside && g->raycastTarget && g->enabled() && g->IsRaycastLocationValid(walk.point)) {
      bool accepted = true;
      if (parts.filters) {
        // Any one filter can reject the hit. The graphic itself is skipped because its own test
        // has just run.
        for (const auto& c : o.components()) {
          auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c.get());
          if (filter && c.get() != static_cast<Component*>(g) && c->isActiveAndEnabled() &&
              !filter->IsRaycastLocationValid(walk.point)) {
            accepted = false;
            break;
          }
        }
      }
      if (accepted) {
        RaycastResult r;
        r.object = std::static_pointer_cast<GameObject>(o.shared_from_this());
        r.graphic = g;
        r.sortingOrder = f.sortingOrder;
        r.depth = depth;
        r.screenPosition = walk.point;
        walk.hits->push_back(std::move(r));
      }
    }
  }
  // A mask that the point misses hides every hit below it.
  const bool masks = parts.rectMask || (parts.mask && parts.mask->MaskEnabled());
  // Tested after the object's own graphic was recorded, so a mask limits its children and not
  // itself. A Mask also asks its graphic about the point, which needs an enabled mask to have one.
  if (masks) {
    bool pass = inside;
    if (pass && parts.mask && parts.mask->MaskEnabled())
      pass = parts.mask->graphic()->IsRaycastLocationValid(walk.point);
    if (!pass) return;
  }
  Transform* t = o.transform();
  for (int i = 0; i < t->childCount(); ++i) Visit(*t->GetChild(i)->gameObject(), f, false, walk);
}

}  // namespace

// Null when the object has been freed, and also when it is still held somewhere but Object::IsNull
// rejects it.
GameObject* RaycastResult::gameObject() const {
  auto o = object.lock();
  return Object::IsNull(o) ? nullptr : o.get();
}

// Reads the selection at the time of the call, so a handler that changes it sees the new value
// through the same event.
GameObject* BaseEventData::selectedObject() const {
  return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

std::weak_ptr<GameObject> PointerEventData::Weak(GameObject* o) {
  if (Object::IsNull(o)) return {};
  return std::static_pointer_cast<GameObject>(o->shared_from_this());
}

GameObject* PointerEventData::Live(const std::weak_ptr<GameObject>& w) {
  auto o = w.lock();
  return Object::IsNull(o) ? nullptr : o.get();
}

// lastPress_ moves only on a real change, so clearing an already empty press keeps it. Press A,
// release, press A: the release stores A as the last press, and the second PointerDown can compare
// against it.
void PointerEventData::set_pointerPress(GameObject* o) {
  GameObject* old = pointerPress();
  if (old == o) return;
  lastPress_ = pointerPress_;
  pointerPress_ = Weak(o);
}

// A system that is no longer active and enabled is not returned, even if the pointer to it is
// still set.
EventSystem* EventSystem::current() {
  auto s = g_current.lock();
  return s && s->isActiveAndEnabled() ? s.get() : nullptr;
}

EventSystem* EventSystem::Ensure() {
  if (EventSystem* s = current()) return s;
  if (!PlayerContext::Current()) return nullptr;
  return GameObject::Create("EventSystem")->AddComponent<EventSystem>().get();
}

void EventSystem::OnEnable() { g_current = SharedAs<EventSystem>(); }

// Clears the pointer only if it is still this system, so disabling an older one does not drop its
// successor.
void EventSystem::OnDisable() {
  if (g_current.lock().get() == this) g_current.reset();
}

void EventSystem::Update() {
  GameObject* selected = currentSelectedGameObject();
  if (!selected) return;
  BaseEventData e(this);
  ExecuteEvents::Execute<IUpdateSelectedHandler>(selected, e, &IUpdateSelectedHandler::OnUpdateSelected);
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen) const {
  std::vector<RaycastResult> hits;
  PlayerContext* player = PlayerContext::Current();
  if (!player) return hits;
  Walk walk{screen, &hits};
  // The root branch of Visit takes only the sorting order and the blocked flag from this frame: 0
  // and not blocked.
  Frame none;
  for (GameObject* root : player->scene().Roots()) {
    // Only roots that carry a Canvas are walked; a canvas below another kind of root is not
    // reached.
    if (!root->GetComponent<Canvas>()) continue;
    Visit(*root, none, true, walk);
  }
  // Sorting order decides first, then depth. Hits with (order, depth) of (0, 5), (1, 2) and (0, 7)
  // come out as (1, 2), (0, 7), (0, 5).
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.depth > b.depth;
  });
  return hits;
}

// Creates the record on first use. It stays in the map after the release, which lets click
// counting span presses and keeps the reference valid while handlers inject other pointers.
PointerEventData& EventSystem::PointerData(int32_t id) {
  auto& slot = pointers_[id];
  if (!slot) {
    slot = std::make_unique<PointerEventData>(this);
    slot->pointerId = id;
  }
  slot->eventSystem = this;
  return *slot;
}

const PointerEventData* EventSystem::pointer(int32_t pointerId) const {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second.get();
}

// A miss stores an empty result, so the previous hit does not linger.
void EventSystem::Raycast(PointerEventData& e) {
  auto hits = RaycastAll(e.position);
  e.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

// Exits the objects the pointer left and enters the ones it reached, up to the
// deepest object both share (which sees neither).
void EventSystem::UpdateHover(PointerEventData& e, GameObject* newEnter) {
  GameObject* oldEnter = e.pointerEnter();
  // A null newEnter does not return here even when oldEnter is null: the entered object may be
  // gone while its parents are still in hovered and due an exit.
  if (newEnter && oldEnter == newEnter) return;
  auto exitAll = [&e] {
    // Works on a copy because an exit handler may change the list.
    const auto hovered = e.hovered;
    e.hovered.clear();
    for (const auto& w : hovered) {
      if (GameObject* o = PointerEventData::Live(w))
        ExecuteEvents::Execute<IPointerExitHandler>(o, e, &IPointerExitHandler::OnPointerExit);
    }
  };
  GameObject* common = nullptr;
  if (!newEnter || !oldEnter) {
    exitAll();
  } else {
    // Climbs from the old object, so the first match is the deepest shared one. Moving from button
    // A to button B in the same row finds the row: A exits, B enters, and the row and its parents
    // hear nothing. With no shared parent, both chains run to their roots.
    for (GameObject* a = oldEnter; a && !common; a = ParentOf(a)) {
      for (GameObject* b = newEnter; b; b = ParentOf(b)) {
        if (a == b) {
          common = a;
          break;
        }
      }
    }
    for (GameObject* a = oldEnter; a && a != common; a = ParentOf(a)) {
      std::erase_if(e.hovered, [a](const std::weak_ptr<GameObject>& w) { return PointerEventData::Live(w) == a; });
      ExecuteEvents::Execute<IPointerExitHandler>(a, e, &IPointerExitHandler::OnPointerExit);
    }
  }
  // Set between the two halves: exit handlers still see the old object as pointerEnter, enter
  // handlers see the new one.
  e.set_pointerEnter(newEnter);
  if (!newEnter) return;
  // The chain is collected before any handler runs, since an enter handler may destroy or reparent
  // objects and change the climb. Enters are sent deepest first.
  std::vector<std::weak_ptr<GameObject>> entering;
  for (GameObject* b = newEnter; b && b != common; b = ParentOf(b)) entering.push_back(PointerEventData::Weak(b));
  for (const auto& w : entering) {
    e.hovered.push_back(w);
    if (GameObject* b = PointerEventData::Live(w))
      ExecuteEvents::Execute<IPointerEnterHandler>(b, e, &IPointerEnterHandler::OnPointerEnter);
  }
}

void EventSystem::PointerDown(Vector2 screen, int32_t pointerId) {
  // Keeps this system alive to the end of the call, even if a handler destroys its object. The
  // other entry points do the same.
  auto keep = shared_from_this();
  PointerEventData& e = PointerData(pointerId);
  // The old press is finished with its last known raycast, so its up, end drag and exit handlers
  // run before the new press begins.
  if (e.pointerPress() || e.eligibleForClick || e.dragging) ReleasePointer(e);  // a press never released
  e.delta = {screen.x - e.position.x, screen.y - e.position.y};
  e.position = screen;
  e.Reset();
  Raycast(e);
  GameObject* over = e.pointerCurrentRaycast.gameObject();
  UpdateHover(e, over);
  e.eligibleForClick = true;
  e.delta = {};
  e.dragging = false;
  e.useDragThreshold = true;
  e.pressPosition = screen;
  e.pointerPressRaycast = e.pointerCurrentRaycast;

  // Pressing something that cannot be selected clears the selection.
  GameObject* selectable = ExecuteEvents::GetEventHandler<ISelectHandler>(over);
  // A different selectable also clears the old selection here, before the down handler runs; it is
  // selected itself further down. Pressing the object already selected changes nothing.
  if (selectable != currentSelectedGameObject()) SetSelectedGameObject(nullptr);

  GameObject* pressed =
      ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, e, &IPointerDownHandler::OnPointerDown);
  // An object that handles only clicks still has to become the press, or ReleasePointer would
  // never click it.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
  const double now = Time::unscaledTime();
  // Measured from press to press. Presses of one button at 1.0, 1.2 and 1.6 seconds count 1, 2 and
  // then 1 again, as 0.4 is over the limit. This must run before set_pointerPress, which replaces
  // lastPress.
  if (pressed && pressed == e.lastPress() && now - e.clickTime < 0.3) {
    ++e.clickCount;
  } else {
    e.clickCount = 1;
  }
  e.clickTime = now;
  e.set_pointerPress(pressed);
  e.set_rawPointerPress(over);
  // Checked again because the down handler may already have made the selection.
  if (selectable && selectable != currentSelectedGameObject()) SetSelectedGameObject(selectable);

  e.set_pointerDrag(ExecuteEvents::GetEventHandler<IDragHandler>(over));
  // Sent on the press, before any movement. useDragThreshold was set to true above, so a handler
  // can turn it off here for this press.
  if (GameObject* drag = e.pointerDrag())
    ExecuteEvents::Execute<IInitializePotentialDragHandler>(
        drag, e, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void EventSystem::PointerMove(Vector2 screen, int32_t pointerId) {
  auto keep = shared_from_this();
  PointerEventData& e = PointerData(pointerId);
  e.delta = {screen.x - e.position.x, screen.y - e.position.y};
  e.position = screen;
  e.Reset();
  Raycast(e);
  UpdateHover(e, e.pointerCurrentRaycast.gameObject());
  GameObject* drag = e.pointerDrag();
  // Without a drag target the move only updates hover.
  if (!drag || !e.IsPointerMoving()) return;
  if (!e.dragging) {
    const float dx = screen.x - e.pressPosition.x, dy = screen.y - e.pressPosition.y;
    const float threshold = static_cast<float>(pixelDragThreshold);
    // Compares squares, measured from the press position and not from the last move. With a
    // threshold of 10, an offset of (6, 7) gives 85 and waits, while (6, 8) gives 100 and starts
    // the drag.
    if (e.useDragThreshold && dx * dx + dy * dy < threshold * threshold) return;
    ExecuteEvents::Execute<IBeginDragHandler>(drag, e, &IBeginDragHandler::OnBeginDrag);
    // Set after OnBeginDrag, so that handler still sees dragging as false.
    e.dragging = true;
  }
  // A drag cancels the press of another object (a button inside a scroll view).
  if (GameObject* press = e.pointerPress(); press && press != drag) {
    // The press gets its up but no click. When the pressed object is also the drag target this is
    // skipped, and a click on release stays possible.
    ExecuteEvents::Execute<IPointerUpHandler>(press, e, &IPointerUpHandler::OnPointerUp);
    e.eligibleForClick = false;
    e.set_pointerPress(nullptr);
    e.set_rawPointerPress(nullptr);
  }
  // Read again, since the handlers above may have destroyed the target. The move that begins a
  // drag also delivers its first OnDrag.
  if (GameObject* d = e.pointerDrag()) ExecuteEvents::Execute<IDragHandler>(d, e, &IDragHandler::OnDrag);
}

// Sends up, click, drop, end drag and exit in that order, reading the press and drag objects again
// before each step because a handler may have destroyed them.
void EventSystem::ReleasePointer(PointerEventData& e) {
  GameObject* over = e.pointerCurrentRaycast.gameObject();
  if (GameObject* press = e.pointerPress())
    ExecuteEvents::Execute<IPointerUpHandler>(press, e, &IPointerUpHandler::OnPointerUp);
  GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
  // Clicks only if the nearest click handler under the pointer is the pressed object itself. If a
  // child took the down and its parent handles the click, neither is clicked.
  if (GameObject* press = e.pointerPress(); press && press == clickHandler && e.eligibleForClick)
    ExecuteEvents::Execute<IPointerClickHandler>(press, e, &IPointerClickHandler::OnPointerClick);
  // Comes before the drag state is cleared, so the drop target can still read pointerDrag from the
  // event.
  if (e.pointerDrag() && e.dragging) ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, e, &IDropHandler::OnDrop);
  e.eligibleForClick = false;
  e.set_pointerPress(nullptr);
  e.set_rawPointerPress(nullptr);
  if (GameObject* drag = e.pointerDrag(); drag && e.dragging)
    ExecuteEvents::Execute<IEndDragHandler>(drag, e, &IEndDragHandler::OnEndDrag);
  e.dragging = false;
  e.set_pointerDrag(nullptr);
  // A touch that lifts leaves everything it was over.
  UpdateHover(e, nullptr);
}

void EventSystem::PointerUp(Vector2 screen, int32_t pointerId) {
  auto keep = shared_from_this();
  PointerEventData& e = PointerData(pointerId);
  e.delta = {screen.x - e.position.x, screen.y - e.position.y};
  e.position = screen;
  e.Reset();
  // The click and drop targets come from this raycast at the lift point, not from the last move.
  Raycast(e);
  if (e.IsPointerMoving()) PointerMove(screen, pointerId);  // the last stretch of a drag
  e.delta = {};
  ReleasePointer(e);
}

void EventSystem::Tap(Vector2 screen, int32_t pointerId) {
  PointerDown(screen, pointerId);
  PointerUp(screen, pointerId);
}

void EventSystem::Drag(Vector2 from, Vector2 to, int32_t steps, int32_t pointerId) {
  // At least one step, which keeps the division below from dividing by zero.
  steps = std::max(1, steps);
  PointerDown(from, pointerId);
  for (int32_t i = 1; i <= steps; ++i) {
    // Runs from 1/steps to exactly 1: from 0 to 100 in 4 steps the moves land on 25, 50, 75 and
    // 100.
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    PointerMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, pointerId);
  }
  PointerUp(to, pointerId);
}

void EventSystem::Scroll(Vector2 screen, Vector2 delta) {
  auto keep = shared_from_this();
  // A temporary event, so scrolling leaves the hover, press and drag state of the tracked pointers
  // alone.
  PointerEventData e(this);
  e.pointerId = -1;
  e.position = screen;
  e.scrollDelta = delta;
  Raycast(e);
  ExecuteEvents::ExecuteHierarchy<IScrollHandler>(e.pointerCurrentRaycast.gameObject(), e, &IScrollHandler::OnScroll);
}

void EventSystem::Key(const std::string& name) {
  auto keep = shared_from_this();
  GameObject* selected = currentSelectedGameObject();
  if (selected) {
    bool consumed = false;
    // Iterates over a copy, so handlers may add or remove components. Each active text handler
    // gets the key, even after another has consumed it.
    for (const auto& c : std::vector<std::shared_ptr<Component>>(selected->components())) {
      if (auto* h = dynamic_cast<ITextInputHandler*>(c.get()); h && c->isActiveAndEnabled())
        consumed = h->OnKeyInput(name) || consumed;
    }
    if (consumed) return;
  }
  // Read again because a text handler may have changed the selection without consuming the key.
  selected = currentSelectedGameObject();
  if (!selected) return;
  if (name == "Return" || name == "Enter") {
    BaseEventData e(this);
    ExecuteEvents::Execute<ISubmitHandler>(selected, e, &ISubmitHandler::OnSubmit);
  } else if (name == "Escape") {
    BaseEventData e(this);
    ExecuteEvents::Execute<ICancelHandler>(selected, e, &ICancelHandler::OnCancel);
  } else if (name == "Up" || name == "Down" || name == "Left" || name == "Right") {
    AxisEventData e(this);
    if (name == "Up") e.moveDir = MoveDirection::Up, e.moveVector = {0, 1};
    if (name == "Down") e.moveDir = MoveDirection::Down, e.moveVector = {0, -1};
    if (name == "Left") e.moveDir = MoveDirection::Left, e.moveVector = {-1, 0};
    if (name == "Right") e.moveDir = MoveDirection::Right, e.moveVector = {1, 0};
    ExecuteEvents::Execute<IMoveHandler>(selected, e, &IMoveHandler::OnMove);
  }
}

void EventSystem::Text(const std::string& utf8) {
  auto keep = shared_from_this();
  GameObject* selected = currentSelectedGameObject();
  if (!selected) return;
  // A copy for the same reason as in Key. The text goes to the object selected at the start, even
  // if a handler moves the selection.
  for (const auto& c : std::vector<std::shared_ptr<Component>>(selected->components())) {
    if (auto* h = dynamic_cast<ITextInputHandler*>(c.get()); h && c->isActiveAndEnabled()) h->OnTextInput(utf8);
  }
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
  if (selecting_) return;  // a select handler selecting again would recurse
  GameObject* old = currentSelectedGameObject();
  if (old == object) return;
  // While this is set, nested calls are dropped and not queued, so a handler cannot redirect the
  // selection.
  selecting_ = true;
  BaseEventData e(this);
  if (old) ExecuteEvents::Execute<IDeselectHandler>(old, e, &IDeselectHandler::OnDeselect);
  // Changed between the two events: the deselect handler still sees the old object as selected,
  // the select handler sees the new one.
  selected_ = PointerEventData::Weak(object);
  if (object) ExecuteEvents::Execute<ISelectHandler>(object, e, &ISelectHandler::OnSelect);
  selecting_ = false;
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId) const {
  for (const auto& [id, data] : pointers_) {
    // A negative id matches every pointer. A released pointer no longer counts, as ReleasePointer
    // clears its hover.
    if ((pointerId < 0 || id == pointerId) && data->pointerEnter()) return true;
  }
  return false;
}

}  // namespace Engine
