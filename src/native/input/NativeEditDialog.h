#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "native/NativeApi.h"

namespace QuonCore::Native::Input {

class NativeEditTextStyle;

// Relay of the native edit box: its reports (ids 33-37) reach the handlers on the main
// thread; game code hides the box and replaces its text. Main thread, except the
// callbacks, which the library calls on its own thread.
class NativeEditDialog {
 public:
  enum class State : int32_t { WaitShow = 0, Show = 1, WaitHide = 2, Hide = 3 };
  using OnInputCoverDelegate = std::function<void()>;
  using OnInputTextChangedDelegate = std::function<void(std::optional<std::string> text)>;
  using OnInputReturnDelegate = std::function<void()>;
  using OnInputFinishDelegate = std::function<void()>;  // declared; nothing calls it

  static NativeTarget<void()> onInputCover;
  static NativeTarget<void(std::optional<std::string>)> onInputTextChanged;
  static NativeTarget<void()> onInputReturn;
  static NativeTarget<void()> onInputFinish;

  static State currentState();

  // Library ShowEditDialog with the text and the style's object (0 without one), then
  // WaitShow until the library reports the box shown.
  static void ShowEditDialog(const std::optional<std::string>& text, const NativeEditTextStyle* style);
  // Library HideEditDialog, then WaitHide.
  static void Hide();
  static void SetText(const std::optional<std::string>& text);
  // Hide, then Hide state and every handler cleared.
  static void Release();

  // The native callbacks, registered by NativeApi.Load.
  static void OnInputTextChanged(intptr_t text);  // 33
  static void OnDialogShow();                     // 34
  static void OnDialogHide();                     // 35
  static void OnInputReturn();                    // 36
  static void OnDialogClick(float x, float y);    // 37
};

// The look of the edit box, backed by a style object of the library. Every property
// keeps its value here and, while the object is held, writes it to the object at once.
// Main thread.
class NativeEditTextStyle {
 public:
  struct Color {
    float r = 0, g = 0, b = 0, a = 0;
  };

  // Asks the library for a new style object.
  NativeEditTextStyle();
  ~NativeEditTextStyle() { Dispose(); }
  NativeEditTextStyle(const NativeEditTextStyle&) = delete;
  NativeEditTextStyle& operator=(const NativeEditTextStyle&) = delete;

  // Releases the style object; later changes only update the stored values.
  void Dispose();
  intptr_t ptr() const { return ptr_; }

  int32_t left() const { return left_; }
  void set_left(int32_t v);
  int32_t top() const { return top_; }
  void set_top(int32_t v);
  int32_t width() const { return width_; }
  void set_width(int32_t v);
  int32_t height() const { return height_; }
  void set_height(int32_t v);
  float textSize() const { return textSize_; }
  void set_textSize(float v);
  // Written as textColorA, R, G, B, each component x 255 truncated.
  Color textColor() const { return textColor_; }
  void set_textColor(Color v);
  int32_t maxLength() const { return maxLength_; }
  void set_maxLength(int32_t v);
  bool clearable() const { return clearable_; }
  void set_clearable(bool v);
  bool passable() const { return passable_; }
  void set_passable(bool v);
  // What may be typed: 0 any text, 1 digits, 2 a phone number (digits, + * # ( ) - and
  // spaces), 3 an e-mail address (no blanks). Field "inputType" (Int).
  int32_t inputType() const { return inputType_; }
  void set_inputType(int32_t v);
  // The return key: 0 done, 1 next (the box stays), 2 search, 3 send, 4 go. Field
  // "returnKeyType" (Int).
  int32_t returnKeyType() const { return returnKeyType_; }
  void set_returnKeyType(int32_t v);

 private:
  intptr_t ptr_ = 0;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  float textSize_ = 0;
  Color textColor_;
  int32_t maxLength_ = 0;
  bool clearable_ = false, passable_ = false;
  int32_t inputType_ = 0, returnKeyType_ = 0;
};

}  // namespace QuonCore::Native::Input
