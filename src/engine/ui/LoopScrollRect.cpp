/*
 * Shows a long list with only as many item objects as the view needs. The content is sized for the
 * whole list and item i sits at i times the stride, so the scroll offset alone tells which indices
 * are visible. UpdateItems compares that range with shown_, returns items that left to pool_ and
 * fills new indices from it through onItemShow. Start, LateUpdate, a new count and RefillCells all
 * end in that step.
 */
#include "LoopScrollRect.h"

#include <algorithm>
#include <cmath>

#include "RectTransform.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace Engine {

LoopScrollRect::LoopScrollRect(bool isVertical) : vertical_(isVertical) {
  horizontal = !isVertical;
  vertical = isVertical;
}

// The distance from one item's start to the next. A positive itemSize wins, then the template's
// sizeDelta, then 100.
float LoopScrollRect::Stride() const {
  float size = itemSize;
  if (size <= 0 && itemTemplate) {
    for (const auto& c : itemTemplate->root().components) {
      if (c.type == "RectTransform")
        size =
            (vertical_ ? c.fields["sizeDelta"].AsVector2({100, 100}).y : c.fields["sizeDelta"].AsVector2({100, 100}).x);
    }
  }
  if (size <= 0) size = 100;
  return size + spacing;
}

void LoopScrollRect::set_totalCount(int32_t count) {
  totalCount_ = std::max(0, count);
  PrepareContent();
  // A shorter list may leave the view past its end.
  if (RectTransform* c = Content(); c && movementType != MovementType::Unrestricted) {
    // The content must have its new length before this, since the correction is measured against
    // it.
    const Vector2 offset = CalculateOffset({});
    SetContentAnchoredPosition({c->anchoredPosition.x + offset.x, c->anchoredPosition.y + offset.y});
  }
  // Items that stay in range are not filled again; changed data needs RefillCells or RefreshCells.
  UpdateItems(false);
}

void LoopScrollRect::PrepareContent() {
  RectTransform* c = Content();
  if (!c) return;
  // No spacing follows the last item: 10 items of 100 with spacing 10 make 1100 - 10 = 1090.
  const float length = totalCount_ > 0 ? Stride() * static_cast<float>(totalCount_) - spacing : 0;
  if (vertical_) {
    c->anchorMin = {0, 1};
    c->anchorMax = {1, 1};
    c->pivot = {0.5f, 1};
    c->sizeDelta = {0, length};
  } else {
    c->anchorMin = {0, 0};
    c->anchorMax = {0, 1};
    c->pivot = {0, 0.5f};
    c->sizeDelta = {length, 0};
  }
}

float LoopScrollRect::ScrollOffset() const {
  RectTransform* c = Content();
  if (!c) return 0;
  // Scrolling towards the end moves the content up or to the left, so x is negated to make both
  // offsets grow towards the end.
  return vertical_ ? c->anchoredPosition.y : -c->anchoredPosition.x;
}

std::pair<int32_t, int32_t> LoopScrollRect::shownRange() const {
  if (shown_.empty()) return {-1, -1};
  return {shown_.begin()->first, shown_.rbegin()->first};
}

GameObject* LoopScrollRect::ItemAt(int32_t index) const {
  auto it = shown_.find(index);
  return it == shown_.end() ? nullptr : it->second.get();
}

std::shared_ptr<GameObject> LoopScrollRect::TakeItem() {
  while (!pool_.empty()) {
    auto item = pool_.back();
    pool_.pop_back();
    // Pooled items may have been destroyed in the meantime; those are dropped and the search goes
    // on.
    if (!Object::IsNull(item)) return item;
  }
  RectTransform* c = Content();
  if (!itemTemplate || !c) return nullptr;
  auto item = itemTemplate->Instantiate(c->transform());
  if (item) ++instantiated_;
  return item;
}

