/*
 * Moves a content rectangle behind a view and keeps scrollbars and listeners in step. Drags, wheel
 * steps, scrollbar changes and the per-frame glide each compute a wanted anchored position, and
 * SetContentAnchoredPosition applies it. Bounds are compared in the view's local space, where
 * CalculateOffset gives the correction that brings the content back. A drag depends on the start
 * points saved by OnBeginDrag, while LateUpdate measures its speed and later spends it as inertia.
 */
#include "ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "RectTransform.h"
#include "Scrollbar.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace Engine {
namespace {

// Axis 0 is x and 1 is y, which lets one loop serve both directions; this overload returns a
// reference so the component can be written.
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float MinOf(const Rect& r, int axis) { return axis == 0 ? r.x : r.y; }
float SizeOf(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

}  // namespace

// The lock ends on return, so the raw pointer is good only while something else owns the
// component; callers use it at once and do not store it.
RectTransform* ScrollRect::Content() const {
  auto c = content.lock();
  return Object::IsNull(c) ? nullptr : c.get();
}

// Without a live viewport, the RectTransform on this object serves as the view, and the result is
// null when there is none either.
RectTransform* ScrollRect::View() const {
  auto v = viewport.lock();
  if (!Object::IsNull(v)) return v.get();
  auto own = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  return own.get();
}

Rect ScrollRect::ViewBounds() const {
  RectTransform* v = View();
  return v ? v->rect() : Rect{};
}

Rect ScrollRect::ContentBounds() const {
  RectTransform* c = Content();
  if (!c) return {};
  // PivotInParent answers in the space of the content's parent, which is the view's space only
  // because the content is a direct child of the view.
  const Vector2 p = RectTransform::PivotInParent(*c->gameObject());
  const Vector3& s = c->transform()->localScale;
  const Rect r = c->rect();
  Rect b{p.x + r.x * s.x, p.y + r.y * s.y, r.width * s.x, r.height * s.y};
  // Content smaller than the view counts as view-sized around its pivot, so it rests
  // at its pivot's side.
  const Rect view = ViewBounds();
  // The padding is split by the pivot: a content 80 high in a view 200 high has an excess of 120,
  // and with pivot.y 1 all of it goes below, leaving the top edge in place.
  if (b.width < view.width) {
    const float excess = view.width - b.width;
    b.x -= excess * c->pivot.x;
    b.width = view.width;
  }
  if (b.height < view.height) {
    const float excess = view.height - b.height;
    b.y -= excess * c->pivot.y;
    b.height = view.height;
  }
  return b;
}

// Disabled axes keep a zero offset. ContentBounds is at least as large as the view, so a gap can
// open at one end of an axis but not at both. With a view from 0 to 100 and content from -250 to
// 50, the offset is 50.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  const Rect view = ViewBounds(), bounds = ContentBounds();
  for (int axis = 0; axis < 2; ++axis) {
    if (!(axis == 0 ? horizontal : vertical)) continue;
    const float mn = MinOf(bounds, axis) + At(delta, axis), mx = mn + SizeOf(bounds, axis);
    const float vmn = MinOf(view, axis), vmx = vmn + SizeOf(view, axis);
    if (mn > vmn) {
      At(offset, axis) = vmn - mn;
    } else if (mx < vmx) {
      At(offset, axis) = vmx - mx;
    }
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* c = Content();
  if (!c) return;
  // A disabled axis keeps its present position, so callers can pass both components without
  // checking.
  if (!horizontal) position.x = c->anchoredPosition.x;
  if (!vertical) position.y = c->anchoredPosition.y;
  // Stopping here when nothing moved spares listeners an event on idle frames.
  if (position == c->anchoredPosition) return;
  c->anchoredPosition = position;
  // Scrollbars and the subclass hook run before the listeners, so a listener already finds the
  // bars and the recycled items at the new position.
  UpdateScrollbars();
  OnContentMoved();
  Notify();
}

void ScrollRect::Notify() { onValueChanged.Invoke(normalizedPosition()); }

// The share of the hidden length that lies before the view's minimum edge: content 300 long
// starting at -50 in a view from 0 to 100 gives 50 / 200 = 0.25. An axis with nothing hidden stays
// 0, which also avoids dividing by zero.
Vector2 ScrollRect::normalizedPosition() const {
  Vector2 n;
  const Rect view = ViewBounds(), bounds = ContentBounds();
  for (int axis = 0; axis < 2; ++axis) {
    const float range = SizeOf(bounds, axis) - SizeOf(view, axis);
    if (range <= 0) continue;
    At(n, axis) = (MinOf(view, axis) - MinOf(bounds, axis)) / range;
  }
  return n;
}

void ScrollRect::SetNormalized(int axis, float value) {
  RectTransform* c = Content();
  if (!c) return;
  const Rect view = ViewBounds(), bounds = ContentBounds();
  const float range = SizeOf(bounds, axis) - SizeOf(view, axis);
  const float wantedMin = MinOf(view, axis) - value * std::max(0.0f, range);
  Vector2 p = c->anchoredPosition;
  At(p, axis) += wantedMin - MinOf(bounds, axis);
  // SetContentAnchoredPosition would discard movement on a disabled axis, so the flag is raised
  // for the call and then restored. Listeners that run during the call see it as true.
  const bool saved = axis == 0 ? horizontal : vertical;
  (axis == 0 ? horizontal : vertical) = true;
  SetContentAnchoredPosition(p);
  (axis == 0 ? horizontal : vertical) = saved;
}

// Each axis is moved by itself, so one assignment can raise onValueChanged twice.
void ScrollRect::set_normalizedPosition(Vector2 value) {
  SetNormalized(0, value.x);
  SetNormalized(1, value.y);
}

void ScrollRect::UpdateScrollbars() {
  const Rect view = ViewBounds(), bounds = ContentBounds();
  const Vector2 n = normalizedPosition();
  const std::weak_ptr<Scrollbar> bars[2] = {horizontalScrollbar, verticalScrollbar};
  for (int axis = 0; axis < 2; ++axis) {
    auto bar = bars[axis].lock();
    if (Object::IsNull(bar)) continue;
    const float size = SizeOf(bounds, axis);
    // The handle shows the visible share: a view of 100 over content of 400 gives 0.25, and empty
    // content gives a full handle.
    bar->set_size(size > 0 ? std::clamp(SizeOf(view, axis) / size, 0.0f, 1.0f) : 1);
    // A notifying setter would call the listener added in Start, which would move the content
    // again from inside its own update.
    bar->SetValueWithoutNotify(At(n, axis));
  }
}

void ScrollRect::Start() {
  // Keeps a second call from adding the listeners twice. Only bars assigned by the first call are
  // hooked.
  if (scrollbarsHooked_) return;
  scrollbarsHooked_ = true;
  // The listener holds a weak reference, so a scrollbar does not keep this object alive.
  std::weak_ptr<ScrollRect> self = SharedAs<ScrollRect>();
  const std::weak_ptr<Scrollbar> bars[2] = {horizontalScrollbar, verticalScrollbar};
  for (int axis = 0; axis < 2; ++axis) {
    auto bar = bars[axis].lock();
    if (Object::IsNull(bar)) continue;
    bar->onValueChanged.AddListener([self, axis](float v) {
      if (auto s = self.lock(); s && !s->destroyed()) s->SetNormalized(axis, v);
    });
  }
  UpdateScrollbars();
}

// Drops a leftover glide, which LateUpdate would otherwise continue while dragging_ is still
// false.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* c = Content();
  RectTransform* v = View();
  if (!c || !v || !isActiveAndEnabled()) return;
  // From where the press began, so the content keeps up with the pointer exactly.
  pointerStart_ = RectTransform::ScreenPointToLocal(v->gameObject(), e.pressPosition);
  contentStart_ = c->anchoredPosition;
  dragging_ = true;
}

