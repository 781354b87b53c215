// The Lua definitions of the whole script API against what registration really put into
// Lua: every bound name is defined, and every defined name is bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "LuaTestSupport.h"
#include "TempDir.h"
#include "scriptapi/ScriptApi.h"

namespace {

// Lists what the globals added since `__base` hold, raw (no metamethod runs), and the
// members of every bound class's metatable: "table P", "function P.f", "method C:m",
// "field P.x" (constants, static and object properties).
const char* kWalk = R"(
local out, seen = {}, {}
local function add(s) out[#out + 1] = s end
local function walk(path, t)
  if seen[t] then return end
  seen[t] = true
  add("table " .. path)
  for k, v in next, t do
    local p = path .. "." .. tostring(k)
    if type(v) == "table" then walk(p, v)
    elseif type(v) == "function" then add("function " .. p)
    else add("field " .. p) end
  end
  local mt = getmetatable(t)
  local getters = mt and rawget(mt, ".getters")
  if getters then for k in next, getters do add("field " .. path .. "." .. k) end end
end
for k, v in next, _G do
  if not __base[k] and not k:match("^__") then
    if type(v) == "table" then walk(k, v) else add((type(v) == "function" and "function " or "field ") .. k) end
  end
end
for _, v in next, __registry do
  local methods = type(v) == "table" and rawget(v, ".methods")
  if methods then
    local name = rawget(v, "__name")
    for m in next, methods do add("method " .. name .. ":" .. m) end
    for g in next, rawget(v, ".getters") do add("field " .. name .. "." .. g) end
  end
end
return table.concat(out, "\n")
)";

struct ScriptApiDefsTest : QuonTest::LuaFixture {
  void SetUp() override {
    Run("__base = {} for k in next, _G do __base[k] = true end");
    // Scripts have no debug.getregistry; the walk reads the metatables from C.
    lua_pushvalue(env.state(), LUA_REGISTRYINDEX);
    lua_setglobal(env.state(), "__registry");
    QuonCore::Api::RegisterAll(env);
    defs = env.api().WriteDefinitions();
  }

  std::set<std::string> Live() {
    Run("function __walk() " + std::string(kWalk) + " end");
    std::set<std::string> names;
    std::istringstream lines(env.GetFunction("__walk").Invoke<std::string>().value_or(""));
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
  }

  // The same kinds of names, read back from the definitions text; enumeration values
  // are also checked against the live tables.
  std::set<std::string> Defined() {
    static const std::regex kTable(R"(^([\w.]+) = \{\}?$)");
    static const std::regex kClass(R"(^---@class ([\w.]+)(?: : ([\w.]+))?$)");
    static const std::regex kField(R"(^---@field (\w+) \S)");
    static const std::regex kFunction(R"(^function ([\w.]+)([.:])(\w+)\()");
    static const std::regex kValue(R"(^  (\w+) = (-?\d+),$)");
    std::set<std::string> names;
    std::map<std::string, std::string> bases;  // class -> the class it extends
    std::string owner, enumeration;
    std::istringstream lines(defs);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
      if (!enumeration.empty() && std::regex_match(line, m, kValue)) {
        names.insert("field " + enumeration + "." + m[1].str());
        EXPECT_EQ(Eval<int64_t>(enumeration + "." + m[1].str()), std::stoll(m[2].str())) << line;
      } else if (line == "}") {
        enumeration.clear();
      } else if (std::regex_match(line, m, kTable)) {
        names.insert("table " + m[1].str());
        if (line.back() == '{') enumeration = m[1].str();
      } else if (std::regex_match(line, m, kClass)) {
        owner = m[1].str();
        if (m[2].matched) bases[owner] = m[2].str();
      } else if (std::regex_search(line, m, kField)) {
        names.insert("field " + owner + "." + m[1].str());
      } else if (std::regex_search(line, m, kFunction)) {
        names.insert((m[2] == "." ? "function " : "method ") + m[1].str() + m[2].str() + m[3].str());
      }
    }
    // A class that extends another has its members, which the definitions leave out.
    for (const auto& [derived, base] : bases) {
      for (const char* kind : {"field ", "method "}) {
        const std::string prefix = kind + base;
        for (auto it = names.lower_bound(prefix); it != names.end() && it->starts_with(prefix); ++it) {
          const std::string rest = it->substr(prefix.size());
          if (rest[0] == '.' || rest[0] == ':') names.insert(kind + derived + rest);
        }
      }
    }
    return names;
  }

