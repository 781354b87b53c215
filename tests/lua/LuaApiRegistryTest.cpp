// What the binding helpers record, and the definitions text written from it.
#include <gtest/gtest.h>

#include <string>

#include "LuaTestSupport.h"
#include "lua/LuaBind.h"

namespace {

struct Widget {
  int size = 0;
  int Grow(int by) { return size += by; }
};
// The values 0 and 4 are not consecutive, so the written enumeration has to carry the bound values
// and not positions.
enum class Mode : int32_t { Off = 0, On = 4 };

class LuaApiRegistryTest : public QuonTest::LuaFixture {
 protected:
  // Writes the definitions anew on each call, so bindings added since the last check are included.
  bool Has(const std::string& text) const { return env.api().WriteDefinitions().find(text) != std::string::npos; }
};

TEST_F(LuaApiRegistryTest, NamesLuaCannotSpellAfterADotAreBracketed) {
  QuonLua::LuaStaticClass(env, "Odd.Names")
      .Function("end", [](int x) { return x; })
      .Constant("two words", 2)
      .Function("Ok", [] {});
  // "repeat" and "end" are Lua keywords and "two words" holds a space, so none can follow a dot;
  // "Ok" can, and keeps the plain form.
  QuonLua::LuaClass<Widget>(env, "Odd.Widget").Method("repeat", &Widget::Grow);
  const std::string defs = env.api().WriteDefinitions();
  EXPECT_TRUE(Has("---@param p1 integer\n---@return integer\nOdd.Names[\"end\"] = function(p1) end\n")) << defs;
  EXPECT_TRUE(Has("---@field [\"two words\"] integer # constant\n")) << defs;
  EXPECT_TRUE(Has("Odd.Widget[\"repeat\"] = function(self, p1) end\n")) << defs;
  EXPECT_TRUE(Has("function Odd.Names.Ok() end\n")) << defs;
  // Still a chunk Lua loads.
  QuonLua::LuaEnv fresh;
  EXPECT_TRUE(fresh.DoString(defs, "=defs").ok());
}

TEST_F(LuaApiRegistryTest, ABindingAgainReplacesItsEntryAndPropertiesMergeTheirSetter) {
  // The two F bindings differ in parameter and result, so the text shows which one survived: the
  // later, taking a string and returning a boolean.
  QuonLua::LuaStaticClass(env, "Re.Api").Function("F", [](int) {}).Function("F", [](std::string) { return true; });
  QuonLua::LuaClass<Widget>(env, "Re.Widget")
      .Property("size", &Widget::size)
      .Property(
          "half", [](const Widget& w) { return w.size / 2; }, [](Widget& w, int v) { w.size = 2 * v; })
      .Property("mode", [](const Widget&) { return Mode::On; });
  QuonLua::LuaEnum<Mode>(env, "Re.Mode").Value("Off", Mode::Off).Value("On", Mode::On);
  const auto& table = env.api().tables().at("Re.Api");
  ASSERT_EQ(table.functions.size(), 1u);
  EXPECT_TRUE(Has("---@param p1 string\n---@return boolean\nfunction Re.Api.F(p1) end\n"));
  // The fields are size, half and mode; half's getter and setter count as one. Having no setter is
  // what marks mode as read-only.
  EXPECT_EQ(env.api().tables().at("Re.Widget").fields.size(), 3u);
  EXPECT_TRUE(Has("---@field size integer\n"));
  EXPECT_TRUE(Has("---@field half integer\n"));
  // An enumeration is named by its bound table, even where it was used before binding.
  EXPECT_TRUE(Has("---@field mode Re.Mode # read-only\n"));
  EXPECT_TRUE(Has("---@enum Re.Mode\nRe.Mode = {\n  Off = 0,\n  On = 4,\n}\n"));
}

}  // namespace
