#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ScrollRect.h"

namespace Engine {

class GameObject;
class ObjectTemplate;

// A scroll view over `totalCount` rows (or columns) of one size that keeps item
// objects only for what the view shows: as the content moves, items that leave the
// view return to a pool and come back for the rows that enter it, and `onItemShow`
// (item object, row index) fills an item each time it takes a row. The content is
// sized to all rows; row 0 is at the top (left). Items are made from `itemTemplate`.
// Main thread only.
class LoopScrollRect : public ScrollRect {
 public:
  std::shared_ptr<ObjectTemplate> itemTemplate;
  float itemSize = 0;  // along the scroll axis; 0: the template root's size
  float spacing = 0;
  std::function<void(GameObject* item, int32_t index)> onItemShow;

  int32_t totalCount() const { return totalCount_; }
  void set_totalCount(int32_t count);
  // Shows the rows from `startIndex` at the top (left) of the view, filling every item again.
  void RefillCells(int32_t startIndex = 0);
  // Fills the shown items again (the data changed).
  void RefreshCells();
  void ScrollToCell(int32_t index) { RefillCells(index); }
  // Rows shown now, first and last (-1, -1 when none).
  std::pair<int32_t, int32_t> shownRange() const;
  GameObject* ItemAt(int32_t index) const;
  int32_t instantiatedCount() const { return instantiated_; }
  int32_t fillCount() const { return fills_; }

 protected:
  explicit LoopScrollRect(bool isVertical);
  void Start() override;
  void LateUpdate() override;
  void OnContentMoved() override { UpdateItems(false); }

 private:
  int Axis() const { return vertical_ ? 1 : 0; }
  float Stride() const;
  float ScrollOffset() const;
  void PrepareContent();
  void UpdateItems(bool refill);
  std::shared_ptr<GameObject> TakeItem();

  bool vertical_;
  int32_t totalCount_ = 0;
  int32_t instantiated_ = 0;
  int32_t fills_ = 0;
  bool updating_ = false;
  std::map<int32_t, std::shared_ptr<GameObject>> shown_;
  std::vector<std::shared_ptr<GameObject>> pool_;
};

class LoopVerticalScrollRect : public LoopScrollRect {
 public:
  LoopVerticalScrollRect() : LoopScrollRect(true) {}
};

class LoopHorizontalScrollRect : public LoopScrollRect {
 public:
  LoopHorizontalScrollRect() : LoopScrollRect(false) {}
};

}  // namespace Engine