  std::string defs;
};

TEST_F(ScriptApiDefsTest, DefinitionsNameExactlyWhatIsBound) {
  const std::set<std::string> live = Live();
  const std::set<std::string> defined = Defined();
  ASSERT_GT(live.size(), 500u);  // the walk reached the whole API, not a corner of it
  for (const auto& name : live) EXPECT_TRUE(defined.contains(name)) << "bound but not defined: " << name;
  for (const auto& name : defined) EXPECT_TRUE(live.contains(name)) << "defined but not bound: " << name;
}

// The parameter and result annotations of function `path`, then its line with `path`
// left out; "" when it is not defined.
std::string SignatureOf(const std::string& defs, const std::string& path) {
  const size_t at = defs.find("\nfunction " + path + "(");
  if (at == std::string::npos) return "";
  size_t start = at;
  while (start > 0) {
    const size_t previous = defs.rfind('\n', start - 1);
    const size_t from = previous == std::string::npos ? 0 : previous + 1;
    const std::string_view line(defs.data() + from, start - from);
    if (!line.starts_with("---@param") && !line.starts_with("---@return")) break;
    start = previous == std::string::npos ? 0 : previous;
  }
  const size_t end = defs.find('\n', at + 1);
  return defs.substr(start, at - start) + defs.substr(at + 10 + path.size(), end - at - 10 - path.size());
}

// A script written for both platforms calls the same functions with the same arguments.
TEST_F(ScriptApiDefsTest, TheIosSdkTwinsHaveTheAndroidShapes) {
  for (const std::string api : {"QuickApi", "HSApi", "PushApi"}) {
    const std::string android = "QuonCore.Api.Android." + api, ios = "QuonCore.Api.iOS." + api;
    const auto names = Eval<std::vector<std::string>>("(function() local n = {} for k in pairs(" + android +
                                                      ") do n[#n + 1] = k end return n end)()");
    ASSERT_TRUE(names && !names->empty()) << api;
    for (const auto& name : *names) {
      const std::string twin = SignatureOf(defs, ios + "." + name);
      EXPECT_FALSE(twin.empty()) << ios << "." << name << " is missing";
      EXPECT_EQ(twin, SignatureOf(defs, android + "." + name)) << api << "." << name;
    }
  }
  Run(R"(
    local HS, Push = QuonCore.Api.iOS.HSApi, QuonCore.Api.iOS.PushApi
    assert(HS.GetOaid() == nil and HS.HasFunction("share") == false)
    HS.SetFloatXY("{}") HS.CallFunction("share") Push.CheckStatus() Push.ListTag(1) Push.ListAlias()
    Push.SetDoNotDisturb("{}") Push.CloseDoNotDisturb() Push.ClearNotifications()
  )");
}

TEST_F(ScriptApiDefsTest, TypesComeFromTheBoundSignatures) {
  const char* expected[] = {
      // Parameters, results and nil-able values.
      "---@param slan string # the language code\nfunction QuonCore.Api.LanguageApi.SetLan(slan) end\n",
      "---@param path string\n---@return Engine.GameObject? # nil when there is none\n"
      "function Engine.GameObject.Find(path) end\n",
      "---@param active boolean\nfunction Engine.GameObject:SetActive(active) end\n",
      // Several results, and an enumeration named as its bound table.
      "---@param path string # the asset's path in the catalog\n"
      "---@return QuonCore.Resource.LoadErrorCode # the error code, and the asset or nil\n"
      "---@return "
      "(Engine.ObjectTemplate|QuonCore.Api.Texture2D|Engine.Sprite|Engine.AnimationClip|Engine.AudioClip|Model2DAsset|"
      "Engine.SpriteAtlas|Engine.Object)?\n"
      "function QuonCore.Api.ResourceApi.Load(path) end\n",
      // Callbacks as function types.
      "---@param action (fun(success: boolean, itype: integer))? # nil clears it\n"
      "function QuonCore.Api.LanguageApi.SetLoadCollectionCallback(action) end\n",
      "---@param listener (fun(isOn: boolean))?\nfunction Engine.Toggle:AddValueListener(listener) end\n",
      // A class that extends another.
      "---@class Engine.Image : Engine.Graphic\n",
      // A function that reads its own arguments, typed as declared; a constructor is never nil.
      "---@param data string # ",
      "function QuonCore.Network.TcpClient:Send(data) end\n",
      "---@return QuonCore.Network.TcpClient\nfunction QuonCore.Network.TcpClient.New(useSync) end\n",
      // Properties: read-only or writable, on objects and on static tables.
      "---@field name string # the object's name (read-only)\n",
      "---@field layer integer # its layer, 0..31 (a set value is taken modulo 32)\n",
      "---@field LEVEL_LOG integer # Level of Log messages (constant)\n",
      "---@enum QuonCore.Network.TcpEventType\nQuonCore.Network.TcpEventType = {\n  --- the connection is up; no "
      "data\n  CONNECT_SUCCESS = ",
  };
  for (const char* text : expected) EXPECT_NE(defs.find(text), std::string::npos) << text;
  EXPECT_EQ(defs.rfind("---@meta\n", 0), 0u);
}

