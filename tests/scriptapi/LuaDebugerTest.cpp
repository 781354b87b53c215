// QuonCore.Util.Debuger from Lua: warnings and errors carry the script's place.
#include <gtest/gtest.h>

#include <string>

#include "LuaTestSupport.h"
#include "scriptapi/LuaDebuger.h"

namespace {

// Checks that warnings and errors logged from Lua carry a Lua traceback as their stack. SetUp
// registers the logger and a loader that serves one module from memory under a file name, so that
// the line numbers in the traceback are known. The test calls through that module and compares the
// frames from the innermost outwards.
struct LuaDebugerTest : QuonTest::LuaFixture {
  void SetUp() override {
    QuonCore::Api::RegisterLuaDebuger(env);
    // A module named by its file, as the script loader names archive entries.
    env.AddLoader(
        [](const std::string& name) -> std::optional<std::vector<uint8_t>> {
          if (name != "game.ui") return std::nullopt;
          const std::string text = R"(local M = {}
function M.Warn(text) QuonCore.Util.Debuger.LogWarning(text) end
function M.Fail(text) QuonCore.Util.Debuger.LogError(text) end
function M.Open(how, text)
  M[how](text)
end
return M
)";
          return std::vector<uint8_t>(text.begin(), text.end());
        },
        [](const std::string&) { return std::string("game/ui.lua"); });
  }
};

TEST_F(LuaDebugerTest, WarningsAndErrorsRecordTheLuaTracebackInsteadOfNativeFrames) {
  struct Case {
    const char* how;
    Engine::LogType type;
    const char* line;  // where the binding was called
  };
  const Case cases[] = {{"Warn", Engine::LogType::Warning, "2"}, {"Fail", Engine::LogType::Error, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string text = std::string("asked by ") + c.how;
    Run("require('game.ui').Open('" + std::string(c.how) + "', '" + text + "')");
    const auto message = Logged(c.type, text);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, text);
    const std::string& stack = message->stack;
    // rfind with position 0 matches only at the start, so the binding's caller must be the first
    // frame: "game/ui.lua:2" for Warn, "game/ui.lua:3" for Fail.
    EXPECT_EQ(stack.rfind(std::string("stack traceback:\n\tgame/ui.lua:") + c.line + ": in ", 0), 0u) << stack;
    EXPECT_NE(stack.find("\n\tgame/ui.lua:5: in "), std::string::npos) << stack;  // the caller, Open
    EXPECT_NE(stack.find("\n\ttest:1: in main chunk"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("[0x"), std::string::npos) << stack;  // no native frame
  }
}

}  // namespace
