// What the binding helpers record, and the definitions text written from it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LuaTestSupport.h"
#include "lua/LuaBind.h"

namespace {

// Grow returns the new size, so its result and the size property can be checked against each
// other. Gadget inherits both, which lets a test bind one member on the base and again on the
// derived class.
struct Widget {
  int size = 0;
  int Grow(int by) { return size += by; }
};
struct Gadget : Widget {
  bool on = false;
};
// The gap between 0 and 4 shows that the written texts carry the real values and not the
// positions.
enum class Mode : int32_t { Off = 0, On = 4 };

class LuaApiRegistryTest : public QuonTest::LuaFixture {
 protected:
  // Writes the whole definitions text anew for each question and looks for an exact piece of it,
  // line breaks included, so wording and order are checked together.
  bool Has(const std::string& text) const { return env.api().WriteDefinitions().find(text) != std::string::npos; }
};

TEST_F(LuaApiRegistryTest, NamesLuaCannotSpellAfterADotAreBracketed) {
  // "end" and "repeat" are Lua keywords and "two words" is no identifier, so none of them may
  // follow a dot. "Ok" may, and keeps the plain function form.
  QuonLua::LuaStaticClass(env, "Odd.Names")
      .Function("end", [](int x) { return x; })
      .Constant("two words", 2)
      .Function("Ok", [] {});
  QuonLua::LuaClass<Widget>(env, "Odd.Widget").Method("repeat", &Widget::Grow);
  const std::string defs = env.api().WriteDefinitions();
  // A parameter bound without a name is called by its position, p1. In brackets the function is
  // written as an assignment, since a function statement takes only plain names.
  EXPECT_TRUE(Has("---@param p1 integer\n---@return integer\nOdd.Names[\"end\"] = function(p1) end\n")) << defs;
  EXPECT_TRUE(Has("---@field [\"two words\"] integer # constant\n")) << defs;
  // The colon form needs a plain name as well, so self is written out as the first parameter.
  EXPECT_TRUE(Has("Odd.Widget[\"repeat\"] = function(self, p1) end\n")) << defs;
  EXPECT_TRUE(Has("function Odd.Names.Ok() end\n")) << defs;
  // Still a chunk Lua loads.
  QuonLua::LuaEnv fresh;
  // This environment has none of the bindings, so the text must create its tables itself before it
  // puts functions into them.
  EXPECT_TRUE(fresh.DoString(defs, "=defs").ok());
}

TEST_F(LuaApiRegistryTest, ABindingAgainReplacesItsEntryAndPropertiesMergeTheirSetter) {
  // The second F takes a string and returns a boolean. It must replace the first one, not stand
  // beside it as an overload.
  QuonLua::LuaStaticClass(env, "Re.Api").Function("F", [](int) {}).Function("F", [](std::string) { return true; });
  // Three kinds of property: size is a data member that can be written, half has a getter and a
  // setter, and mode has a getter only and is therefore marked read-only.
  QuonLua::LuaClass<Widget>(env, "Re.Widget")
      .Property("size", &Widget::size)
      .Property(
          "half", [](const Widget& w) { return w.size / 2; }, [](Widget& w, int v) { w.size = 2 * v; })
      .Property("mode", [](const Widget&) { return Mode::On; });
  QuonLua::LuaEnum<Mode>(env, "Re.Mode").Value("Off", Mode::Off).Value("On", Mode::On);
  const auto& table = env.api().tables().at("Re.Api");
  ASSERT_EQ(table.functions.size(), 1u);
  EXPECT_TRUE(Has("---@param p1 string\n---@return boolean\nfunction Re.Api.F(p1) end\n"));
  // Three properties give three fields; the setter of half adds none of its own.
  EXPECT_EQ(env.api().tables().at("Re.Widget").fields.size(), 3u);
  EXPECT_TRUE(Has("---@field size integer\n"));
  EXPECT_TRUE(Has("---@field half integer\n"));
  // An enumeration is named by its bound table, even where it was used before binding.
  EXPECT_TRUE(Has("---@field mode Re.Mode # read-only\n"));
  EXPECT_TRUE(Has("---@enum Re.Mode\nRe.Mode = {\n  Off = 0,\n  On = 4,\n}\n"));
}

// One small API declared in full: what the definitions and the reference make of it.
void BindDeclared(QuonLua::LuaEnv& env) {
  QuonLua::LuaEnum<Mode>(env, "Doc.Mode", "How a widget runs")
      .Value("Off", Mode::Off, "idle")
      .Value("On", Mode::On, "running");
  // The constructor's result is written without a question mark, while onGrow is marked as
  // possibly nil because a std::function can be empty.
  QuonLua::LuaClass<Widget>(env, "Doc.Widget", "A thing that grows")
      .Constructor<>({"A widget of size 0"})
      .Method("Grow", &Widget::Grow, {"Grows the widget", {{"by", "how much"}}, "the new size"})
      .Property("size", &Widget::size, {"its size"})
      .Property("onGrow", [](const Widget&) { return std::function<void(int)>(); },
                {.text = "what it calls when it grows", .args = {"size"}});
  // Grow and size are bound again with the same texts as on the base. The definitions are expected
  // to leave them out here, so that only "on" is written for this class.
  QuonLua::LuaClass<Gadget>(env, "Doc.Gadget", "A widget that switches")
      .Extends<Widget>()
      .Method("Grow", &Gadget::Grow, {"Grows the widget", {{"by", "how much"}}, "the new size"})
      .Property("size", &Gadget::size, {"its size"})
      .Property("on", &Gadget::on, {"whether it is on"});
  // Each function declares something else: a name and text for its parameter, a pointer result
  // that is never nil, argument names for a callback, and full types for a function that reads the
  // Lua stack itself. For the last one the C++ signature tells nothing about its arguments.
  QuonLua::LuaStaticClass(env, "Doc.Api", "Widget services")
      .Function("Mode", [](std::shared_ptr<Widget> w) { return w && w->size > 0 ? Mode::On : Mode::Off; },
                {"The mode of a widget", {{"widget", "nil is Off"}}})
      .Function("Shared", [] { return std::make_shared<Widget>(); }, {.text = "The one widget", .notNil = true})
      .Function("Each", [](std::function<void(int, const std::string&)>) {},
                {"Calls back per widget", {{.name = "callback", .args = {"size", "name"}}}})
      .Function("Any", [](lua_State* L) { return lua_gettop(L); },
                {.text = "Counts its arguments",
                 .params = {{"first", "a number", "number"}},
                 .returns = "how many were given",
                 .overloads = {{{{"name", "", "string"}, {"more", "", "boolean"}}, {"integer"}}}});
}

TEST_F(LuaApiRegistryTest, DeclarationsGiveNamesTextsTypesAndOverloads) {
  BindDeclared(env);
  const std::string defs = env.api().WriteDefinitions();
  // Each piece is a run of whole lines, so the order of text, annotations and function line is
  // fixed too.
  for (const char* expected : {
           "--- How a widget runs\n---@enum Doc.Mode\nDoc.Mode = {\n  --- idle\n  Off = 0,\n  --- running\n  On = "
           "4,\n}\n",
           "--- A thing that grows\n---@class Doc.Widget\n---@field size integer # its size\n"
           "---@field onGrow (fun(size: integer))? # what it calls when it grows (read-only)\n",
           // A constructor is never nil.
           "--- A widget of size 0\n---@return Doc.Widget\nfunction Doc.Widget.New() end\n",
           "--- Grows the widget\n---@param by integer # how much\n---@return integer # the new size\n"
           "function Doc.Widget:Grow(by) end\n",
           // The base's members are inherited, not declared again.
           "---@class Doc.Gadget : Doc.Widget\n---@field on boolean # whether it is on\nDoc.Gadget = {}\n",
           "---@param widget Doc.Widget? # nil is Off\n---@return Doc.Mode\nfunction Doc.Api.Mode(widget) end\n",
           "---@return Doc.Widget\nfunction Doc.Api.Shared() end\n",
           "---@param callback (fun(size: integer, name: string))?\nfunction Doc.Api.Each(callback) end\n",
           "---@param first number # a number\n---@return integer # how many were given\n"
           "---@overload fun(name: string, more: boolean): integer\nfunction Doc.Api.Any(first) end\n",
       }) {
    EXPECT_NE(defs.find(expected), std::string::npos) << expected << "\n--- in ---\n" << defs;
  }
  // Grow was bound on Gadget as well, so its absence shows that the repetition is dropped when the
  // text is written.
  EXPECT_EQ(defs.find("Doc.Gadget:Grow"), std::string::npos) << defs;
  QuonLua::LuaEnv fresh;
  EXPECT_TRUE(fresh.DoString(defs, "=defs").ok());
  for (const char* path : {"Doc.Mode", "Doc.Widget", "Doc.Gadget", "Doc.Api"}) {
    // The message is built only when the check fails, and then the list has a first entry to show.
    EXPECT_TRUE(env.api().Undocumented(path).empty()) << path << ": " << env.api().Undocumented(path).front();
  }

  // The reference is a second text written from the same records, with the given heading at its
  // top. A class names its base here and does not repeat the base's members.
  const std::string ref = env.api().WriteReference("# Title\n");
  for (const char* expected : {
           "# Title\n",
           "## `Doc.Gadget`\n\nclass, extends `Doc.Widget` (its members apply too): A widget that switches\n",
           "| `On` | 4 | running |\n",
           "| `size` | `integer` | read, write | its size |\n",
           "### `obj:Grow(by: integer) -> integer`\n\nMethod: Grows the widget\n\n- `by`: how much\n- returns: the new "
           "size\n",
           "### `Doc.Api.Any(first: number) -> integer`\n",
           "- also `Doc.Api.Any(name: string, more: boolean) -> integer`\n",
       }) {
    EXPECT_NE(ref.find(expected), std::string::npos) << expected << "\n--- in ---\n" << ref;
  }
}

TEST_F(LuaApiRegistryTest, WhatIsNotDeclaredIsListed) {
  QuonLua::LuaEnum<Mode>(env, "Bare.Mode").Value("Off", Mode::Off);
  QuonLua::LuaClass<Widget>(env, "Bare.Widget").Method("Grow", &Widget::Grow).Property("size", &Widget::size);
  // Each has its text, but something else is open: the callback is named while its int argument is
  // not, and a function that takes lua_State* says nothing of the types it reads.
  QuonLua::LuaStaticClass(env, "Bare.Api", "Described")
      .Function("Each", [](std::function<void(int)>) {}, {"Named, but not its callback's argument", {{"callback"}}})
      .Function("Any", [](lua_State*) {}, {"Reads what it gets"});
  std::vector<std::string> all;
  // The comparison below is exact in order and number, so the tables are asked one after the other
  // in this order.
  for (const char* path : {"Bare.Mode", "Bare.Widget", "Bare.Api"}) {
    for (std::string& problem : env.api().Undocumented(path)) all.push_back(std::move(problem));
  }
  // A table's own entry comes before those of its members. Grow appears twice, once for its text
  // and once for its unnamed parameter, while Bare.Api has a description and so no entry of its
  // own.
  EXPECT_EQ(all, (std::vector<std::string>{
                     "Bare.Mode: no description",
                     "Bare.Mode.Off: no description",
                     "Bare.Widget: no description",
                     "Bare.Widget:Grow: no description",
                     "Bare.Widget:Grow: parameter p1 has no name",
                     "Bare.Widget.size: no description",
                     "Bare.Api.Each: callback 'callback' has unnamed arguments",
                     "Bare.Api.Any: untyped arguments (...)",
                 }));
}

TEST_F(LuaApiRegistryTest, AWronglyNamedDeclarationFailsAtBinding) {
  // Each case makes one wrong declaration and gives the complete message. Self is not counted:
  // Grow takes 1 parameter, so naming two is one too many. Functions that read the stack
  // themselves must give types with their names, as the signature has none to offer.
  const struct {
    const char* what;
    std::function<void(QuonLua::LuaEnv&)> bind;
    const char* message;
  } cases[] = {
      {"too few names",
       [](QuonLua::LuaEnv& e) {
         QuonLua::LuaStaticClass(e, "W.A").Function("F", [](int, int) {}, {"f", {{"a"}}});
       },
       "W.A.F: 2 parameters, 1 named"},
      {"too many names",
       [](QuonLua::LuaEnv& e) {
         QuonLua::LuaClass<Widget>(e, "W.B").Method("Grow", &Widget::Grow, {"g", {{"by"}, {"extra"}}});
       },
       "W.B:Grow: 2 parameters named, it takes 1"},
      {"an untyped argument read from the stack",
       [](QuonLua::LuaEnv& e) {
         QuonLua::LuaStaticClass(e, "W.C").Function("F", [](lua_State*) {}, {"f", {{"x"}}});
       },
       "W.C.F: parameter 'x' it reads itself has no type"},
      {"an untyped overload",
       [](QuonLua::LuaEnv& e) {
         QuonLua::LuaStaticClass(e, "W.D").Function("F", [](lua_State*) {}, {.text = "f", .overloads = {{{{"x"}}}}});
       },
       "W.D.F: overload parameter 'x' has no type"},
  };
  // With recording off nothing is kept, yet a wrong declaration must be refused just the same.
  for (const bool recording : {true, false}) {
    for (const auto& c : cases) {
      // A new environment for each case keeps the tables of one out of the next. The check at the
      // end allows for W not existing at all, and reads with rawget so that a metatable cannot
      // change the answer.
      QuonLua::LuaEnv fresh;
      fresh.api().SetRecording(recording);
      try {
        c.bind(fresh);
        // Reached only if the binding did not throw.
        ADD_FAILURE() << c.what << ": bound";
      } catch (const std::logic_error& e) {
        // Only std::logic_error is caught; another kind of exception would leave the loop and fail
        // the test.
        EXPECT_STREQ(e.what(), c.message) << c.what;
      }
      // Nothing of the refused function reached Lua.
      EXPECT_TRUE(fresh.DoString("for _, t in pairs(W or {}) do assert(rawget(t, 'F') == nil) end", "=check").ok())
          << c.what;
    }
  }
}

TEST_F(LuaApiRegistryTest, WithoutRecordingTheBindingsWorkAndNothingIsKept) {
  // Turned off before the first binding, so no entry may appear for the ones that follow, with or
  // without texts.
  env.api().SetRecording(false);
  QuonLua::LuaStaticClass(env, "Quiet.Api", "what it is")
      .Function("Twice", [](int x) { return 2 * x; }, {"twice", {{"x", "a number"}}})
      .Property("five", [] { return 5; })
      .Constant("K", 3);
  QuonLua::LuaClass<Widget>(env, "Quiet.Widget", "a widget")
      .Constructor<>()
      .Method("Grow", &Widget::Grow)
      .Property("size", &Widget::size);
  QuonLua::LuaClass<Gadget>(env, "Quiet.Gadget").Extends<Widget>().Constructor<>().Property("on", &Gadget::on);
  QuonLua::LuaEnum<Mode>(env, "Quiet.Mode").Value("Off", Mode::Off).Value("On", Mode::On);
  EXPECT_TRUE(env.api().tables().empty());
  // Type names are kept either way.
  EXPECT_EQ(env.api().NameOf(&QuonLua::detail::ClassKey<Widget>::key), "Quiet.Widget");
  // The key is the address of a static member that exists once per C++ type, so a type's bound
  // name is found without any text to search for.
  EXPECT_EQ(env.api().NameOf(&QuonLua::detail::ClassKey<Mode>::key), "Quiet.Mode");
  // Calls a function, a property, a constant, constructors, a method and an enumeration, since
  // they must work although nothing describes them. Grow(2) on a new widget gives 0 + 2 = 2.
  Run(R"(
    assert(Quiet.Api.Twice(4) == 8 and Quiet.Api.five == 5 and Quiet.Api.K == 3)
    local w = Quiet.Widget.New()
    assert(w:Grow(2) == 2 and w.size == 2)
    local g = Quiet.Gadget.New()
    g.on = true
    assert(g.on and Quiet.Mode.On == 4 and Quiet.Mode.Off == 0)
  )");
}

}  // namespace