// A coroutine is a value no parameter takes: every bound function must refuse it by name
// before anything runs (whatever it would have done with a right value).
TEST_F(ScriptApiDefsTest, EveryBoundFunctionRefusesAWrongArgumentByName) {
  Run(R"(
    co = coroutine.create(function() end)
    function MethodOf(class, name)
      for _, v in next, __registry do
        if type(v) == "table" and rawget(v, "__name") == class and rawget(v, ".methods") then
          return rawget(v, ".methods")[name]
        end
      end
    end
    function Refusal(f) local ok, e = pcall(f, co) return ok and "no error" or tostring(e) end
  )");
  int checked = 0;
  for (const auto& [path, table] : env.api().tables()) {
    for (const auto& f : table.functions) {
      if (f.signature.varargs) continue;  // reads its own arguments
      const std::string name = path + "." + f.name;
      std::string expected;
      std::string function;
      if (f.method) {
        function = "MethodOf('" + path + "', '" + f.name + "')";
        expected = "calling '" + name + "' on bad self (" + path + " expected, got thread)";
      } else if (f.signature.params.empty()) {
        function = path + "." + f.name;
        expected = "bad argument #1 to '" + name + "' (at most 0 arguments expected, got 1)";
      } else {
        function = path + "." + f.name;
        // The declared name follows the position.
        const std::string param = f.doc.params.empty() ? "" : "'" + f.doc.params[0].name + "' ";
        expected = "bad argument #1 " + param + "to '" + name + "' (";
      }
      const std::string error = Eval<std::string>("Refusal(" + function + ")").value_or("<no result>");
      EXPECT_NE(error.find(expected), std::string::npos) << name << ": " << error;
      if (!f.method && !f.signature.params.empty()) {
        EXPECT_NE(error.find("got thread)"), std::string::npos) << name << ": " << error;
      }
      ++checked;
    }
    for (const auto& field : table.fields) {
      if (field.onObject || !field.writable) continue;
      const std::string name = path + "." + field.name;
      const std::string error = ErrorOf(name + " = co");
      EXPECT_NE(error.find("bad value for property '" + name + "'"), std::string::npos) << name << ": " << error;
      ++checked;
    }
  }
  EXPECT_GT(checked, 400);  // the loop reached the whole API
}

TEST_F(ScriptApiDefsTest, DefinitionsAreValidLua) {
  // Loading compiles the whole text; running it defines the tables in a fresh state.
  QuonLua::LuaEnv fresh;
  const QuonLua::LuaResult loaded = fresh.DoString(defs, "=defs");
  EXPECT_TRUE(loaded.ok()) << loaded.error();
  if (std::system("command -v luac5.4 >/dev/null 2>&1") != 0) GTEST_SKIP() << "luac5.4 missing (scripts/bootstrap.sh)";
  QuonTest::TempDir dir;
  const std::string path = dir / "quon.lua";
  QuonTest::WriteFile(path, defs);
  EXPECT_EQ(std::system(("luac5.4 -p " + path).c_str()), 0);
}

}  // namespace
