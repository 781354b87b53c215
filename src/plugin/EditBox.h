#pragma once
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace QuonPlugin {

// The native edit box laid over the game view: its text, selection (byte offsets into
// the UTF-8 text) and style object, of which it holds a global reference from the show
// that named it until another style is shown or the library is reset.
// The host control types into it, submits and dismisses it; each change is reported
// through ids 33-37 on the library's thread, and showing it reports the keyboard's
// height (41) when one is configured. The style's maxLength (characters, 0 for no
// limit) bounds what typing adds, its inputType (1 digits, 2 phone, 3 e-mail) filters it;
// passable masks the shown text. Thread-safe.
class EditBox {
 public:
  static EditBox& Instance();

  // Shows the box (report 34) holding `text`, with the caret at its end.
  void Show(const std::string& text, intptr_t style);
  // Hides it (report 35); nothing when hidden.
  void Hide();
  // Replaces the text without a report, as a program setting it does.
  void SetText(const std::string& text);
  // Typing: replaces the selection with `text`, cut to what maxLength leaves room for
  // (report 33 with the new text, unless nothing changed). False while hidden.
  bool Type(const std::string& text);
  // Selects [start, end) (clamped, on character boundaries). False while hidden.
  bool Select(int64_t start, int64_t end);
  // An editing key: Backspace and Delete remove the selection or the character before
  // / after the caret (report 33); Left, Right, Home and End move the caret, or with
  // `shift` the caret's end of the selection; SelectAll. False while hidden or for
  // another key.
  bool Key(const std::string& name, bool shift);
  // Return key (report 36). False while hidden.
  bool Submit();
  // A click at (x, y) on the box (report 37). False while hidden.
  bool Click(float x, float y);
  // A new style object (a global reference) of the style class.
  static intptr_t NewStyle();

  bool shown() const;
  std::string text() const;
  // The text as the box shows it: one "•" per character when the style is passable.
  std::string display() const;
  // Everything a host draws the box from: shown, text, display, the selection in
  // characters, and the style's left, top, width, height, textSize, textColor [a, r, g,
  // b], maxLength, clearable, passable, inputType and returnKeyType (zero without a style).
  nlohmann::json Describe() const;
  int64_t selectionStart() const;
  int64_t selectionEnd() const;
  intptr_t style() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  bool shown_ = false;
  std::string text_;
  int64_t selStart_ = 0;
  int64_t selEnd_ = 0;
  bool caretAtStart_ = false;  // which end of the selection moves with Shift
  intptr_t style_ = 0;
};

}  // namespace QuonPlugin
