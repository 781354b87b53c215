/*
 * Binds the native edit box and its style object to Lua. A script creates a style, sets its look,
 * assigns the handlers and then calls ShowEditDialog; later reports from the box reach the script
 * through those handlers. The dialog is a static class, so its state and handlers are shared by
 * all scripts, while a style is an object that a script creates and can dispose of. Release clears
 * the handlers, so they must be assigned again before the box is next used.
 */
#include <stdexcept>

#include "LuaSysApi.h"
#include "lua/LuaBind.h"
#include "native/input/NativeEditDialog.h"

namespace QuonCore::Api {

void RegisterLuaNativeInput(QuonLua::LuaEnv& env) {
  using Native::Input::NativeEditDialog;
  using Native::Input::NativeEditTextStyle;
  using Text = std::optional<std::string>;
  // The state moves with both sides: a request from a script gives a Wait value, and the library's
  // report gives Show. Hide is set by Release, so after the Hide function alone the state reads
  // WaitHide.
  QuonLua::LuaEnum<NativeEditDialog::State>(env, "QuonCore.Native.Input.NativeEditDialog.State",
                                            "Where the native edit box is")
      .Value("WaitShow", NativeEditDialog::State::WaitShow, "asked to show, not yet reported shown")
      .Value("Show", NativeEditDialog::State::Show, "reported shown")
      .Value("WaitHide", NativeEditDialog::State::WaitHide, "asked to hide")
      .Value("Hide", NativeEditDialog::State::Hide, "hidden: at start and after Release");
  // The handlers are properties: assigning a function sets one, nil clears it.
  const char* const kHandler = "; main thread; Release clears it";
  // Each handler holds one function, so assigning a second replaces the first. A script that wants
  // to add to a handler reads the property, keeps the old function and calls it from its own.
  QuonLua::LuaStaticClass(env, "QuonCore.Native.Input.NativeEditDialog",
                          "The native edit box laid over the game view: its reports reach the handlers")
      .Property(
          "onInputCover", [] { return NativeEditDialog::onInputCover.function(); },
          [](std::function<void()> f) { NativeEditDialog::onInputCover = std::move(f); },
          {std::string("Called when the box has been shown") + kHandler})
      .Property(
          "onInputTextChanged", [] { return NativeEditDialog::onInputTextChanged.function(); },
          [](std::function<void(Text)> f) { NativeEditDialog::onInputTextChanged = std::move(f); },
          {.text = std::string("Called with the box's new text") + kHandler, .args = {"text"}})
      .Property(
          "onInputReturn", [] { return NativeEditDialog::onInputReturn.function(); },
          [](std::function<void()> f) { NativeEditDialog::onInputReturn = std::move(f); },
          {std::string("Called when the return key was pressed") + kHandler})
      .Property(
          "onInputFinish", [] { return NativeEditDialog::onInputFinish.function(); },
          [](std::function<void()> f) { NativeEditDialog::onInputFinish = std::move(f); },
          {"Kept for scripts that set it; nothing calls it"})
      .Property("currentState", [] { return NativeEditDialog::currentState(); }, {"Where the box is; nothing reads it"})
      .Function("ShowEditDialog",
                [](Text text, std::shared_ptr<NativeEditTextStyle> style) {
                  // The style is lent as a raw pointer, kept alive by the shared pointer parameter
                  // until this call returns. A nil style arrives as a null pointer, which asks for
                  // the library's default look.
                  NativeEditDialog::ShowEditDialog(text, style.get());
                },
                {"Asks the library to show the box (state WaitShow until it reports it shown)",
                 {{"text", "the box's text"}, {"style", "its look; nil for the library's default"}}})
      .Function("Hide", &NativeEditDialog::Hide, {"Asks the library to hide the box (state WaitHide)"})
      .Function("SetText", &NativeEditDialog::SetText,
                {"Replaces the box's text without a text-change report", {{"text"}}})
      .Function("Release", &NativeEditDialog::Release, {"Hides the box, sets state Hide and clears every handler"});

  using Style = NativeEditTextStyle;
  // Appended to the setters' descriptions below. Once Dispose has run, the setters still change
  // the values kept in C++, but there is no style object left to write to.
  const char* const kWritten = " (written to the style object at once while it is held)";
  // Scalar properties go straight to the class's own getters and setters; ptr has no setter, and
  // textColor is converted to and from a list of numbers.
  QuonLua::LuaClass<Style>(env, "QuonCore.Native.Input.NativeEditTextStyle",
                           "The look of the edit box, backed by a style object of the native library")
      .Constructor<>({"A style with a new style object of the library"})
      .Method("Dispose", &Style::Dispose, {"Releases the style object; later changes only update the values kept here"})
      .Property("ptr", [](const Style& s) { return static_cast<int64_t>(s.ptr()); },
                {"The library's style object; 0 once disposed or when the library gave none"})
      .Property("left", &Style::left, &Style::set_left, {std::string("Left edge in pixels") + kWritten})
      .Property("top", &Style::top, &Style::set_top, {std::string("Top edge in pixels") + kWritten})
      .Property("width", &Style::width, &Style::set_width, {std::string("Width in pixels") + kWritten})
      .Property("height", &Style::height, &Style::set_height, {std::string("Height in pixels") + kWritten})
      .Property("textSize", &Style::textSize, &Style::set_textSize, {std::string("Text size") + kWritten})
      .Property("maxLength", &Style::maxLength, &Style::set_maxLength,
                {std::string("Most characters typing may give; 0 for no limit") + kWritten})
      .Property("clearable", &Style::clearable, &Style::set_clearable,
                {std::string("Whether the box may offer to clear its text") + kWritten})
      .Property("passable", &Style::passable, &Style::set_passable,
                {std::string("Whether the box masks what it shows, as for a password") + kWritten})
      .Property(
          "inputType", &Style::inputType, &Style::set_inputType,
          {std::string("What may be typed: 0 any text, 1 digits, 2 a phone number, 3 an e-mail address") + kWritten})
      .Property("returnKeyType", &Style::returnKeyType, &Style::set_returnKeyType,
                {std::string("The return key: 0 done, 1 next (the box stays), 2 search, 3 send, 4 go") + kWritten})
      .Property(
          "textColor",
          [](const Style& s) {
            const auto c = s.textColor();
            // A new list on each read, so changing an entry of it in a script leaves the style as
            // it was until the list is assigned back to textColor.
            return std::vector<float>{c.r, c.g, c.b, c.a};
          },
          [](Style& s, std::vector<float> parts) {
            // Checked before anything is changed, so a list that is too long leaves the colour
            // untouched. It also bounds the loop below, which has four targets.
            if (parts.size() > 4)
              throw std::invalid_argument("textColor takes {r, g, b, a}, got " + std::to_string(parts.size()) +
                                          " parts");
            // Starts from the present colour so that parts left out keep their values: over {1, 1,
            // 1, 1}, assigning {0, 0.5} gives {0, 0.5, 1, 1}, and an empty list changes nothing.
            auto c = s.textColor();
            // Pointers into the local copy, in the order r, g, b, a that the getter uses.
            float* into[] = {&c.r, &c.g, &c.b, &c.a};
            for (size_t i = 0; i < parts.size(); ++i) *into[i] = parts[i];
            // Writes the colour once as a whole, after all the parts are in place.
            s.set_textColor(c);
          },
          {std::string("The text colour as {r, g, b, a} in 0..1; parts left out keep their values") + kWritten});
}

}  // namespace QuonCore::Api
