/*
 * Keeps the state of one edit box behind a mutex and turns host actions into reports queued on the
 * event pump. Show, Hide and Type change the state under the lock and raise their report after
 * releasing it, while Submit and Click only check that the box is shown before raising. SetText,
 * Select and Clear report nothing. The selection is held as ordered byte offsets within the text,
 * and Type depends on that when it replaces the selected range.
 */
#include "EditBox.h"

#include <algorithm>

#include "EventPump.h"
#include "ObjectTable.h"
#include "PluginExports.h"

namespace QuonPlugin {
namespace {

constexpr const char* kStyleClass = "com/quon/plugin/EditTextStyle";

// Moves an offset back to the start of the UTF-8 character it falls in.
int64_t Boundary(const std::string& text, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  // Continuation bytes have the form 10xxxxxx. In the bytes 61 C3 A9, offset 2 lands on A9 and
  // steps back to 1, while offset 3, the end, stays.
  while (offset > 0 && offset < static_cast<int64_t>(text.size()) &&
         (static_cast<unsigned char>(text[static_cast<size_t>(offset)]) & 0xC0) == 0x80) {
    --offset;
  }
  return offset;
}

}  // namespace

EditBox& EditBox::Instance() {
  static auto* box = new EditBox;
  return *box;
}

void EditBox::Show(const std::string& text, intptr_t style) {
  {
    std::lock_guard lock(mutex_);
    shown_ = true;
    text_ = text;
    selStart_ = selEnd_ = static_cast<int64_t>(text_.size());
    style_ = style;
  }
  EventPump::Instance().Raise(34, CallbackKind::Void, {});
}

void EditBox::Hide() {
  {
    std::lock_guard lock(mutex_);
    // Check and change share one lock, so two threads hiding at once raise a single report.
    if (!shown_) return;
    shown_ = false;
  }
  EventPump::Instance().Raise(35, CallbackKind::Void, {});
}

void EditBox::SetText(const std::string& text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  // The old offsets could lie past the end of the new text, and replace() in Type would then
  // throw.
  selStart_ = selEnd_ = static_cast<int64_t>(text_.size());
}

bool EditBox::Type(const std::string& typed) {
  std::string now;
  {
    std::lock_guard lock(mutex_);
    if (!shown_) return false;
    // With "hello" and selection 1 to 3, typing "u" gives "hulo" and puts the caret at 2.
    text_.replace(static_cast<size_t>(selStart_), static_cast<size_t>(selEnd_ - selStart_), typed);
    selStart_ = selEnd_ = selStart_ + static_cast<int64_t>(typed.size());
    // Copied under the lock so the report carries the result of this edit even if another thread
    // changes the text next.
    now = text_;
  }
  EventPump::Instance().Raise(33, CallbackKind::Object, {ArgValue(ObjectValue(std::move(now)))});
  return true;
}

bool EditBox::Select(int64_t start, int64_t end) {
  std::lock_guard lock(mutex_);
  if (!shown_) return false;
  // The ends may come in either order: on plain ASCII text of five bytes, (4, 1) selects 1 to 4.
  selStart_ = Boundary(text_, std::min(start, end));
  selEnd_ = Boundary(text_, std::max(start, end));
  return true;
}

bool EditBox::Submit() {
  // shown() locks mutex_ itself, so it must not be called with the lock held.
  if (!shown()) return false;
  EventPump::Instance().Raise(36, CallbackKind::Void, {});
  return true;
}

bool EditBox::Click(float x, float y) {
  if (!shown()) return false;
  EventPump::Instance().Raise(37, CallbackKind::Float2, {ArgValue(x), ArgValue(y)});
  return true;
}

intptr_t EditBox::NewStyle() {
  auto& table = ObjectTable::Instance();
  const intptr_t clazz = table.DefineClass(kStyleClass,
                                           {{"left", "I"},
                                            {"top", "I"},
                                            {"width", "I"},
                                            {"height", "I"},
                                            {"textSize", "F"},
                                            {"textColorA", "I"},
                                            {"textColorR", "I"},
                                            {"textColorG", "I"},
                                            {"textColorB", "I"},
                                            {"maxLength", "I"},
                                            {"clearable", "Z"},
                                            {"passable", "Z"}},
                                           {});
  return table.NewInstance(clazz, RefType::Global);
}

bool EditBox::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}
std::string EditBox::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}
int64_t EditBox::selectionStart() const {
  std::lock_guard lock(mutex_);
  return selStart_;
}
int64_t EditBox::selectionEnd() const {
  std::lock_guard lock(mutex_);
  return selEnd_;
}
intptr_t EditBox::style() const {
  std::lock_guard lock(mutex_);
  return style_;
}

void EditBox::Clear() {
  std::lock_guard lock(mutex_);
  shown_ = false;
  text_.clear();
  selStart_ = selEnd_ = 0;
  style_ = 0;
}

}  // namespace QuonPlugin