// The position is rebuilt from the saved start on each call, not added up step by step, so damping
// or clamping in one event does not carry into the next.
void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = Content();
  RectTransform* v = View();
  if (!dragging_ || !c || !v) return;
  const Vector2 local = RectTransform::ScreenPointToLocal(v->gameObject(), e.position);
  Vector2 position{contentStart_.x + local.x - pointerStart_.x, contentStart_.y + local.y - pointerStart_.y};
  const Vector2 offset = CalculateOffset({position.x - c->anchoredPosition.x, position.y - c->anchoredPosition.y});
  if (movementType == MovementType::Clamped) {
    position = {position.x + offset.x, position.y + offset.y};
  } else if (movementType == MovementType::Elastic) {
    // Beyond the bounds the content follows at a falling rate, as if on a rubber band.
    const Rect view = ViewBounds();
    for (int axis = 0; axis < 2; ++axis) {
      const float o = At(offset, axis);
      if (o == 0) continue;
      const float size = SizeOf(view, axis);
      const float over = -o;
      // The excess grows ever more slowly and stays below the view's size: 100 beyond the edge of
      // a view of 200 becomes (1 - 1 / 1.275) * 200, about 43.
      const float damped = size > 0 ? (1 - 1 / (std::fabs(over) * 0.55f / size + 1)) * size * (over < 0 ? -1 : 1) : 0;
      // Adding o brings the content to the edge, and damped then lets it out by the reduced
      // amount.
      At(position, axis) = At(position, axis) + o + damped;
    }
  }
  SetContentAnchoredPosition(position);
}

