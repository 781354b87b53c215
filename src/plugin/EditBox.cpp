/*
 * Holds the state of a single edit box and turns each change to it into an event. Show opens it,
 * and until then Type, Select, Key, Submit and Click return false. The state sits behind one
 * mutex: a method changes it under the lock, copies what the report needs, releases the lock and
 * then raises the event. Selection offsets are bytes, kept in order and on character boundaries,
 * while limits and masking count characters. Style values are read from the object table at each
 * use, so later changes to the style object take effect without another Show.
 */
#include "EditBox.h"

#include <algorithm>
#include <string_view>

#include "EventPump.h"
#include "HostConfig.h"
#include "ObjectTable.h"
#include "PluginExports.h"
#include "SystemEvents.h"

namespace QuonPlugin {
namespace {

constexpr const char* kStyleClass = "com/quon/plugin/EditTextStyle";

// Moves an offset back to the start of the UTF-8 character it falls in.
int64_t Boundary(const std::string& text, int64_t offset) {
  // In "aé" (3 bytes) offset 2 falls inside the é and moves back to 1. The end of the text counts
  // as a boundary and stays.
  offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size()));
  while (offset > 0 && offset < static_cast<int64_t>(text.size()) &&
         (static_cast<unsigned char>(text[static_cast<size_t>(offset)]) & 0xC0) == 0x80) {
    --offset;
  }
  return offset;
}

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character, so
// counting those counts characters.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int64_t Characters(const std::string& text) {
  int64_t n = 0;
  for (char c : text) n += IsContinuation(c) ? 0 : 1;
  return n;
}

// The first `count` characters of `text`.
std::string FirstCharacters(const std::string& text, int64_t count) {
  size_t end = 0;
  // Stops at the first byte of the character after the last wanted one. For "aéb" and 2,
  // characters start at 0, 1 and 3, so the cut is at 3 and gives "aé".
  for (int64_t n = 0; end < text.size(); ++end) {
    if (!IsContinuation(text[end]) && n++ == count) break;
  }
  return text.substr(0, end);
}

// What the input type lets through of typed text: 1 digits, 2 a phone number's
// characters, 3 no blanks (an e-mail address); anything else takes it all.
std::string Accepted(const std::string& text, int64_t inputType) {
  // Filtering byte by byte is sound because the bytes of a multi-byte character never equal an
  // ASCII one: types 1 and 2 drop such a character whole, type 3 keeps it. "a1-2" gives "12" for
  // type 1 and "1-2" for type 2.
  if (inputType < 1 || inputType > 3) return text;
  std::string kept;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool ok = inputType == 1   ? digit
                    : inputType == 2 ? digit || std::string_view("+*#()- ").find(c) != std::string_view::npos
                                     : c != ' ' && c != '\t' && c != '\n' && c != '\r';
    if (ok) kept += c;
  }
  return kept;
}

// The type codes decide which member to read: "I" and "Z" values come back in i, "F" values in d.
ObjectTable::FieldValue ReadStyle(intptr_t style, const char* name, const char* type) {
  ObjectTable::FieldValue value;
  if (style != 0) ObjectTable::Instance().GetField(style, false, name, type, value);
  return value;
}

}  // namespace

EditBox& EditBox::Instance() {
  // Allocated and not deleted, so no destructor runs at exit while another thread may still use
  // the box.
  static auto* box = new EditBox;
  return *box;
}

void EditBox::Show(const std::string& text, intptr_t style) {
  intptr_t previous = 0;
  {
    std::lock_guard lock(mutex_);
    shown_ = true;
    text_ = text;
    selStart_ = selEnd_ = static_cast<int64_t>(text_.size());
    if (style != style_) {
      previous = style_;
      // The box takes a reference of its own, so the caller may drop its handle. If that fails the
      // box goes on without a style. Showing the same style again takes no second reference, which
      // keeps the count balanced.
      style_ = style != 0 && ObjectTable::Instance().AddRef(style, RefType::Global) ? style : 0;
    }
  }
  // The old reference is dropped after the new one is held and the lock is released.
  if (previous != 0) ObjectTable::Instance().DeleteRef(previous, RefType::Global);
  EventPump::Instance().Raise(34, CallbackKind::Void, {});
  if (const int32_t height = HostConfig::Instance().keyboardHeight(); height > 0)
    SystemEvents::Instance().KeyboardHeight(height);
}

void EditBox::Hide() {
  {
    std::lock_guard lock(mutex_);
    if (!shown_) return;
    shown_ = false;
  }
  EventPump::Instance().Raise(35, CallbackKind::Void, {});
}

void EditBox::SetText(const std::string& text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  selStart_ = selEnd_ = static_cast<int64_t>(text_.size());
}

bool EditBox::Type(const std::string& text) {
  std::string now;
  {
    std::lock_guard lock(mutex_);
    if (!shown_) return false;
    // Filtering comes before the length cut, so refused characters do not use up room.
    std::string typed = Accepted(text, ReadStyle(style_, "inputType", "I").i);
    const int64_t maxLength = ReadStyle(style_, "maxLength", "I").i;
    const std::string kept =
        text_.substr(0, static_cast<size_t>(selStart_)) + text_.substr(static_cast<size_t>(selEnd_));
    // The selection is about to go, so it does not count against the limit: with maxLength 5,
    // "hello" and "ell" selected, "ho" leaves room for 3 and typing "abcd" gives "habco". SetText
    // may exceed the limit; the lower bound of 0 is needed then, as a negative count would let
    // everything through.
    if (maxLength > 0) typed = FirstCharacters(typed, std::max<int64_t>(0, maxLength - Characters(kept)));
    // With a selection the code goes on even when nothing is left to insert, and so deletes the
    // selected text.
    if (typed.empty() && selStart_ == selEnd_) return true;  // full: nothing changes
    text_.replace(static_cast<size_t>(selStart_), static_cast<size_t>(selEnd_ - selStart_), typed);
    selStart_ = selEnd_ = selStart_ + static_cast<int64_t>(typed.size());
    now = text_;
  }
  EventPump::Instance().Raise(33, CallbackKind::Object, {ArgValue(ObjectValue(std::move(now)))});
  return true;
}

