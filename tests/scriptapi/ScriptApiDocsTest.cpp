// Every member the scripts reach is declared: named parameters, a description for each
// table, class, enumeration, value, function and property, typed arguments.
#include <gtest/gtest.h>

#include <string>

#include "lua/LuaApiRegistry.h"
#include "lua/LuaEnv.h"
#include "scriptapi/ScriptApi.h"

namespace {

TEST(ScriptApiDocsTest, EveryBoundMemberIsNamedAndDescribed) {
  // The registration the game boot runs; ScriptApiDefsTest checks that the registry is
  // what Lua really holds.
  QuonLua::LuaEnv env;
  QuonCore::Api::RegisterAll(env);
  std::string problems;
  int count = 0;
  for (const auto& [path, table] : env.api().tables()) {
    // Tables only along the way to others hold nothing to describe.
    if (table.functions.empty() && table.fields.empty() && table.values.empty()) continue;
    for (const std::string& problem : env.api().Undocumented(path)) {
      problems += "\n  " + problem;
      ++count;
    }
  }
  EXPECT_TRUE(problems.empty()) << count << " undeclared (see \"Declaring the API\" in src/lua/LuaBind.h):" << problems;
}

}  // namespace
