#pragma once
#include "LayoutGroup.h"

namespace Engine {

// Children in cells of one size, filled row by row (or column by column) from a start
// corner; the number of columns or rows is fixed or follows the group's size.
// Main thread only.
class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner : int32_t { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis : int32_t { Horizontal = 0, Vertical = 1 };
  enum class Constraint : int32_t { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Vector2 cellSize{100, 100};
  Vector2 spacing;
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int32_t constraintCount = 2;

  float TotalMin(int axis) const override;
  float TotalPreferred(int axis) const override;
  float TotalFlexible(int) const override { return 0; }
  // Columns and rows for the current children and size.
  void CellCounts(int32_t& columns, int32_t& rows) const;

 protected:
  void SetLayoutAlongAxis(int axis) override;
};

}  // namespace Engine
