/*
 * Binds a small C++ class, an unrelated one, an enumeration and a static table to Lua, then checks
 * the boundary from both sides: conversion of values, messages for wrong arguments, exceptions,
 * object lifetime and callbacks. SetUp makes the bindings anew for each test and gives them short
 * global names. The tests run Lua snippets and compare the outcome with the fixture's C++ members,
 * which some of the bound lambdas read and write. Lifetime is observed through a weak pointer
 * after Lua's collector has been made to run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "LuaTestSupport.h"
#include "lua/LuaBind.h"

using Engine::LogType;
using QuonLua::LuaClass;
using QuonLua::LuaEnum;
using QuonLua::LuaStaticClass;

namespace {

// Offers the different kinds of member a binding has to handle: writable and const data, methods
// that change the object or only read it, a getter with a setter, and a result of several values.
// There is no default constructor, so Lua has to pass a name to New.
struct Probe {
  explicit Probe(std::string name_) : name(std::move(name_)) {}
  std::string name;
  int count = 0;
  // Being const, it can be bound for reading only, and assigning to it from Lua is an error.
  const int id = 7;

  int Add(int n) { return count += n; }
  std::string Describe() const { return name + ":" + std::to_string(count); }
  double ratio() const { return ratio_; }
  void set_ratio(double value) {
    // Shows that an exception thrown while Lua assigns a property arrives as a Lua error. The old
    // ratio stays, as the check comes before the write.
    if (value < 0) throw std::invalid_argument("ratio must not be negative");
    ratio_ = value;
  }
  // Out-values: (parsed, number, rest).
  std::tuple<bool, int, std::string> TryParse(const std::string& text) const {
    // Receives the number of characters parsed: '42abc' gives n = 42 and used = 2, which leaves
    // 'abc' as the rest.
    size_t used = 0;
    try {
      const int n = std::stoi(text, &used);
      return {true, n, text.substr(used)};
    } catch (const std::exception&) {
      // stoi throws when no number starts the text or when it does not fit an int; the whole text
      // is then the rest.
      return {false, 0, text};
    }
  }

 private:
  double ratio_ = 1.0;
};

// Serves as the wrong class: a Probe parameter must refuse it, and a Probe finalizer must leave it
// alone.
struct Other {};

// Stored in 8 bits, so 1000 from Lua does not fit and must be refused, not cut down to some other
// colour.
enum class Color : int8_t { Red = 0, Green = 1, Blue = 2 };

class LuaBindTest : public QuonTest::LuaFixture {
 protected:
  void SetUp() override {
    LuaClass<Probe>(env, "QuonCore.Test.Probe")
        .Constructor<std::string>()
        .Method("Add", &Probe::Add, {"Adds to the count", {{"amount"}}})
        .Method("Describe", &Probe::Describe)
        .Method("TryParse", &Probe::TryParse)
        .Method("Rename", [](Probe& self, std::string_view to) { self.name = std::string(to); })
        .Property("name", &Probe::name)
        .Property("count", &Probe::count)
        .Property("id", &Probe::id)
        .Property("ratio", &Probe::ratio, &Probe::set_ratio)
        .Property("described", [](const Probe& self) { return self.Describe(); })
        .Function("Default", [] { return Probe("default"); });
    LuaClass<Other>(env, "QuonCore.Test.Other").Constructor<>();
    LuaEnum<Color>(env, "QuonCore.Test.Color")
        .Value("Red", Color::Red)
        .Value("Green", Color::Green)
        .Value("Blue", Color::Blue);
    // Only Add names its parameters, which lets the error tests compare messages with a name and
    // without. The lambdas that capture this store what Lua passes in the fixture, where a test
    // can look at it.
    LuaStaticClass(env, "QuonCore.Test.Api")
        .Function("Add", [](int a, int b) { return a + b; }, {"The sum", {{"a"}, {"b"}}})
        .Function("Echo", [](const std::string& s) { return s; })
        .Function("EchoBytes", [](std::vector<uint8_t> b) { return b; })
        .Function("Len", [](std::string_view s) { return s.size(); })
        .Function("Not", [](bool b) { return !b; })
        .Function("Show",
                  [](std::optional<int> x) -> std::optional<std::string> {
                    // An empty optional stands for nil on the way in and on the way out.
                    if (!x) return std::nullopt;
                    return std::to_string(*x);
                  })
        .Function("Sum",
                  [](const std::vector<int>& values) {
                    int sum = 0;
                    for (int v : values) sum += v;
                    return sum;
                  })
        .Function("Range",
                  [](int n) {
                    std::vector<int> values;
                    // Counts from 1, as Lua tables do, so that element 4 of Range(4) is 4.
                    for (int i = 1; i <= n; ++i) values.push_back(i);
                    return values;
                  })
        .Function("Divide",
                  [](int a, int b) -> std::tuple<bool, int, int> {
                    // Integer division by zero is undefined in C++, so it is kept out here. Lua
                    // still gets three results, false and two zeros.
                    if (b == 0) return {false, 0, 0};
                    return {true, a / b, a % b};
                  })
        .Function("NextColor", [](Color c) { return static_cast<Color>((static_cast<int>(c) + 1) % 3); })
        .Function("ArgCount", [](lua_State* L) { return lua_gettop(L); })
        .Function("Throw", [](const std::string& what) -> int { throw std::invalid_argument(what); })
        .Function("Name", [](const Probe& p) { return p.name; })
        .Function("Keep", [this](std::shared_ptr<Probe> p) { kept = std::move(p); })
        .Function("Kept", [this] { return kept; })
        .Function("Watch", [this](const std::shared_ptr<Probe>& p) { watched = p; })
        .Function("Make",
                  [this] {
                    auto p = std::make_shared<Probe>("made");
                    // The weak pointer only observes. Once the lambda has returned, the object
                    // lives as long as Lua holds its share.
                    watched = p;
                    return p;
                  })
        .Function("Mixed", [](std::string text, std::shared_ptr<Probe>, int) { return text; })
        .Function("SetCallback", [this](std::function<int(int)> f) { callback = std::move(f); })
        .Function("Apply", [](std::function<int(int)> f, int x) { return f(x); })
        .Function("Adder", [](int base) { return std::function<int(int)>([base](int x) { return base + x; }); })
        .Property(
            "s_Volume", [this] { return volume; }, [this](float v) { volume = v; })
        .Property("version", [] { return std::string("1.0"); })
        .Constant("MAX_READ", 1024);
    // Short globals for the snippets below; the error messages go on using the full bound names.
    Run("Api, Probe, Other, Color = QuonCore.Test.Api, QuonCore.Test.Probe, QuonCore.Test.Other, QuonCore.Test.Color");
  }

  // The C++ side's own share, set by Api.Keep. While it is held, a collection in Lua cannot end
  // the object.
  std::shared_ptr<Probe> kept;
  // Tells whether an object still exists without keeping it alive.
  std::weak_ptr<Probe> watched;
  // Holds a function that lives in Lua. Members of this class are destroyed before the base's
  // environment, so the function is let go while Lua still exists.
  std::function<int(int)> callback;
  float volume = 0.5f;
};

TEST_F(LuaBindTest, ValuesCrossTheBoundaryIntact) {
  // Each entry is one Lua expression that must be true. A float such as 2.0 passes for an int
  // because it has an integer value, strings keep zero bytes and bytes above 127, and a tuple
  // comes back as separate results, not as a table.
  const char* checks[] = {
      "Api.Add(2, 3) == 5",
      "Api.Add(2.0, -3) == -1",
      "math.type(Api.Add(1, 1)) == 'integer'",
      "Api.Echo('a\\0b\\255') == 'a\\0b\\255'",
      "Api.EchoBytes('\\0\\1\\2\\0') == '\\0\\1\\2\\0'",
      "Api.Len('h\\xC3\\xA9llo') == 6",  // UTF-8 bytes, untouched
      "Api.Not(false) == true",
      "Api.Show(nil) == nil and Api.Show() == nil and Api.Show(5) == '5'",
      "Api.Sum({1, 2, 3}) == 6 and Api.Sum({}) == 0",
      "#Api.Range(4) == 4 and Api.Range(4)[4] == 4",
      "select('#', Api.Divide(7, 2)) == 3",
      "(function() local ok, q, r = Api.Divide(7, 2) return ok and q == 3 and r == 1 end)()",
      "(function() local ok, q = Api.Divide(7, 0) return not ok and q == 0 end)()",
      "Api.ArgCount(1, 2, 3) == 3",
      "Api.Adder(10)(5) == 15",
      "Color.Red == 0 and Color.Green == 1 and Color.Blue == 2",
      "Api.NextColor(Color.Green) == Color.Blue and Api.NextColor(Color.Blue) == Color.Red",
      "Api.MAX_READ == 1024 and Api.version == '1.0'",
  };
  for (const char* check : checks) EXPECT_EQ(Eval<bool>(check), true) << check;

  // The length is given because the constructor would otherwise stop at the zero byte: x, the
  // zero, y and 0xff make 4.
  const std::string withNul("x\0y\xff", 4);
  // The same bytes in the other direction, with C++ as the caller.
  QuonLua::LuaFunction echo = env.GetFunction("QuonCore.Test.Api.Echo");
  EXPECT_EQ(echo.Invoke<std::string>(withNul), withNul);
}

TEST_F(LuaBindTest, WrongArgumentsRaiseLuaErrors) {
  // The second text is a part of the message, not always the whole. Conversion is stricter than in
  // Lua's own library: a number is not taken for a string, nil is not taken for false, and a
  // number that has a fraction or does not fit the C++ type is refused.
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      // A declared parameter is named after its position.
      {"Api.Add('x', 1)", "bad argument #1 'a' to 'QuonCore.Test.Api.Add' (number expected, got string)"},
      {"Api.Add(1)", "bad argument #2 'b' to 'QuonCore.Test.Api.Add' (number expected, got no value)"},
      {"Api.Add(1.5, 1)", "bad argument #1 'a' to 'QuonCore.Test.Api.Add' (number has no integer representation)"},
      {"Api.Add(2^40, 1)", "(number out of range)"},
      {"Api.NextColor(1000)", "bad argument #1 to 'QuonCore.Test.Api.NextColor' (number out of range)"},
      {"Api.Echo(12)", "(string expected, got number)"},
      {"Api.Not(nil)", "(boolean expected, got nil)"},
      {"Api.Sum({1, 'x'})", "bad argument #1 to 'QuonCore.Test.Api.Sum' (element 2: number expected, got string)"},
      {"Api.Sum('1,2')", "(table expected, got string)"},
      {"Api.Name(nil)", "(QuonCore.Test.Probe expected, got nil)"},
      {"Api.Name({})", "(QuonCore.Test.Probe expected, got table)"},
      {"Api.Keep(Other.New())", "(QuonCore.Test.Probe expected, got QuonCore.Test.Other)"},
      {"Api.SetCallback(5)", "(function expected, got number)"},
      {"Probe.New(1)", "bad argument #1 to 'QuonCore.Test.Probe.New' (string expected, got number)"},
      {"local p = Probe.New('a') p.Add(5)",
       "calling 'QuonCore.Test.Probe.Add' on bad self (QuonCore.Test.Probe expected, got number)"},
      {"local p = Probe.New('a') p:Add('x')", "bad argument #1 'amount' to 'QuonCore.Test.Probe.Add' (number expected"},
      {"local p = Probe.New('a') p.ratio = 'x'",
       "bad value for property 'QuonCore.Test.Probe.ratio' (number expected, got string)"},
      {"Api.s_Volume = false", "bad value for property 'QuonCore.Test.Api.s_Volume' (number expected, got boolean)"},
      // Too many arguments, counted as the caller writes them.
      {"Api.Add(1, 2, 3)", "bad argument #3 to 'QuonCore.Test.Api.Add' (at most 2 arguments expected, got 3)"},
      {"Api.Add(1, 2, nil, 4)", "bad argument #4 to 'QuonCore.Test.Api.Add' (at most 2 arguments expected, got 4)"},
      {"Api.Kept(Probe.New('a'))", "bad argument #1 to 'QuonCore.Test.Api.Kept' (at most 0 arguments expected, got 1)"},
      {"Probe.New('a', 'b')", "bad argument #2 to 'QuonCore.Test.Probe.New' (at most 1 argument expected, got 2)"},
      {"local p = Probe.New('a') p:Add(1, 2)",
       "bad argument #2 to 'QuonCore.Test.Probe.Add' (at most 1 argument expected, got 2)"},
      {"local p = Probe.New('a') p:Describe(true)",
       "bad argument #1 to 'QuonCore.Test.Probe.Describe' (at most 0 arguments expected, got 1)"},
      {"Api.Apply(function(x) return x end, 1, 'extra')",
       "bad argument #3 to 'QuonCore.Test.Api.Apply' (at most 2 arguments expected, got 3)"},
      // A function handed out to Lua checks its arguments too.
      {"Api.Adder(1)(2, 3)", "bad argument #2 to 'function' (at most 1 argument expected, got 2)"},
      {"Api.Adder(1)('x')", "bad argument #1 to 'function' (number expected, got string)"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.code);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " -> " << error;
  }
  // Trailing nils read as absent; a function reading the stack itself takes any number.
  EXPECT_EQ(Eval<int>("Api.Add(1, 2, nil, nil)"), 3);
  // Show takes one argument, so the second nil is dropped. In Api.Add(1, 2, nil, 4) above the last
  // value is not nil, so the count stays at 4 and the call fails.
  EXPECT_EQ(Eval<bool>("Api.Show(nil, nil) == nil"), true);
  // The function sees the stack as it is, so here the trailing nil counts as the fourth argument.
  EXPECT_EQ(Eval<int>("Api.ArgCount(1, 'x', {}, nil)"), 4);
  // The error points at the Lua caller, as Lua's own errors do.
  EXPECT_EQ(ErrorOf("Api.Add('x', 1)").rfind("eval:1: bad argument", 0), 0u);
}

TEST_F(LuaBindTest, CppExceptionsBecomeLuaErrors) {
  // The message has three parts: the place of the Lua caller, the bound name and the exception's
  // own text.
  EXPECT_EQ(ErrorOf("Api.Throw('bad host')"), "eval:1: QuonCore.Test.Api.Throw: bad host");
  EXPECT_NE(ErrorOf("Probe.New('p').ratio = -1").find("ratio must not be negative"), std::string::npos);

  // With no pcall around it the error ends the chunk. It comes back in the result and is logged as
  // well, and the call after that shows that the environment can still be used.
  const QuonLua::LuaResult result = env.DoString("Api.Throw('uncaught')", "chunk");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "chunk:1: QuonCore.Test.Api.Throw: uncaught");
  EXPECT_TRUE(Logged(LogType::Error, "chunk:1: QuonCore.Test.Api.Throw: uncaught"));
  EXPECT_EQ(Eval<int>("Api.Add(1, 1)"), 2);
}

// Mixed reads a string and a Probe before its third argument fails, so at that moment C++ holds a
// copy of each.
TEST_F(LuaBindTest, ArgumentsReadBeforeAnErrorAreReleased) {
  // Had the error unwound past the C++ frame, its copy of the object would never be released.
  Run("local p = Api.Make() local ok = pcall(Api.Mixed, string.rep('long text ', 10), p, 'not a number') assert(not "
      "ok)");
  // A finalizer runs in the cycle that finds its object dead, and the memory is freed only in a
  // later one, so two full collections clear both.
  Run("collectgarbage() collectgarbage()");
  // Lua has dropped its share by now, so only a copy left behind by the failed call could keep the
  // object.
  EXPECT_TRUE(watched.expired());
}

TEST_F(LuaBindTest, LuaCollectsObjectsThatOnlyItHolds) {
  // The variable is local to the chunk, so nothing in Lua refers to the object once Run returns.
  Run("local p = Probe.New('a') Api.Watch(p) assert(Api.Name(p) == 'a')");
  Run("collectgarbage() collectgarbage()");
  EXPECT_TRUE(watched.expired());

  // A global refers to the object now, so the collection that follows has to spare it.
  Run("made = Api.Make()");
  Run("collectgarbage()");
  ASSERT_FALSE(watched.expired());
  // The second share is the temporary one that lock() makes for this line.
  EXPECT_EQ(watched.lock().use_count(), 2);  // Lua's share and ours
  Run("made = nil collectgarbage() collectgarbage()");
  EXPECT_TRUE(watched.expired());
}

TEST_F(LuaBindTest, CppHoldersKeepObjectsAliveAndOneUserdataStandsForOneObject) {
  // Lua's reference ends with the chunk while kept still holds the object. The count of 3 set here
  // must be there when the object is handed to Lua again.
  Run("local p = Probe.New('b') p:Add(3) Api.Keep(p) Api.Watch(p)");
  Run("collectgarbage() collectgarbage()");
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(kept->Describe(), "b:3");
  EXPECT_EQ(Eval<std::string>("Api.Kept():Describe()"), "b:3");
  // Handing out one object twice gives the very same userdata. Without that, the table lookup in
  // the next check would miss, since Lua finds userdata keys by identity.
  EXPECT_EQ(Eval<bool>("rawequal(Api.Kept(), Api.Kept())"), true);
  EXPECT_EQ(Eval<bool>("(function() local t = { [Api.Kept()] = 1 } return t[Api.Kept()] == 1 end)()"), true);
  // By value: a userdata owning its own copy.
  EXPECT_EQ(Eval<bool>("Probe.Default().name == 'default' and Probe.Default() ~= Probe.Default()"), true);
  // The pattern takes what stands before the first colon, which is the bound class name.
  EXPECT_EQ(Eval<std::string>("tostring(Api.Kept()):match('^[^:]+')"), "QuonCore.Test.Probe");
  // With the C++ share gone, only userdata that no script refers to any longer can hold the
  // object, so collecting them ends it.
  kept.reset();
  Run("collectgarbage() collectgarbage()");
  EXPECT_TRUE(watched.expired());
}

TEST_F(LuaBindTest, DirectFinalizerCallsCannotBreakObjects) {
  // A script can reach the finalizer through getmetatable. Called on its own object it releases
  // it, and a later use must give an error. Called on a plain table or on an Other it must do
  // nothing, so p:Add(1) still works and ErrorOf reports "no error".
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"local p = Probe.New('a') getmetatable(p).__gc(p) p:Add(1)", "QuonCore.Test.Probe has been released"},
      {"local p = Probe.New('a') getmetatable(p).__gc({}) getmetatable(p).__gc(Other.New()) p:Add(1)", "no error"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.code);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " -> " << error;
  }
  // A released userdata left in the identity cache is replaced, not handed out again.
  Run("local p = Api.Make() Api.Keep(p) getmetatable(p).__gc(p)");
  // The object itself still lives, since kept holds it, and so its name can be read.
  EXPECT_EQ(Eval<std::string>("Api.Kept().name"), "made");
}

TEST_F(LuaBindTest, PropertiesReadAndWriteTheObject) {
  // p is a global, so the snippets below work on one object, and Keep lets the C++ side check that
  // same object.
  Run("p = Probe.New('a') Api.Keep(p)");
  // The order matters: the second entry writes the values that the third one reads. Methods and
  // properties are reached by the same kind of lookup, and an unknown name reads as nil.
  const char* checks[] = {
      "p.name == 'a' and p.count == 0 and p.id == 7 and p.ratio == 1.0",
      "(function() p.name = 'renamed' p.count = 4 p.ratio = 0.5 return true end)()",
      "p.described == 'renamed:4' and p:Describe() == 'renamed:4'",
      "p.nothing == nil and type(p.Add) == 'function'",
      "(function() p:Rename('again') return p.name == 'again' end)()",
  };
  for (const char* check : checks) EXPECT_EQ(Eval<bool>(check), true) << check;
  EXPECT_EQ(kept->name, "again");
  EXPECT_EQ(kept->count, 4);
  EXPECT_EQ(kept->ratio(), 0.5);

  const struct {
    const char* code;
    const char* error;
  } errors[] = {
      {"p.id = 8", "property 'id' of QuonCore.Test.Probe is read-only"},
      {"p.described = 'x'", "property 'described' of QuonCore.Test.Probe is read-only"},
      {"p.nothing = 1", "QuonCore.Test.Probe has no property 'nothing'"},
      {"Api.version = '2'", "property 'version' of QuonCore.Test.Api is read-only"},
  };
  // Reading an unknown property gives nil but writing one is an error, so a misspelt name in an
  // assignment does not go unnoticed.
  for (const auto& e : errors) EXPECT_NE(ErrorOf(e.code).find(e.error), std::string::npos) << e.code;
}

TEST_F(LuaBindTest, OutValuesComeBackAsSeveralResults) {
  Run("p = Probe.New('a')");
  // select('#') counts the results themselves, so this tells three values from one table that
  // holds three.
  EXPECT_EQ(Eval<bool>("select('#', p:TryParse('42abc')) == 3"), true);
  EXPECT_EQ(
      Eval<bool>("(function() local ok, n, rest = p:TryParse('42abc') return ok and n == 42 and rest == 'abc' end)()"),
      true);
  EXPECT_EQ(
      Eval<bool>("(function() local ok, n, rest = p:TryParse('x') return not ok and n == 0 and rest == 'x' end)()"),
      true);
}

TEST_F(LuaBindTest, StaticPropertiesAndTablesUnderANamespace) {
  // 0.25, 0.5 and 0.75 are exact in binary, so comparing them with == holds on both sides.
  EXPECT_EQ(Eval<float>("Api.s_Volume"), 0.5f);
  Run("Api.s_Volume = 0.25");
  EXPECT_EQ(volume, 0.25f);
  volume = 0.75f;
  EXPECT_EQ(Eval<float>("Api.s_Volume"), 0.75f);
  // A static table takes new fields, unlike an object, where assigning an unknown name is an
  // error.
  Run("Api.extra = 'scripts may add fields'");
  EXPECT_EQ(Eval<std::string>("Api.extra"), "scripts may add fields");
  // Bindings under a shared namespace leave each other alone.
  LuaStaticClass(env, "QuonCore.Later").Function("One", [] { return 1; });
  EXPECT_EQ(Eval<bool>("QuonCore.Later.One() == 1 and QuonCore.Test.Api.Add(1, 2) == 3"), true);

  // Three names that cannot be bound: one with an empty part between its dots, one that leads
  // through MAX_READ, a number and not a table, and an empty one.
  EXPECT_THROW(LuaStaticClass(env, "QuonCore..X"), std::invalid_argument);
  EXPECT_THROW(LuaStaticClass(env, "QuonCore.Test.Api.MAX_READ.X"), std::invalid_argument);
  EXPECT_THROW(LuaStaticClass(env, ""), std::invalid_argument);
}

TEST_F(LuaBindTest, LuaCallbacksAreCalledFromCppAndTheirErrorsLogged) {
  Run("Api.SetCallback(function(x) return x * 2 end)");
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback(21), 42);

  Run("Api.SetCallback(function(x) error('callback failed') end)");
  // The error does not reach C++ as an exception. The caller gets the default value of the result
  // type, 0 for an int, and the log gets the message.
  EXPECT_EQ(callback(1), 0);
  const auto failed = Logged(LogType::Error, "callback failed");
  ASSERT_TRUE(failed);
  // The traceback is kept with the log entry, apart from the message.
  EXPECT_NE(failed->stack.find("stack traceback:"), std::string::npos);

  Run("Api.SetCallback(function(x) return 'text' end)");
  // The Lua function itself succeeds here; its result cannot become an int, which ends in the same
  // 0 with another message.
  EXPECT_EQ(callback(1), 0);
  EXPECT_TRUE(Logged(LogType::Error, "bad result (number expected, got string)"));

  Run("Api.SetCallback(nil)");
  // nil becomes an empty std::function, so C++ can test for it before calling.
  EXPECT_FALSE(callback);

  // Called from inside a bound function: the Lua error stops at the callback.
  EXPECT_EQ(Eval<int>("Api.Apply(function(x) return x + 1 end, 5)"), 6);
  // Apply receives 0 and returns it like a normal result, so the Lua code that called Apply sees
  // no error.
  EXPECT_EQ(Eval<int>("Api.Apply(function(x) error('inner failure') end, 5)"), 0);
  EXPECT_TRUE(Logged(LogType::Error, "inner failure"));
}

TEST_F(LuaBindTest, BoundFunctionsWorkInsideCoroutines) {
  // A callback taken inside a coroutine stays callable after the coroutine is gone.
  Run("coroutine.wrap(function() Api.SetCallback(function(x) return x + 100 end) end)() collectgarbage()");
  // The coroutine has finished and a collection has run, yet the callback still answers 1 + 100 =
  // 101.
  EXPECT_EQ(callback(1), 101);
  // resume returns the failure as values, so error(e) raises it again for ErrorOf to see.
  EXPECT_NE(ErrorOf("local ok, e = coroutine.resume(coroutine.create(function() Api.Add('x', 1) end)) error(e)")
                .find("bad argument #1 'a' to 'QuonCore.Test.Api.Add'"),
            std::string::npos);
  // A callback called from C++ cannot yield across the C++ frames; it fails instead.
  EXPECT_EQ(Eval<int>("coroutine.wrap(function() return Api.Apply(function(x) coroutine.yield() end, 1) end)()"), 0);
  // The refused yield is treated like other callback errors: it is logged, and Apply returns 0.
  EXPECT_TRUE(Logged(LogType::Error, "attempt to yield"));
}

TEST_F(LuaBindTest, RecursionThroughCallbacksStopsWithAnError) {
  // Each level calls Apply, which calls back into Lua, so C++ and Lua frames pile up until Lua
  // refuses to go deeper. The callback that hits the limit logs the error and gives 0, and each
  // level above it passes that 0 on as its own result.
  Run("function recurse(x) return Api.Apply(recurse, x + 1) end");
  EXPECT_EQ(Eval<int>("recurse(0)"), 0);
  EXPECT_TRUE(Logged(LogType::Error, "stack overflow"));
}

}  // namespace