bool EditBox::Select(int64_t start, int64_t end) {
  std::lock_guard lock(mutex_);
  if (!shown_) return false;
  selStart_ = Boundary(text_, std::min(start, end));
  selEnd_ = Boundary(text_, std::max(start, end));
  // A reversed range is stored in order and the direction kept here: Select(4, 1) on ASCII text
  // selects 1 to 4 with the caret at 1.
  caretAtStart_ = end < start;
  return true;
}

bool EditBox::Key(const std::string& name, bool shift) {
  std::string now;
  {
    std::lock_guard lock(mutex_);
    if (!shown_) return false;
    const int64_t size = static_cast<int64_t>(text_.size());
    const auto next = [&](int64_t at) {
      if (at >= size) return size;
      ++at;
      while (at < size && IsContinuation(text_[static_cast<size_t>(at)])) ++at;
      return at;
    };
    const auto previous = [&](int64_t at) { return at <= 0 ? int64_t{0} : Boundary(text_, at - 1); };
    if (name == "Backspace" || name == "Delete") {
      // Without a selection the range grows by one whole character to the left or right; at the
      // edge of the text it stays empty and no report follows.
      int64_t from = selStart_, to = selEnd_;
      if (from == to) {
        if (name == "Backspace") {
          from = previous(from);
        } else {
          to = next(to);
        }
      }
      if (from == to) return true;  // nothing to remove
      text_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
      selStart_ = selEnd_ = from;
      now = text_;
    } else if (name == "SelectAll") {
      selStart_ = 0, selEnd_ = size, caretAtStart_ = false;
      return true;
    } else if (name == "Left" || name == "Right" || name == "Home" || name == "End") {
      // The caret is the end that moves; the other end is the anchor.
      const int64_t caret = caretAtStart_ ? selStart_ : selEnd_;
      int64_t to = name == "Home" ? 0 : name == "End" ? size : name == "Left" ? previous(caret) : next(caret);
      if (!shift) {
        // A selection collapses to its side first.
        if (selStart_ != selEnd_ && (name == "Left" || name == "Right")) to = name == "Left" ? selStart_ : selEnd_;
        selStart_ = selEnd_ = to;
        caretAtStart_ = false;
        return true;
      }
      // With 2 to 5 selected and the caret at 5, Shift+Home keeps anchor 2 and moves to 0, giving
      // 0 to 2 with the caret now at the start.
      const int64_t anchor = caretAtStart_ ? selEnd_ : selStart_;
      selStart_ = std::min(anchor, to), selEnd_ = std::max(anchor, to);
      caretAtStart_ = to < anchor;
      return true;
    } else {
      return false;
    }
  }
  EventPump::Instance().Raise(33, CallbackKind::Object, {ArgValue(ObjectValue(std::move(now)))});
  return true;
}

bool EditBox::Submit() {
  // Submitting leaves the text and the shown state as they are; hiding is a separate call.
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
  // Type, Masked and Describe read these fields by name and type code, so a change here must be
  // made there too.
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
                                            {"passable", "Z"},
                                            {"inputType", "I"},
                                            {"returnKeyType", "I"}},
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
// Called with the mutex held, so it takes text and style as arguments and must not use the locking
// accessors.
static std::string Masked(const std::string& text, intptr_t style) {
  if (ReadStyle(style, "passable", "Z").i == 0) return text;
  std::string masked;
  for (int64_t n = Characters(text); n > 0; --n) masked += "\u2022";
  return masked;
}

std::string EditBox::display() const {
  std::lock_guard lock(mutex_);
  return Masked(text_, style_);
}

nlohmann::json EditBox::Describe() const {
  // One lock covers all values, so text and selection belong together. Masked is used because
  // display() would lock the mutex a second time.
  std::lock_guard lock(mutex_);
  nlohmann::json out{{"shown", shown_},
                     {"text", text_},
                     {"display", Masked(text_, style_)},
                     {"selectionStart", Characters(text_.substr(0, static_cast<size_t>(selStart_)))},
                     {"selectionEnd", Characters(text_.substr(0, static_cast<size_t>(selEnd_)))}};
  for (const char* name : {"left", "top", "width", "height", "maxLength", "inputType", "returnKeyType"})
    out[name] = ReadStyle(style_, name, "I").i;
  for (const char* name : {"clearable", "passable"}) out[name] = ReadStyle(style_, name, "Z").i != 0;
  out["textSize"] = ReadStyle(style_, "textSize", "F").d;
  out["textColor"] = nlohmann::json::array();
  for (const char* name : {"textColorA", "textColorR", "textColorG", "textColorB"})
    out["textColor"].push_back(ReadStyle(style_, name, "I").i);
  return out;
}

// A byte offset, whereas Describe gives characters: after the é of "éa" this is 2 and Describe
// says 1.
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
  intptr_t style = 0;
  {
    std::lock_guard lock(mutex_);
    shown_ = false;
    text_.clear();
    selStart_ = selEnd_ = 0;
    // Takes the reference out under the lock so that it is released once, after unlocking. Unlike
    // Hide, clearing raises no report.
    std::swap(style, style_);
  }
  if (style != 0) ObjectTable::Instance().DeleteRef(style, RefType::Global);
}

}  // namespace QuonPlugin