// The velocity is kept, and LateUpdate turns it into the glide.
void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
  RectTransform* c = Content();
  if (!c || !isActiveAndEnabled()) return;
  Vector2 delta = e.scrollDelta;
  // A single-axis view takes either wheel on its axis.
  if (vertical && !horizontal && std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
  if (horizontal && !vertical && std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
  Vector2 position{c->anchoredPosition.x + delta.x * scrollSensitivity,
                   c->anchoredPosition.y + delta.y * scrollSensitivity};
  // Elastic stops at the edge here just as Clamped does; the rubber band belongs to dragging.
  if (movementType != MovementType::Unrestricted) {
    const Vector2 offset = CalculateOffset({position.x - c->anchoredPosition.x, position.y - c->anchoredPosition.y});
    position = {position.x + offset.x, position.y + offset.y};
  }
  velocity_ = {};
  SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
  RectTransform* c = Content();
  if (!c) return;
  const float dt = Time::unscaledDeltaTime();
  // The speed measured below divides by dt, so a frame without elapsed time is skipped.
  if (dt <= 0) return;
  Vector2 position = c->anchoredPosition;
  const Vector2 offset = CalculateOffset({});
  if (!dragging_ && (offset != Vector2{} || velocity_ != Vector2{})) {
    for (int axis = 0; axis < 2; ++axis) {
      if (movementType == MovementType::Elastic && At(offset, axis) != 0) {
        // Back inside over about `elasticity` seconds.
        const float k = elasticity > 0 ? std::min(1.0f, dt / elasticity) : 1;
        // With dt 0.02 and elasticity 0.1, k is 0.2, so an offset of 50 moves by 10 this frame.
        // Once less than half a unit would remain, the next line adds the rest, since the
        // shrinking steps alone would approach the edge without landing on it.
        At(position, axis) += At(offset, axis) * k;
        if (std::fabs(At(offset, axis) * (1 - k)) < 0.5f) At(position, axis) += At(offset, axis) * (1 - k);
        At(velocity_, axis) = 0;
      } else if (inertia) {
        // Raising the rate to dt makes the slowdown independent of the frame rate. Speeds below 1
        // unit per second are cut to zero, which ends the glide.
        At(velocity_, axis) *= std::pow(decelerationRate, dt);
        if (std::fabs(At(velocity_, axis)) < 1) At(velocity_, axis) = 0;
        At(position, axis) += At(velocity_, axis) * dt;
      } else {
        At(velocity_, axis) = 0;
      }
    }
    if (movementType == MovementType::Clamped) {
      const Vector2 o = CalculateOffset({position.x - c->anchoredPosition.x, position.y - c->anchoredPosition.y});
      position = {position.x + o.x, position.y + o.y};
    }
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia) {
    const Vector2 v{(c->anchoredPosition.x - prevPosition_.x) / dt, (c->anchoredPosition.y - prevPosition_.y) / dt};
    // Blending smooths uneven pointer movement: at dt 0.02 the newest speed counts for 0.2, and
    // from 0.1 seconds upward it replaces the old one.
    const float k = std::min(1.0f, dt * 10);
    velocity_ = {velocity_.x + (v.x - velocity_.x) * k, velocity_.y + (v.y - velocity_.y) * k};
  }
  // Recorded outside drags as well, so the first frame of a drag measures its speed from a recent
  // position.
  prevPosition_ = c->anchoredPosition;
}

}  // namespace Engine
