/*
 * Lays children out in a grid of equal cells. CellCounts turns the number of children, with either
 * the fixed constraint or the group's own size, into columns and rows. The size totals and the
 * placing of children both derive from those counts, worked out afresh on each call, so the two
 * axes agree only while the children and the size stay the same between calls.
 */
#include "GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "LayoutElement.h"
#include "RectTransform.h"
#include "engine/core/GameObject.h"

namespace Engine {

void GridLayoutGroup::CellCounts(int32_t& columns, int32_t& rows) const {
  const int32_t n = static_cast<int32_t>(Children().size());
  const int32_t fixed = std::max(1, constraintCount);
  if (constraint == Constraint::FixedColumnCount) {
    columns = fixed;
    // Rounds up, so a part-filled last row still counts: 7 children in 3 columns give (7 + 2) / 3
    // = 3 rows, and no children give 0.
    rows = (n + columns - 1) / columns;
  } else if (constraint == Constraint::FixedRowCount) {
    rows = fixed;
    columns = (n + rows - 1) / rows;
  } else {
    const Vector2 size = OwnSize();
    // One extra gap is added because n cells have only n - 1 gaps between them; the 0.001 keeps an
    // exact fit from being lost to rounding. With 320 units free, cells of 100 and gaps of 10,
    // 330.001 / 110 gives 3 columns.
    const float width = size.x - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f;
    const float height = size.y - static_cast<float>(padding.vertical()) + spacing.y + 0.001f;
    const int32_t fitX = std::max(1, static_cast<int32_t>(std::floor(width / (cellSize.x + spacing.x))));
    const int32_t fitY = std::max(1, static_cast<int32_t>(std::floor(height / (cellSize.y + spacing.y))));
    if (startAxis == Axis::Horizontal) {
      columns = std::min(fitX, std::max(1, n));
      rows = (n + columns - 1) / columns;
    } else {
      rows = std::min(fitY, std::max(1, n));
      columns = (n + rows - 1) / rows;
    }
  }
  columns = std::max(columns, 0);
  rows = std::max(rows, 0);
}

float GridLayoutGroup::TotalMin(int axis) const { return TotalPreferred(axis); }

float GridLayoutGroup::TotalPreferred(int axis) const {
  int32_t columns = 0, rows = 0;
  CellCounts(columns, rows);
  const int32_t count = axis == 0 ? columns : rows;
  const float cell = axis == 0 ? cellSize.x : cellSize.y, gap = axis == 0 ? spacing.x : spacing.y;
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  return pad + (count > 0 ? cell * static_cast<float>(count) + gap * static_cast<float>(count - 1) : 0);
}

void GridLayoutGroup::SetLayoutAlongAxis(int axis) {
  const auto children = Children();
  int32_t columns = 0, rows = 0;
  CellCounts(columns, rows);
  if (columns == 0 || rows == 0) return;
  const int32_t corner = static_cast<int32_t>(startCorner);
  const float cell = axis == 0 ? cellSize.x : cellSize.y, gap = axis == 0 ? spacing.x : spacing.y;
  const int32_t cells = axis == 0 ? columns : rows;
  const float required = cell * static_cast<float>(cells) + gap * static_cast<float>(cells - 1);
  const float start = StartOffset(axis, required);
  for (size_t i = 0; i < children.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    int32_t x = 0, y = 0;
    if (startAxis == Axis::Horizontal) {
      x = index % columns;
      y = index / columns;
    } else {
      x = index / rows;
      y = index % rows;
    }
    // Odd corners are on the right, and corners 2 and 3 are the lower ones. Mirroring uses the
    // full grid, so in 3 columns slot 0 becomes 2 and a short last row leaves its hole on the
    // left.
    if (corner % 2 == 1) x = columns - 1 - x;
    if (corner / 2 == 1) y = rows - 1 - y;
    const int32_t slot = axis == 0 ? x : y;
    LayoutUtility::SetChildAlongAxis(*children[i], axis, start + (cell + gap) * static_cast<float>(slot), cell);
  }
}

}  // namespace Engine
