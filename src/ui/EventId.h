#pragma once
#include <cstdint>

namespace QuonCore::UI {

// Codes the input-event handlers pass to their callbacks. The pointer, drag and select
// groups are bit masks (a handler's eventId filters by them); the last four are plain.
class EventId {
 public:
  static constexpr int32_t POINTER_ENTER = 1;
  static constexpr int32_t POINTER_EXIT = 2;
  static constexpr int32_t POINTER_DOWN = 4;
  static constexpr int32_t POINTER_UP = 8;
  static constexpr int32_t POINTER_CLICK = 16;
  static constexpr int32_t DRAG_INIT = 1;
  static constexpr int32_t DRAG_BEGIN = 2;
  static constexpr int32_t DRAG = 4;
  static constexpr int32_t DRAG_END = 8;
  static constexpr int32_t DROP = 16;
  static constexpr int32_t SELECT_UPDATE = 1;
  static constexpr int32_t SELECT = 2;
  static constexpr int32_t DESELECT = 4;
  static constexpr int32_t SCROLL = 21;
  static constexpr int32_t MOVE = 22;
  static constexpr int32_t SUBMIT = 23;
  static constexpr int32_t CANCEL = 24;
};

}  // namespace QuonCore::UI
