#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Graphic.h"
#include "Selectable.h"
#include "engine/core/UIEvent.h"

namespace Engine {

class Text;
class TextMeshLabel;

// An editable line of text. Selecting it (a press) focuses it; typed text goes in at
// the caret within characterLimit code points (0: no limit) and the content type;
// Backspace, Delete, Left, Right, Home and End edit; Return ends the edit and submits;
// Escape ends it and restores the text it started with; losing the selection ends it.
// The text is shown on `textComponent` (or `textLabel`), `placeholder` while empty;
// while focused a caret blinks at the caret position, shown from each edit or move.
// Main thread only.
class InputField : public Selectable, public ITextInputHandler, public IPointerClickHandler {
 public:
  enum class ContentType : int32_t { Standard = 0, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4 };

  int32_t characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  bool readOnly = false;
  std::weak_ptr<Text> textComponent;
  std::weak_ptr<TextMeshLabel> textLabel;
  std::weak_ptr<GameObject> placeholder;
  UIEvent<std::string> onValueChanged;
  UIEvent<std::string> onEndEdit;
  UIEvent<std::string> onSubmit;
  // Blinks per second (0: always shown while focused), width in canvas units, colour.
  float caretBlinkRate = 0.85f;
  float caretWidth = 1;
  Color caretColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};

  const std::string& text() const { return text_; }
  // Sets the text (cut to the limit), telling onValueChanged when it changed.
  void set_text(const std::string& value) { Set(value, true); }
  void SetTextWithoutNotify(const std::string& value) { Set(value, false); }
  // The caret, in code points from the start.
  int32_t caretPosition() const { return caret_; }
  void set_caretPosition(int32_t position);
  bool isFocused() const { return focused_; }
  // Whether the caret shows now: focused, in the shown half of its blink.
  bool caretVisible() const;
  void ActivateInputField();
  void DeactivateInputField();

  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnPointerClick(PointerEventData& e) override;
  void OnTextInput(const std::string& utf8) override;
  bool OnKeyInput(const std::string& key) override;

 protected:
  void Start() override { UpdateLabel(); }

 private:
  void Set(const std::string& value, bool notify);
  bool Accepts(uint32_t codePoint, const std::string& before) const;
  void UpdateLabel();
  void RestartBlink();
  std::string text_;
  std::string original_;
  int32_t caret_ = 0;
  bool focused_ = false;
  double blinkStart_ = 0;
};

}  // namespace Engine
