/*
 * Keeps the edited text, the caret and the focus of a one-line field, and pushes each change to
 * the label and the listeners. Typed text and the deleting keys build a whole new string and hand
 * it to Set, which applies the length limit, bounds the caret, refreshes the label and then
 * notifies. The caret counts code points while the string is UTF-8 bytes, so edits go through
 * CodePointStarts to find byte offsets. Activation stores the text that Escape later brings back.
 */
#include "InputField.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "EventSystem.h"
#include "Text.h"
#include "TextMeshLabel.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace Engine {
namespace {

// Byte offsets of each code point's start, plus the end.
std::vector<size_t> CodePointStarts(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a code point and are skipped. The two-byte "é" gives {0,
  // 2} and empty text gives {0}, so the number of code points is the size less one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(s.size());
  return starts;
}

// The code points of UTF-8 text; a broken byte stands for itself.
std::vector<std::pair<uint32_t, std::string>> Decode(const std::string& s) {
  std::vector<std::pair<uint32_t, std::string>> out;
  const auto starts = CodePointStarts(s);
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    const std::string piece = s.substr(starts[k], starts[k + 1] - starts[k]);
    const unsigned char c0 = static_cast<unsigned char>(piece[0]);
    uint32_t cp = c0;
    if (c0 >= 0xC0 && piece.size() > 1) {
      const int extra = static_cast<int>(piece.size()) - 1;
      // The mask drops the length bits of the lead byte. For the bytes C3 A9 one byte follows, the
      // mask is 0x1F, and the result is (3 << 6) | 0x29 = 0xE9.
      cp = c0 & (0x3F >> extra);
      for (size_t i = 1; i < piece.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(piece[i]) & 0x3F);
    }
    out.emplace_back(cp, piece);
  }
  return out;
}

}  // namespace

void InputField::Set(const std::string& value, bool notify) {
  std::string cut = value;
  if (characterLimit > 0) {
    const auto starts = CodePointStarts(cut);
    // The entry at characterLimit is the byte where the first surplus code point begins, so the
    // cut can't split a character.
    if (static_cast<int32_t>(starts.size()) - 1 > characterLimit)
      cut.resize(starts[static_cast<size_t>(characterLimit)]);
  }
  const int32_t length = static_cast<int32_t>(Utf8Length(cut));
  // The caret is bounded even when the text turns out to be unchanged and the method returns
  // early.
  caret_ = std::min(caret_, length);
  if (cut == text_) return;
  text_ = std::move(cut);
  UpdateLabel();
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::set_caretPosition(int32_t position) {
  caret_ = std::clamp(position, 0, static_cast<int32_t>(Utf8Length(text_)));
  RestartBlink();
}

void InputField::RestartBlink() { blinkStart_ = Time::unscaledTime(); }

bool InputField::caretVisible() const {
  if (!focused_ || !isActiveAndEnabled()) return false;
  // Written as a negation so that a NaN rate also counts as no blinking. At 0.85 blinks per second
  // the period is about 1.18 s, and the caret shows for the first 0.59 s after each restart.
  if (!(caretBlinkRate > 0)) return true;
  const double period = 1.0 / caretBlinkRate;
  return std::fmod(std::max(0.0, Time::unscaledTime() - blinkStart_), period) < period / 2;
}

void InputField::UpdateLabel() {
  if (auto t = textComponent.lock(); t && !t->destroyed()) t->text = text_;
  if (auto t = textLabel.lock(); t && !t->destroyed()) t->set_text(text_);
  if (auto p = placeholder.lock(); p && !p->destroyed()) p->SetActive(text_.empty());
}

bool InputField::Accepts(uint32_t cp, const std::string& before) const {
  if (cp < 0x20 || cp == 0x7F) return false;  // control characters (single-line field)
  switch (contentType) {
    case ContentType::Standard: return true;
    case ContentType::Alphanumeric:
      return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    case ContentType::IntegerNumber: return (cp >= '0' && cp <= '9') || (cp == '-' && before.empty());
    case ContentType::DecimalNumber:
      return (cp >= '0' && cp <= '9') || (cp == '-' && before.empty()) ||
             (cp == '.' && text_.find('.') == std::string::npos);
  }
  return false;
}

void InputField::ActivateInputField() {
  // A press can arrive both as a selection and as a click; the second call returns here, so the
  // caret and the text kept for Escape aren't reset in mid-edit.
  if (!IsInteractable() || focused_) return;
  focused_ = true;
  original_ = text_;
  caret_ = static_cast<int32_t>(Utf8Length(text_));
  RestartBlink();
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Focus is dropped before the listeners run, so a listener that deactivates the field again
  // doesn't raise onEndEdit twice.
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::OnSelect(BaseEventData& e) {
  Selectable::OnSelect(e);
  ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
  Selectable::OnDeselect(e);
  DeactivateInputField();
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }

void InputField::OnTextInput(const std::string& utf8) {
  if (!focused_ || readOnly) return;
  const auto starts = CodePointStarts(text_);
  const size_t at = starts[static_cast<size_t>(std::clamp(caret_, 0, static_cast<int32_t>(starts.size()) - 1))];
  std::string before = text_.substr(0, at), after = text_.substr(at);
  int32_t length = static_cast<int32_t>(Utf8Length(text_));
  int32_t added = 0;
  for (const auto& [cp, piece] : Decode(utf8)) {
    if (characterLimit > 0 && length >= characterLimit) break;
    // A refused code point is skipped and the rest still goes in: "1a2" typed into an integer
    // field adds "12".
    if (!Accepts(cp, before)) continue;
    before += piece;
    ++length;
    ++added;
  }
  if (added == 0) return;
  // Moved before Set, which bounds the caret by the new text; that text already holds the added
  // code points.
  caret_ += added;
  RestartBlink();
  Set(before + after, true);
}

bool InputField::OnKeyInput(const std::string& key) {
  if (!focused_) return false;
  const auto starts = CodePointStarts(text_);
  const int32_t length = static_cast<int32_t>(starts.size()) - 1;
  if (key == "Return" || key == "Enter") {
    // Copied first, because an onEndEdit listener may change the text; onSubmit still gets what
    // was there when Return was pressed.
    const std::string done = text_;
    DeactivateInputField();
    onSubmit.Invoke(done);
    return true;
  }
  if (key == "Escape") {
    // Restored before the edit ends, so onEndEdit receives the original text; onValueChanged isn't
    // raised for it.
    SetTextWithoutNotify(original_);
    DeactivateInputField();
    return true;
  }
  if (key == "Left")
    caret_ = std::max(0, caret_ - 1);
  else if (key == "Right")
    caret_ = std::min(length, caret_ + 1);
  else if (key == "Home")
    caret_ = 0;
  else if (key == "End")
    caret_ = length;
  else if (key == "Backspace" || key == "Delete") {
    if (readOnly) return true;
    const int32_t from = key == "Backspace" ? caret_ - 1 : caret_;
    // Backspace at the start gives -1 and Delete at the end gives the length. Neither has anything
    // to erase, yet the key still counts as handled.
    if (from < 0 || from >= length) return true;
    std::string edited = text_;
    edited.erase(starts[static_cast<size_t>(from)],
                 starts[static_cast<size_t>(from) + 1] - starts[static_cast<size_t>(from)]);
    caret_ = from;
    Set(edited, true);
  } else {
    return false;
  }
  RestartBlink();
  return true;
}

}  // namespace Engine
