#include <stdexcept>

#include "LuaSysApi.h"
#include "lua/LuaBind.h"
#include "native/input/NativeEditDialog.h"

namespace QuonCore::Api {

void RegisterLuaNativeInput(QuonLua::LuaEnv& env) {
  using Native::Input::NativeEditDialog;
  using Native::Input::NativeEditTextStyle;
  using Text = std::optional<std::string>;
  QuonLua::LuaEnum<NativeEditDialog::State>(env, "QuonCore.Native.Input.NativeEditDialog.State")
      .Value("WaitShow", NativeEditDialog::State::WaitShow)
      .Value("Show", NativeEditDialog::State::Show)
      .Value("WaitHide", NativeEditDialog::State::WaitHide)
      .Value("Hide", NativeEditDialog::State::Hide);
  // The handlers are properties: assigning a function sets one, nil clears it.
  QuonLua::LuaStaticClass(env, "QuonCore.Native.Input.NativeEditDialog")
      .Property(
          "onInputCover", [] { return NativeEditDialog::onInputCover.function(); },
          [](std::function<void()> f) { NativeEditDialog::onInputCover = std::move(f); })
      .Property(
          "onInputTextChanged", [] { return NativeEditDialog::onInputTextChanged.function(); },
          [](std::function<void(Text)> f) { NativeEditDialog::onInputTextChanged = std::move(f); })
      .Property(
          "onInputReturn", [] { return NativeEditDialog::onInputReturn.function(); },
          [](std::function<void()> f) { NativeEditDialog::onInputReturn = std::move(f); })
      .Property(
          "onInputFinish", [] { return NativeEditDialog::onInputFinish.function(); },
          [](std::function<void()> f) { NativeEditDialog::onInputFinish = std::move(f); })
      .Property("currentState", [] { return NativeEditDialog::currentState(); })
      .Function("ShowEditDialog",
                [](Text text, std::shared_ptr<NativeEditTextStyle> style) {
                  NativeEditDialog::ShowEditDialog(text, style.get());
                })
      .Function("Hide", &NativeEditDialog::Hide)
      .Function("SetText", &NativeEditDialog::SetText)
      .Function("Release", &NativeEditDialog::Release);

  using Style = NativeEditTextStyle;
  QuonLua::LuaClass<Style>(env, "QuonCore.Native.Input.NativeEditTextStyle")
      .Constructor<>()
      .Method("Dispose", &Style::Dispose)
      .Property("ptr", [](const Style& s) { return static_cast<int64_t>(s.ptr()); })
      .Property("left", &Style::left, &Style::set_left)
      .Property("top", &Style::top, &Style::set_top)
      .Property("width", &Style::width, &Style::set_width)
      .Property("height", &Style::height, &Style::set_height)
      .Property("textSize", &Style::textSize, &Style::set_textSize)
      .Property("maxLength", &Style::maxLength, &Style::set_maxLength)
      .Property("clearable", &Style::clearable, &Style::set_clearable)
      .Property("passable", &Style::passable, &Style::set_passable)
      .Property("inputType", &Style::inputType, &Style::set_inputType)
      .Property("returnKeyType", &Style::returnKeyType, &Style::set_returnKeyType)
      // The colour as {r, g, b, a} in 0..1; parts left out keep their values.
      .Property(
          "textColor",
          [](const Style& s) {
            const auto c = s.textColor();
            return std::vector<float>{c.r, c.g, c.b, c.a};
          },
          [](Style& s, std::vector<float> parts) {
            if (parts.size() > 4)
              throw std::invalid_argument("textColor takes {r, g, b, a}, got " + std::to_string(parts.size()) +
                                          " parts");
            auto c = s.textColor();
            float* into[] = {&c.r, &c.g, &c.b, &c.a};
            for (size_t i = 0; i < parts.size(); ++i) *into[i] = parts[i];
            s.set_textColor(c);
          });
}

}  // namespace QuonCore::Api
