#include "NativeEditDialog.h"

#include <atomic>

#include "native/NativeHandOff.h"
#include "native/binding/AndroidPlugin.h"

namespace QuonCore::Native::Input {

NativeTarget<void()> NativeEditDialog::onInputCover;
NativeTarget<void(std::optional<std::string>)> NativeEditDialog::onInputTextChanged;
NativeTarget<void()> NativeEditDialog::onInputReturn;
NativeTarget<void()> NativeEditDialog::onInputFinish;

namespace {
std::atomic<NativeEditDialog::State> s_state{NativeEditDialog::State::Hide};
}

NativeEditDialog::State NativeEditDialog::currentState() { return s_state.load(); }

void NativeEditDialog::ShowEditDialog(const std::optional<std::string>& text, const NativeEditTextStyle* style) {
  CString c = NativeConverter::String2CString(text);
  AndroidPlugin::ShowEditDialog(c.c_str(), style ? style->ptr() : 0);
  c.Dispose();
  s_state = State::WaitShow;
}

void NativeEditDialog::Hide() {
  AndroidPlugin::HideEditDialog();
  // The state stays WaitHide until a show report or Release changes it, because OnDialogHide does
  // nothing.
  s_state = State::WaitHide;
}

void NativeEditDialog::SetText(const std::optional<std::string>& text) {
  // Does not use WithCString, which would skip empty text; here none and "" go on to the library
  // as well.
  CString c = NativeConverter::String2CString(text);
  AndroidPlugin::SetEditText(c.c_str());
  c.Dispose();
}

void NativeEditDialog::Release() {
  Hide();
  // Replaces the WaitHide that Hide has just stored, so the state does not wait for a report.
  s_state = State::Hide;
  onInputCover = nullptr;
  onInputTextChanged = nullptr;
  onInputReturn = nullptr;
  onInputFinish = nullptr;
}

void NativeEditDialog::OnInputTextChanged(intptr_t text) {
  HandOff::Guarded("edit text changed", [text] {
    // With no handler set, the text is neither converted nor queued.
    if (!onInputTextChanged.IsSet()) return;
    // The library keeps the Java string: copied, not released.
    CoroutineMgr::CallNextFrame([copy = NativeConverter::Native2String(text)]() mutable {
      // Tested when the queued call runs, since the API may have been unloaded after the report
      // came in.
      if (NativeApi::isLoaded()) onInputTextChanged(std::move(copy));
    });
  });
}

void NativeEditDialog::OnDialogShow() {
  HandOff::Guarded("edit dialog shown", [] {
    CoroutineMgr::CallNextFrame([] {
      if (!NativeApi::isLoaded()) return;
      s_state = State::Show;
      onInputCover();
    });
  });
}

// Hidden reports and clicks change nothing on the main thread.
void NativeEditDialog::OnDialogHide() {}

void NativeEditDialog::OnInputReturn() {
  HandOff::Guarded("edit return key", [] {
    CoroutineMgr::CallNextFrame([] {
      if (NativeApi::isLoaded()) onInputReturn();
    });
  });
}

void NativeEditDialog::OnDialogClick(float, float) {}

NativeEditTextStyle::NativeEditTextStyle() : ptr_(AndroidPlugin::NewEditTextStyle()) {}

void NativeEditTextStyle::Dispose() {
  if (ptr_ != 0) AndroidPlugin::DeleteGlobalRef(ptr_);
  ptr_ = 0;
}

#define QUON_STYLE_INT(name, field)                              \
  void NativeEditTextStyle::set_##name(int32_t v) {              \
    name##_ = v;                                                 \
    if (ptr_ != 0) NativeConverter::SetIntField(ptr_, field, v); \
  }
QUON_STYLE_INT(left, "left")
QUON_STYLE_INT(top, "top")
QUON_STYLE_INT(width, "width")
QUON_STYLE_INT(height, "height")
QUON_STYLE_INT(maxLength, "maxLength")
QUON_STYLE_INT(inputType, "inputType")
QUON_STYLE_INT(returnKeyType, "returnKeyType")
#undef QUON_STYLE_INT

void NativeEditTextStyle::set_textSize(float v) {
  textSize_ = v;
  if (ptr_ != 0) NativeConverter::SetFloatField(ptr_, "textSize", v);
}

void NativeEditTextStyle::set_textColor(Color v) {
  textColor_ = v;
  if (ptr_ == 0) return;
  // Components from 0 to 1 become 0 to 255, and the cast drops the fraction: 0.5 gives 127.5,
  // written as 127.
  NativeConverter::SetIntField(ptr_, "textColorA", static_cast<int32_t>(v.a * 255));
  NativeConverter::SetIntField(ptr_, "textColorR", static_cast<int32_t>(v.r * 255));
  NativeConverter::SetIntField(ptr_, "textColorG", static_cast<int32_t>(v.g * 255));
  NativeConverter::SetIntField(ptr_, "textColorB", static_cast<int32_t>(v.b * 255));
}

void NativeEditTextStyle::set_clearable(bool v) {
  clearable_ = v;
  if (ptr_ != 0) NativeConverter::SetBoolField(ptr_, "clearable", v);
}

void NativeEditTextStyle::set_passable(bool v) {
  passable_ = v;
  if (ptr_ != 0) NativeConverter::SetBoolField(ptr_, "passable", v);
}

}  // namespace QuonCore::Native::Input
