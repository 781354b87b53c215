/*
 * Drives a LuaEnv from C++ and checks what scripts, callers and the log see of module loading,
 * error reports, garbage collection, calls across the language border, disposal, the watchdog and
 * the sandbox. A test usually defines Lua globals with Run, reads values back with Eval, which
 * compiles and invokes a small Lua function, and looks for reports with Logged. Failures come back
 * as a false result or an empty optional, so most checks pair that outcome with a log message. The
 * watchdog is set through static functions, so its limit and listener are shared by the whole
 * process and not tied to one env.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "LuaTestSupport.h"
#include "TempDir.h"
#include "lua/LuaBind.h"
#include "lua/LuaEnv.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaWatchdog.h"

using Engine::LogType;
using QuonLua::LuaEnv;
using QuonLua::LuaFunction;

namespace {

// Copies every character, embedded zeros included, and adds no terminator.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A loader over a fixed map that records what it was asked for.
struct MapLoader {
  std::map<std::string, std::string> modules;
  // Shared rather than copied: the env holds its own copy of the loader, and its entries must
  // still reach the list that TimesAsked reads.
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

  // The returned function owns a copy of the map, so modules added to the struct afterwards are
  // not seen by a loader already handed out.
  LuaEnv::ModuleLoader Loader() const {
    return [modules = modules, asked = asked](const std::string& name) -> std::optional<std::vector<uint8_t>> {
      // Recorded before the lookup, so a miss counts as a request too.
      asked->push_back(name);
      auto it = modules.find(name);
      if (it == modules.end()) return std::nullopt;
      return Bytes(it->second);
    };
  }
  int TimesAsked(const std::string& name) const {
    return static_cast<int>(std::count(asked->begin(), asked->end(), name));
  }
};

// Adds nothing to the fixture, but gtest builds a new one for each test, so Lua globals and
// captured messages do not carry over from one test to the next.
class LuaEnvTest : public QuonTest::LuaFixture {};

// Each source returns its own name, so the value of a require tells which one answered. The
// expected three searchers are the preload table plus the two loaders added here.
TEST_F(LuaEnvTest, LoadersComeAfterPreloadInOrderOfAdditionAndNoFileIsSearched) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "shadowed.lua", "return 'file'");
  QuonTest::WriteFile(dir / "fileonly.lua", "return 'file'");
  // Lua puts the module name in place of the question mark, so a file search would find both files
  // written above.
  Run("package.path = '" + dir.path() + "/?.lua'");
  Run("package.preload.pre = function() return 'preload' end");
  // The maps overlap on purpose: "pre" is also preloaded, "shadowed" is also a file, and "both" is
  // in both loaders, so a wrong order shows up as a wrong string.
  MapLoader first{{{"shadowed", "return 'first'"}, {"both", "return 'first'"}, {"pre", "return 'first'"}}};
  MapLoader second{{{"both", "return 'second'"}, {"secondonly", "return 'second'"}}};
  env.AddLoader(first.Loader());
  env.AddLoader(second.Loader());

  const struct {
    const char* module;
    const char* from;
  } cases[] = {{"pre", "preload"}, {"shadowed", "first"}, {"both", "first"}, {"secondonly", "second"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Eval<std::string>(std::string("require '") + c.module + "'"), c.from) << c.module;
  }
  // Only the loaders: no file of package.path nor native library of package.cpath.
  EXPECT_EQ(Eval<int>("#package.searchers"), 3);
  // The file exists under package.path, yet the require must fail. Lua's own file searcher lists
  // each path it tried as "no file ...", so the absence of that text shows it did not run.
  const std::string missing = ErrorOf("require 'fileonly'");
  EXPECT_NE(missing.find("module 'fileonly' not found"), std::string::npos) << missing;
  EXPECT_EQ(missing.find("no file"), std::string::npos) << missing;
  // Counts show that the search stops at the first hit: the preload entry keeps "pre" from the
  // first loader, and the first loader keeps "both" from the second.
  EXPECT_EQ(first.TimesAsked("pre"), 0);
  EXPECT_EQ(first.TimesAsked("fileonly"), 1);
  EXPECT_EQ(second.TimesAsked("both"), 0);
}

TEST_F(LuaEnvTest, RequireCachesTheModuleAndPassesTheNameUnchanged) {
  // A module chunk receives its name as the first vararg, so returning it exposes any change on
  // the way, such as dots turned into slashes.
  MapLoader loader{{{"game.ui.login", "local name = ... return { name = name }"}}};
  env.AddLoader(loader.Loader());
  // Tables compare by identity, so equality means that both calls gave the same table and not two
  // equal ones.
  EXPECT_EQ(Eval<bool>("require('game.ui.login') == require('game.ui.login')"), true);
  EXPECT_EQ(Eval<std::string>("require('game.ui.login').name"), "game.ui.login");
  EXPECT_EQ(loader.TimesAsked("game.ui.login"), 1);
  EXPECT_EQ(Eval<bool>("package.loaded['game.ui.login'] == require('game.ui.login')"), true);
}

TEST_F(LuaEnvTest, ModulesThatCannotBeLoadedFailTheRequire) {
  // Dumped by the env's own Lua, so the bytecode has the right version and format and can only be
  // refused for being binary.
  const std::vector<uint8_t> bytecode = Eval<std::vector<uint8_t>>("string.dump(function() return 1 end)").value();
  env.AddLoader([&](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (name == "broken") return Bytes("return {");
    // The error sits on the second line, so "failing:2:" proves that the module name serves as
    // chunk name and that lines count from the module's start.
    if (name == "failing") return Bytes("local x = 1\nerror('in module')");
    if (name == "binary") return bytecode;
    // A C++ exception from a loader has to arrive in Lua as an ordinary error carrying its what()
    // text.
    if (name == "throws") throw std::runtime_error("archive damaged");
    return std::nullopt;
  });
  const struct {
    const char* module;
    std::vector<std::string> expected;
  } cases[] = {
      {"nowhere", {"module 'nowhere' not found", "no module 'nowhere' in the custom loader"}},
      {"broken", {"error loading module 'broken' from the custom loader", "broken:1:"}},
      {"failing", {"failing:2: in module"}},
      {"binary", {"error loading module 'binary'", "binary chunk"}},
      {"throws", {"archive damaged"}},
  };
  // Every module fails twice, first under the pcall in ErrorOf and then uncaught. The second
  // require runs the search again because a failed one leaves nothing in package.loaded.
  for (const auto& c : cases) {
    const std::string error = ErrorOf(std::string("require '") + c.module + "'");
    for (const auto& part : c.expected) EXPECT_NE(error.find(part), std::string::npos) << c.module << ": " << error;
    // Uncaught, the same failure is logged and reported.
    const QuonLua::LuaResult result = env.DoString(std::string("require '") + c.module + "'", "chunk");
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(Logged(LogType::Error, result.error())) << c.module;
  }
  EXPECT_EQ(Eval<int>("1 + 1"), 2);  // still usable
}

TEST_F(LuaEnvTest, ChunkNamesAppearInErrorsAndTracebacks) {
  const struct {
    const char* name;
    const char* code;
    const char* expected;
    bool runtime;  // has a traceback
  } cases[] = {
      {"chunk", "error('boom')", "chunk:1: boom", true},
      {"=custom", "\n\nerror('x')", "custom:3: x", true},
      {"@scripts/a.lua", "local t = nil; t.x = 1", "scripts/a.lua:1: attempt to index a nil value", true},
      {"chunk", "this is not lua", "chunk:1:", false},
      {"chunk", "error(setmetatable({}, { __tostring = function() return 'custom error' end }))", "custom error", true},
  };
  for (const auto& c : cases) {
    const QuonLua::LuaResult result = env.DoString(c.code, c.name);
    EXPECT_FALSE(result.ok()) << c.code;
    EXPECT_NE(result.error().find(c.expected), std::string::npos) << result.error();
    const auto message = Logged(LogType::Error, c.expected);
    ASSERT_TRUE(message) << c.expected;
    // The traceback travels in the message's stack field and must not be repeated in its text.
    EXPECT_EQ(message->text.find("stack traceback"), std::string::npos);
    // A chunk with a syntax error never started running, so no traceback is demanded of it.
    if (c.runtime) {
      // Searching backwards from position 0 can only match at the start, so this tests for a
      // prefix.
      EXPECT_EQ(message->stack.rfind("stack traceback:", 0), 0u) << message->stack;
    }
  }
  EXPECT_TRUE(env.DoString("x = 1", "chunk").ok());
}

TEST_F(LuaEnvTest, DottedPathsFindFunctionsOrNothing) {
  Run(R"(
    main = { Update = function(dt) last = dt end, notfunc = {}, value = 3,
             deep = { a = { b = function() return 'deep' end } } }
    proxy = setmetatable({}, { __index = function(t, k) return function() return 'proxy:' .. k end end })
    exploding = setmetatable({}, { __index = function() error('index exploded') end })
  )");
  // The last part must be a function, so a table or a number counts as not found. Indexing the
  // number in "main.value.x" would raise an error in Lua but is merely a miss here, and so are
  // empty parts from doubled, leading or trailing dots. The proxy case needs __index to be
  // honoured, as the table itself is empty.
  const struct {
    const char* path;
    bool found;
  } cases[] = {{"main.Update", true},    {"main.deep.a.b", true},
               {"proxy.Anything", true}, {"string.format", true},
               {"main.Missing", false},  {"nothere.Update", false},
               {"main.value.x", false},  {"main.notfunc", false},
               {"main", false},          {"", false},
               {"main..Update", false},  {"main.Update.", false},
               {".main", false},         {"main.value", false}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(env.GetFunction(c.path)), c.found) << c.path;

  // An error raised by a metamethod during the lookup is caught and logged, and the caller just
  // gets an empty function.
  EXPECT_FALSE(env.GetFunction("exploding.Update"));
  EXPECT_TRUE(Logged(LogType::Error, "index exploded"));

  LuaFunction update = env.GetFunction("main.Update");
  // 0.25 has an exact binary form, so it survives the trip from float to Lua number and back and
  // can be compared for equality.
  EXPECT_TRUE(update.Call(0.25f).ok());
  EXPECT_EQ(Eval<float>("last"), 0.25f);
  EXPECT_EQ(env.GetFunction("proxy.Name").Invoke<std::string>(), "proxy:Name");
}

TEST_F(LuaEnvTest, PrintWritesTabSeparatedTextToTheEngineLog) {
  const struct {
    const char* code;
    // A std::string so that the case with an embedded zero keeps its full length of 3; a plain C
    // string would end after the "x".
    std::string text;
  } cases[] = {
      {"print('a', 1, nil, true, 2.5)", "a\t1\tnil\ttrue\t2.5"},
      {"print(setmetatable({}, { __tostring = function() return 'obj' end }))", "obj"},
      {"print('x\\0y')", std::string("x\0y", 3)},
      {"print()", ""},
  };
  for (const auto& c : cases) {
    Run(c.code);
    const auto messages = log.Messages();
    // back() needs at least one element, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().type, LogType::Log) << c.code;
    EXPECT_EQ(messages.back().text, c.text) << c.code;
  }
  // A failing __tostring fails the call, nothing more.
  EXPECT_FALSE(env.DoString("print(setmetatable({}, { __tostring = function() error('no text') end }))").ok());
  EXPECT_TRUE(Logged(LogType::Error, "no text"));
}

TEST_F(LuaEnvTest, WarningsAndFinalizerErrorsGoToTheLog) {
  // The pieces of one warn call are joined into a single message. It is logged without a prior
  // '@on', so warnings are enabled from the start.
  Run("warn('hello ', 'world')");
  EXPECT_TRUE(Logged(LogType::Warning, "Lua warning: hello world"));
  // The table is unreachable at once, so the full collection runs its finalizer. Such an error has
  // no caller to go to, and Lua turns it into a warning.
  Run("setmetatable({}, { __gc = function() error('finalizer failed') end }) collectgarbage()");
  EXPECT_TRUE(Logged(LogType::Warning, "finalizer failed"));
  // '@off' and '@on' are control messages that switch warnings and are not printed themselves.
  Run("warn('@off') warn('hidden') warn('@on') warn('shown')");
  EXPECT_FALSE(Logged(LogType::Warning, "hidden"));
  EXPECT_TRUE(Logged(LogType::Warning, "shown"));
}

TEST_F(LuaEnvTest, TickStepsTheCollector) {
  // With the automatic collector stopped, only the steps made by Tick can run the finalizer.
  Run("collectgarbage('stop') setmetatable({}, { __gc = function() collected = true end })");
  // Each Eval compiles a function and so allocates, which gives the next Tick something to step
  // by. The bound turns a collector that never finishes into a failed check instead of a hang.
  for (int i = 0; i < 100000 && !Eval<bool>("collected == true").value_or(false); ++i) env.Tick();
  EXPECT_EQ(Eval<bool>("collected == true"), true);
}

// The frame's collector step is as large as what was allocated since the last one:
// frames that allocate nothing leave garbage alone, allocation brings its collection.
TEST_F(LuaEnvTest, TickStepsTheCollectorOnlyByWhatWasAllocated) {
  // Static because a lambda must capture nothing to convert to a lua_CFunction.
  static bool collected;
  // A static keeps its value if the test is run again in the same process.
  collected = false;
  lua_State* L = env.state();
  lua_register(L, "markCollected", [](lua_State*) -> int {
    collected = true;
    return 0;
  });
  // A large live heap, so no single small step can finish a cycle.
  Run("kept = {} for i = 1, 20000 do kept[i] = {i} end collectgarbage('collect') collectgarbage('stop')");
  env.Tick();  // the heap up to now is accounted for
  Run("setmetatable({}, { __gc = markCollected })");
  env.Tick();  // the chunk above allocated: a step of that size, far from a whole cycle
  // No Lua code runs between these ticks, and the flag is read from C++, since an Eval would
  // allocate and spoil the measurement.
  for (int i = 0; i < 10000; ++i) env.Tick();
  EXPECT_FALSE(collected);
  // Each round makes 201 tables, so 1000 rounds allocate about 201,000, some ten times the 20,001
  // kept alive, which leaves ample room to complete a cycle.
  for (int i = 0; i < 1000 && !collected; ++i) {
    Run("local t = {} for i = 1, 200 do t[i] = {i} end");
    env.Tick();
  }
  EXPECT_TRUE(collected);
}

TEST_F(LuaEnvTest, CallsConvertArgumentsAndResults) {
  Run(R"(
    function join(...) return table.concat({...}, ',') end
    function fail() error('failed on purpose') end
    function text() return 'not a number' end
  )");
  LuaFunction join = env.GetFunction("join");
  // The integer has to stay an integer on its way into Lua, or the text would begin with "1.0".
  EXPECT_EQ(join.Invoke<std::string>(1, 2.5, std::string("x"), "y"), "1,2.5,x,y");
  // With no arguments the result is an empty string, which is a value and differs from the empty
  // optional of a failed call.
  EXPECT_EQ(join.Invoke<std::string>(), "");

  EXPECT_EQ(env.GetFunction("fail").Invoke<int>(), std::nullopt);
  const auto failed = Logged(LogType::Error, "failed on purpose");
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->stack.find("in function 'fail'"), std::string::npos) << failed->stack;

  // The call itself succeeds here; it is the conversion of its result that fails, and that is
  // logged as an error as well.
  EXPECT_EQ(env.GetFunction("text").Invoke<int>(), std::nullopt);
  EXPECT_TRUE(Logged(LogType::Error, "bad result (number expected, got string)"));

  // An empty reference refuses quietly.
  const size_t before = log.Messages().size();
  EXPECT_FALSE(LuaFunction().Call().ok());
  EXPECT_EQ(log.Messages().size(), before);
}

// Only the main thread may enter Lua. A reference dropped elsewhere cannot free its registry slot
// there, so the release is put off until the next Tick.
TEST_F(LuaEnvTest, CallsFromOtherThreadsAreRefusedAndReleasesWaitForTick) {
  struct Token {};
  std::weak_ptr<Token> watched;
  QuonLua::LuaClass<Token>(env, "Token");
  QuonLua::LuaStaticClass(env, "Test").Function("MakeToken", [&] {
    auto token = std::make_shared<Token>();
    watched = token;
    return token;
  });
  // The token is a local captured by touch, so it lives exactly as long as the closure does and
  // shows when the closure is collected.
  Run("local t = Test.MakeToken() function touch() touched = true return t end");
  LuaFunction touch = env.GetFunction("touch");
  // Joined at once, so the two threads never run side by side and the refusal does not depend on
  // timing.
  std::thread([&] { EXPECT_FALSE(touch.Call().ok()); }).join();
  EXPECT_TRUE(Logged(LogType::Error, "off the main thread"));
  // The global is still unset, so the call was refused before any of the function's code ran.
  EXPECT_EQ(Eval<bool>("touched == nil"), true);

  // The last reference to the closure (and so to the token) dies on another thread.
  Run("touch = nil");
  // The reference is moved into the thread and overwritten there, which makes the other thread the
  // one that drops it.
  std::thread([f = std::move(touch)]() mutable { f = LuaFunction(); }).join();
  Run("collectgarbage() collectgarbage()");
  EXPECT_FALSE(watched.expired());  // the registry slot is still taken
  // Tick frees the slot, but the closure and token only go with the full collections that follow.
  env.Tick();
  Run("collectgarbage() collectgarbage()");
  EXPECT_TRUE(watched.expired());
}

// Three kinds of link are open when the env goes: objects shared with Lua, a LuaFunction, and a
// Lua function wrapped in a std::function. None of them may touch the closed state afterwards.
TEST_F(LuaEnvTest, DisposeMakesOutstandingReferencesInert) {
  struct Token {};
  auto kept = std::make_shared<Token>();
  std::weak_ptr<Token> luaOnly;
  std::function<int(int)> callback;
  QuonLua::LuaClass<Token>(env, "Token");
  QuonLua::LuaStaticClass(env, "Test")
      .Function("Kept", [&] { return kept; })
      .Function("Fresh",
                [&] {
                  auto token = std::make_shared<Token>();
                  luaOnly = token;
                  return token;
                })
      .Function("SetCallback", [&](std::function<int(int)> f) { callback = std::move(f); });
  Run("a, b = Test.Kept(), Test.Fresh() function f() return 1 end Test.SetCallback(function(x) return x end)");
  LuaFunction f = env.GetFunction("f");
  ASSERT_TRUE(f);
  ASSERT_EQ(callback(5), 5);
  // The bound lambdas capture by reference and add no owner, so the later drop by one can only be
  // the share held by the Lua global a.
  const long useCount = kept.use_count();

  env.Dispose();
  EXPECT_TRUE(env.IsDisposed());
  EXPECT_EQ(env.state(), nullptr);
  // Lua was the sole owner of this token, so closing the state must run its destructor.
  EXPECT_TRUE(luaOnly.expired());
  EXPECT_EQ(kept.use_count(), useCount - 1);  // Lua's share was dropped
  const size_t before = log.Messages().size();
  EXPECT_FALSE(f);
  EXPECT_FALSE(f.Call().ok());
  EXPECT_EQ(f.Invoke<int>(), std::nullopt);
  // A std::function has no way to report failure, so a dead callback returns the default value of
  // its type, 0 for int.
  EXPECT_EQ(callback(5), 0);
  EXPECT_EQ(log.Messages().size(), before);  // inert, not an error
  // Later use must not crash: lookups and chunks fail, while Tick, AddLoader and a second Dispose
  // merely have to return. Starting a binding is the exception and throws.
  EXPECT_FALSE(env.GetFunction("f"));
  EXPECT_FALSE(env.DoString("x = 1").ok());
  env.Tick();
  env.AddLoader([](const std::string&) { return std::nullopt; });
  EXPECT_THROW(QuonLua::LuaStaticClass(env, "Late"), std::logic_error);
  env.Dispose();
}

TEST_F(LuaEnvTest, ObjectsReleasedByDisposeFindTheirCallbacksInert) {
  // An object owned by Lua whose destructor calls back into Lua, as framework objects
  // holding script callbacks do.
  struct Notifier {
    std::function<void()> onDestroy;
    ~Notifier() {
      if (onDestroy) onDestroy();
    }
  };
  QuonLua::LuaClass<Notifier>(env, "Notifier")
      .Constructor<>()
      .Method("OnDestroy", [](Notifier& self, std::function<void()> f) { self.onDestroy = std::move(f); });
  // The global keeps this object reachable, so its destructor runs only when Dispose closes the
  // state.
  Run("n = Notifier.New() n:OnDestroy(function() print('destroyed') end)");
  // The counterpart: this object is collected while the env is alive, so its callback still
  // reaches Lua and prints.
  Run("local m = Notifier.New() m:OnDestroy(function() print('collected') end) m = nil collectgarbage()");
  EXPECT_TRUE(Logged(LogType::Log, "collected"));
  env.Dispose();
  EXPECT_FALSE(Logged(LogType::Log, "destroyed"));
}

// Uses its own env on the heap rather than the fixture's, so that it can be destroyed before the
// references to it.
TEST(LuaEnvLifetime, ReferencesMayOutliveTheEnv) {
  auto env = std::make_unique<LuaEnv>();
  ASSERT_TRUE(env->DoString("function f() return 1 end"));
  LuaFunction f = env->GetFunction("f");
  LuaFunction copy = f;
  env.reset();
  EXPECT_FALSE(copy);
  EXPECT_FALSE(f.Call(1.0f).ok());
}

// Closing the state from inside a call would free the very stack that the call has to return
// through.
TEST_F(LuaEnvTest, DisposeIsRefusedWhileLuaRuns) {
  QuonLua::LuaStaticClass(env, "Test").Function("Dispose", [&] { env.Dispose(); });
  // The assignment after the call shows that the refusal is only logged and does not raise an
  // error in the script.
  Run("Test.Dispose() after = true");
  EXPECT_TRUE(Logged(LogType::Error, "while Lua code is running"));
  EXPECT_FALSE(env.IsDisposed());
  EXPECT_EQ(Eval<bool>("after"), true);
}

}  // namespace

TEST_F(LuaEnvTest, WatchdogEndsACallThatOverrunsAndNamesWhereItWas) {
  QuonLua::LuaWatchdog::SetLimit(std::chrono::milliseconds(50));
  std::vector<std::string> overruns;
  QuonLua::LuaWatchdog::SetOverrunListener([&](const std::string& m) { overruns.push_back(m); });
  Run("function spin() while true do end end\n"
      "function spinInCoroutine() coroutine.wrap(function() spin() end)() end\n"
      "function quick() return 1 end");
  // Neither function would ever return by itself. The coroutine has a Lua stack of its own, so the
  // overrun must be noticed there too and its error carried out through the wrap call. "test:1" is
  // the chunk name used by Run and the line of spin.
  for (const char* name : {"spin", "spinInCoroutine"}) {
    SCOPED_TRACE(name);
    const QuonLua::LuaResult result = env.GetFunction(name).Call();
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("watchdog: Lua call ran longer than 50 ms in function 'spin' at test:1"),
              std::string::npos)
        << result.error();
  }
  // At least one report per call; the watchdog may report an overrun more than once.
  EXPECT_GE(overruns.size(), 2u);
  // A later call gets its own time.
  EXPECT_EQ(Eval<int>("quick()"), 1);
  // Both settings would otherwise reach later tests, and the listener refers to the local vector,
  // which ends with this test.
  QuonLua::LuaWatchdog::SetLimit(std::chrono::milliseconds(0));
  QuonLua::LuaWatchdog::SetOverrunListener(nullptr);
}

// Written by the thread running Lua and polled by the interrupter, hence atomic.
std::atomic<bool> g_spinStarted{false};
int MarkStarted(lua_State*) {
  g_spinStarted = true;
  return 0;
}

TEST_F(LuaEnvTest, InterruptEndsTheCallsInProgressOnly) {
  lua_register(env.state(), "markStarted", &MarkStarted);
  // The flag is raised from within spin, so the interruption cannot come before the call it is
  // meant to end.
  Run("function spin() markStarted() while true do end end");
  std::thread interrupter([] {
    while (!g_spinStarted.load()) std::this_thread::yield();
    QuonLua::LuaWatchdog::Interrupt();
  });
  const QuonLua::LuaResult result = env.GetFunction("spin").Call();
  // Joined before the ASSERT, because leaving the test with a joinable thread would terminate the
  // process.
  interrupter.join();
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("watchdog: Lua call interrupted in function 'spin' at test:1"), std::string::npos)
      << result.error();
  // Started after the interruption: runs to its end.
  EXPECT_EQ(Eval<int>("(function() local n = 0 for i = 1, 100000 do n = n + 1 end return n end)()"), 100000);
}

// Scripts cannot start processes, load native code or precompiled chunks, or reach the
// debug functions that would undo the watchdog or the bindings' checks; the text forms
// of the loaders and the debug helpers of error reports stay.
TEST_F(LuaEnvTest, ScriptsGetNoProcessesNativeCodeOrBinaryChunks) {
  // A build with the full library leaves these functions in place, so the checks below do not
  // apply to it.
  if (QuonLua::LuaSandbox::fullLibrary()) GTEST_SKIP() << "built with LUA_FULL_LIBRARY = 1";
  QuonTest::TempDir dir;
  const std::string binary = dir / "f.luac";
  const std::string text = dir / "f.lua";
  QuonTest::WriteFile(text, "return 7");
  // Opened in binary mode so that no platform translates line ends inside the bytecode.
  Run("local f = io.open('" + binary + "', 'wb') f:write(string.dump(function() return 7 end)) f:close()");
  // The last entry reaches the debug table through require, which must not hand out a fuller one
  // than the global.
  const char* absent[] = {"os.execute",        "io.popen",          "package.loadlib",    "debug.sethook",
                          "debug.gethook",     "debug.getregistry", "debug.setmetatable", "debug.setupvalue",
                          "debug.upvaluejoin", "debug.setlocal",    "debug.debug",        "require('debug').sethook"};
  for (const char* name : absent) EXPECT_EQ(Eval<bool>(std::string(name) + " == nil"), true) << name;
  const std::string dumped = "string.dump(function() return 7 end)";
  // A refused load returns nil and a message, and the comparison sees only the nil. Asking for
  // mode 'b' outright must not help either.
  EXPECT_EQ(Eval<bool>("load(" + dumped + ") == nil"), true);
  EXPECT_EQ(Eval<bool>("load(" + dumped + ", 'x', 'b') == nil"), true);
  EXPECT_EQ(Eval<bool>("loadfile('" + binary + "', 'b') == nil"), true);
  // dofile raises its error instead of returning nil, so it is checked through ErrorOf.
  EXPECT_NE(ErrorOf("dofile('" + binary + "')").find("attempt to load a binary chunk"), std::string::npos);
  // Text still loads, with every argument of load passed on.
  EXPECT_EQ(Eval<int>("load('return 6 + 1')()"), 7);
  // x is no global here, so the 7 can only come from the environment table given as fourth
  // argument.
  EXPECT_EQ(Eval<int>("load('return x', 'c', 't', {x = 7})()"), 7);
  EXPECT_EQ(Eval<int>("loadfile('" + text + "')()"), 7);
  EXPECT_EQ(Eval<int>("dofile('" + text + "')"), 7);
  EXPECT_EQ(Eval<bool>("debug.traceback('m'):find('stack traceback') ~= nil"), true);
  // Level 1 is the function that Eval defines, whose code is all on one line, hence 1.
  EXPECT_EQ(Eval<int>("debug.getinfo(1, 'l').currentline"), 1);
}
