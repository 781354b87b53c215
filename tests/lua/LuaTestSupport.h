#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "LogCapture.h"
#include "lua/LuaEnv.h"

namespace QuonTest {

// An env with a log capture; checks after each test that nothing was left on the stack.
class LuaFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    if (lua_State* L = env.state()) {
      EXPECT_EQ(lua_gettop(L), 0) << "values left on the Lua stack";
    }
  }

  void Run(const std::string& code) {
    const QuonLua::LuaResult result = env.DoString(code, "test");
    ASSERT_TRUE(result.ok()) << result.error();
  }

  // The value of a Lua expression, converted to T.
  template <class T>
  std::optional<T> Eval(const std::string& expression) {
    const QuonLua::LuaResult defined = env.DoString("function __eval() return " + expression + " end", "eval");
    if (!defined) return std::nullopt;
    return env.GetFunction("__eval").Invoke<T>();
  }

  // The error message raised by `code`, or "no error".
  std::string ErrorOf(const std::string& code) {
    const std::string wrapper =
        "local ok, e = pcall(function() " + code + " end) return ok and 'no error' or tostring(e)";
    return Eval<std::string>("(function() " + wrapper + " end)()").value_or("<eval failed>");
  }

  // Runs `frame` until the Lua expression holds; what the frames wait for takes the time
  // it takes, the bound only stops a hang.
  bool FramesUntil(const std::string& expression, const std::function<void()>& frame) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Eval<bool>(expression).value_or(false)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      frame();
      std::this_thread::yield();
    }
    return true;
  }

  // The first message at `type` containing `text`, or none.
  std::optional<Engine::LogMessage> Logged(Engine::LogType type, const std::string& text) const {
    for (const auto& m : log.Messages()) {
      if (m.type == type && m.text.find(text) != std::string::npos) return m;
    }
    return std::nullopt;
  }

  LogCapture log;
  QuonLua::LuaEnv env;
};

}  // namespace QuonTest