void LoopScrollRect::UpdateItems(bool refill) {
  RectTransform* c = Content();
  // A call made from onItemShow returns here, because the outer call is still working on shown_;
  // the next LateUpdate picks up a changed count or position.
  if (!c || updating_ || !isActiveAndEnabled()) return;
  updating_ = true;
  const float stride = Stride();
  const Rect view = ViewBounds();
  const float viewLength = vertical_ ? view.height : view.width;
  const float offset = ScrollOffset();
  int32_t first = 0, last = -1;
  if (totalCount_ > 0 && stride > 0) {
    first = std::clamp(static_cast<int32_t>(std::floor(offset / stride)), 0, totalCount_ - 1);
    // With stride 110, offset 250 and a view of 300, items 2 to 4 are shown. The 0.001 leaves out
    // an item that only touches the far edge: offset 0 and a view of 330 end at item 2, not 3. An
    // empty list keeps last at -1, so everything shown is hidden.
    last =
        std::clamp(static_cast<int32_t>(std::floor((offset + viewLength - 0.001f) / stride)), first, totalCount_ - 1);
  }
  // Items that left the view go back to the pool, hidden.
  for (auto it = shown_.begin(); it != shown_.end();) {
    // Runs before the filling loop so that the items freed here serve the new indices. A refill
    // frees them all, which makes onItemShow run again for each visible index.
    if (it->first < first || it->first > last || Object::IsNull(it->second) || refill) {
      if (!Object::IsNull(it->second)) {
        it->second->SetActive(false);
        pool_.push_back(it->second);
      }
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  for (int32_t i = first; i <= last; ++i) {
    if (shown_.count(i)) continue;
    auto item = TakeItem();
    // Without a template or content no later index could be filled either; the next update tries
    // again.
    if (!item) break;
    item->SetActive(true);
    if (auto rt = item->GetComponent<RectTransform>()) {
      const float size = stride - spacing;
      if (vertical_) {
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        rt->sizeDelta = {0, size};
        rt->anchoredPosition = {0, -stride * static_cast<float>(i)};
      } else {
        rt->anchorMin = {0, 0};
        rt->anchorMax = {0, 1};
        rt->pivot = {0, 0.5f};
        rt->sizeDelta = {size, 0};
        rt->anchoredPosition = {stride * static_cast<float>(i), 0};
      }
    }
    shown_[i] = item;
    ++fills_;
    if (onItemShow) {
      try {
        onItemShow(item.get(), i);
      } catch (const std::exception& e) {
        // A throwing callback is logged, so the remaining items are still filled and updating_ is
        // cleared.
        Log::Write(LogType::Exception, std::string("LoopScrollRect item ") + std::to_string(i) + ": " + e.what());
      }
    }
  }
  updating_ = false;
}

void LoopScrollRect::RefillCells(int32_t startIndex) {
  PrepareContent();
  RectTransform* c = Content();
  if (!c) return;
  const float stride = Stride();
  const float maxOffset = std::max(
      0.0f, (vertical_ ? ContentBounds().height - ViewBounds().height : ContentBounds().width - ViewBounds().width));
  // Stops where the last page fills the view: with content 1090, view 300 and stride 110, index 9
  // asks for 990 and gets 790.
  const float offset = std::clamp(stride * static_cast<float>(std::max(0, startIndex)), 0.0f, maxOffset);
  StopMovement();
  if (vertical_) {
    c->anchoredPosition.y = offset;
  } else {
    c->anchoredPosition.x = -offset;
  }
  UpdateItems(true);
}

void LoopScrollRect::RefreshCells() {
  if (!onItemShow) return;
  // Fills the shown items in place, without moving them or going through the pool.
  for (const auto& [index, item] : shown_) {
    if (!Object::IsNull(item)) onItemShow(item.get(), index);
  }
}

void LoopScrollRect::Start() {
  ScrollRect::Start();
  PrepareContent();
  UpdateItems(false);
}

void LoopScrollRect::LateUpdate() {
  // The base class goes first so that the range is taken from this frame's scroll position.
  ScrollRect::LateUpdate();
  UpdateItems(false);
}

}  // namespace Engine
