/*
 * Drives the plugin's event queue end to end. Tests register plain C callbacks, queue events with
 * the host's "raise" command, flush, and compare the text each callback recorded with the text
 * they expect. A callback has to be registered before its event is raised, because raising checks
 * the arguments against the registered kind, and delivery starts only after Load and
 * NotifyLibraryLoaded. Callbacks run on the library's thread and the tests on their own, so the
 * recorded list is shared under a mutex and read after a flush.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PluginLibrary.h"

using namespace QuonPluginTest;
using nlohmann::json;

namespace {

// What the callbacks saw; they are plain C functions and cannot capture.
struct Seen {
  // The whole call as text, such as "Int2(3,4)", so one string comparison checks the kind, the
  // arguments and their order.
  std::string text;
  std::thread::id thread;
};
std::mutex g_mutex;
std::vector<Seen> g_seen;
// Starts at -1, which is neither the 0 of a refused command nor the 1 of an accepted one, so a
// callback that never ran cannot pass for a refused flush.
int32_t g_flushFromCallback = -1;

// The caller builds the text before the lock is taken, so the calls Obj makes into the plugin
// happen without g_mutex held.
void Record(std::string text) {
  std::lock_guard lock(g_mutex);
  g_seen.push_back({std::move(text), std::this_thread::get_id()});
}

// Returns a copy, so a test can compare it without holding the lock that a running callback needs.
std::vector<std::string> Texts() {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> texts;
  for (const auto& s : g_seen) texts.push_back(s.text);
  return texts;
}

// The quotes keep three cases apart: a null pointer gives null, an empty string gives '' and the
// word itself gives 'null'.
std::string Str(const char* s) { return s ? "'" + std::string(s) + "'" : "null"; }

// An object argument as text, read through the library while the callback runs.
std::string Obj(intptr_t h) {
  // Handle 0 is a Java null; inside an array it shows up as a bare 0, as in ["a",0,""].
  if (h == 0) return "0";
  // A string handle yields characters and an array handle yields null, which is how the two are
  // told apart here.
  if (const char* chars = P().GetStringUTFChars(h)) {
    std::string text = "\"" + std::string(chars) + "\"";
    P().ReleaseStringUTFChars(h, chars);
    return text;
  }
  std::string text = "[";
  for (int32_t i = 0; i < P().GetArrayLength(h); ++i) {
    // Each element comes with a global reference of its own, which has to be given back below or
    // liveObjects would not return to 0. Null elements come as 0, which DeleteGlobalRef accepts.
    const intptr_t e = P().GetObjectArrayElement(h, i);
    text += (i ? "," : "") + Obj(e);
    P().DeleteGlobalRef(e);
  }
  return text + "]";
}

// Stream formatting drops trailing zeros: 1.5f becomes "1.5" and 8.0f becomes "8", where
// std::to_string would give "1.500000".
template <typename T>
std::string Num(T n) {
  std::ostringstream out;
  out << n;
  return out.str();
}

void OnVoid() { Record("Void()"); }
// The flag arrives as an int32_t and is recorded as a number, so a raised 2 shows as Bool(2) and
// is not folded into 1.
void OnBool(int32_t v) { Record("Bool(" + Num(v) + ")"); }
void OnInt(int32_t n) { Record("Int(" + Num(n) + ")"); }
void OnInt2(int32_t a, int32_t b) { Record("Int2(" + Num(a) + "," + Num(b) + ")"); }
void OnFloat(float f) { Record("Float(" + Num(f) + ")"); }
void OnFloat2(float a, float b) { Record("Float2(" + Num(a) + "," + Num(b) + ")"); }
void OnDouble(double d) { Record("Double(" + Num(d) + ")"); }
void OnString(const char* s) { Record("String(" + Str(s) + ")"); }
void OnObject(intptr_t o) { Record("Object(" + Obj(o) + ")"); }
void OnObject2String(intptr_t a, intptr_t b, const char* s) {
  Record("Object2String(" + Obj(a) + "," + Obj(b) + "," + Str(s) + ")");
}
void OnIntString(int32_t n, const char* s) { Record("IntString(" + Num(n) + "," + Str(s) + ")"); }
void OnString2(const char* a, const char* b) { Record("String2(" + Str(a) + "," + Str(b) + ")"); }
void OnString2Bool(const char* a, const char* b, int32_t v) {
  Record("String2Bool(" + Str(a) + "," + Str(b) + "," + Num(v) + ")");
}
void OnString3(const char* a, const char* b, const char* c) {
  Record("String3(" + Str(a) + "," + Str(b) + "," + Str(c) + ")");
}
// Tries to flush from inside a delivery. The result is stored before OnInt locks g_mutex, so a
// test that sees the record under that lock also sees the stored value.
void OnIntFlushing(int32_t n) {
  g_flushFromCallback = P().HostControl("flush", nullptr);
  OnInt(n);
}

// Returns 1 when the event was queued and 0 when it was refused; HostLastError then has the
// reason.
int32_t Raise(int32_t id, json args = json::array(), int64_t delayMs = 0) {
  return Control("raise", {{"id", id}, {"args", std::move(args)}, {"delayMs", delayMs}});
}

struct EventPumpTest : PluginTest {
  void SetUp() override {
    PluginTest::SetUp();
    std::lock_guard lock(g_mutex);
    // The list is global and outlives each test. It is cleared after the base class has reset the
    // library, so a late event of an earlier test cannot slip in afterwards.
    g_seen.clear();
  }
  // Load alone only accepts events and holds them; the notification lets them through.
  void Ready() {
    P().Load();
    P().NotifyLibraryLoaded();
  }
  // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
  void Flush() { ASSERT_EQ(Control("flush"), 1) << P().HostLastError(); }
};

TEST_F(EventPumpTest, RaisedEventsArriveOnTheLibraryThread) {
  P().RegisterIntCallback(41, OnIntFlushing);
  Ready();
  ASSERT_EQ(Raise(41, {7}), 1) << P().HostLastError();
  Flush();
  // Taken after the flush, not before: the callback needs this mutex to record, and the flush
  // waits for the callback.
  std::lock_guard lock(g_mutex);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].text, "Int(7)");
  EXPECT_NE(g_seen[0].thread, std::this_thread::get_id());
  EXPECT_EQ(g_flushFromCallback, 0);  // refused rather than waiting on itself
}

TEST_F(EventPumpTest, EachKindGetsItsArgumentsConverted) {
  struct Case {
    std::function<void(int32_t)> registerAs;
    json args;
    std::string expected;
  };
  // The array-of-strings case spells out json::array twice, because braces around a single json
  // value may be read as a copy of it and lose the outer argument list.
  const Case cases[] = {
      {[](int32_t id) { P().RegisterVoidCallback(id, OnVoid); }, json::array(), "Void()"},
      {[](int32_t id) { P().RegisterBoolCallback(id, OnBool); }, {true}, "Bool(1)"},
      {[](int32_t id) { P().RegisterBoolCallback(id, OnBool); }, {2}, "Bool(2)"},
      {[](int32_t id) { P().RegisterIntCallback(id, OnInt); }, {-2147483648LL}, "Int(-2147483648)"},
      {[](int32_t id) { P().RegisterInt2Callback(id, OnInt2); }, {3, 4}, "Int2(3,4)"},
      {[](int32_t id) { P().RegisterFloatCallback(id, OnFloat); }, {1.5}, "Float(1.5)"},
      {[](int32_t id) { P().RegisterFloat2Callback(id, OnFloat2); }, {-0.25, 8}, "Float2(-0.25,8)"},
      {[](int32_t id) { P().RegisterDoubleCallback(id, OnDouble); }, {0.125}, "Double(0.125)"},
      {[](int32_t id) { P().RegisterStringCallback(id, OnString); }, {"中文"}, "String('中文')"},
      {[](int32_t id) { P().RegisterStringCallback(id, OnString); }, {nullptr}, "String(null)"},
      {[](int32_t id) { P().RegisterObjectCallback(id, OnObject); }, {"剪贴板"}, "Object(\"剪贴板\")"},
      {[](int32_t id) { P().RegisterObjectCallback(id, OnObject); }, json::array({json::array({"a", nullptr, ""})}),
       "Object([\"a\",0,\"\"])"},
      {[](int32_t id) { P().RegisterObjectCallback(id, OnObject); }, {nullptr}, "Object(0)"},
      {[](int32_t id) { P().RegisterObject2StringCallback(id, OnObject2String); }, {"x", json::array(), "s"},
       "Object2String(\"x\",[],'s')"},
      {[](int32_t id) { P().RegisterIntStringCallback(id, OnIntString); }, {9, "nine"}, "IntString(9,'nine')"},
      {[](int32_t id) { P().RegisterString2Callback(id, OnString2); }, {"a", ""}, "String2('a','')"},
      {[](int32_t id) { P().RegisterString2BoolCallback(id, OnString2Bool); }, {"a", "b", false},
       "String2Bool('a','b',0)"},
      {[](int32_t id) { P().RegisterString3Callback(id, OnString3); }, {"a", nullptr, "c"},
       "String3('a',null,'c')"},
  };
  Ready();
  // Each case gets its own id, from 1001 up, so all events can be queued first and one flush then
  // checks the order of delivery as well.
  int32_t id = 1000;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    c.registerAs(++id);
    ASSERT_EQ(Raise(id, c.args), 1) << c.expected << ": " << P().HostLastError();
    expected.push_back(c.expected);
  }
  Flush();
  EXPECT_EQ(Texts(), expected);
  // Objects made for the calls were released after them.
  EXPECT_EQ(Query("liveObjects"), 0);
  EXPECT_EQ(Query("pinnedChars"), 0);
}

TEST_F(EventPumpTest, EventsWaitForNotifyAndAreDroppedAfterUnload) {
  P().RegisterVoidCallback(1, OnVoid);
  P().Load();
  ASSERT_EQ(Raise(1), 1);
  Flush();  // nothing is deliverable yet, so this returns at once
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(Query("pendingEvents"), 1);

  P().NotifyLibraryLoaded();
  Flush();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Void()"});

  // Ten seconds is far longer than the test runs, so the event is still waiting when Unload comes.
  ASSERT_EQ(Raise(1, json::array(), 10000), 1);
  P().Unload();
  EXPECT_EQ(Query("pendingEvents"), 0);  // the waiting one is gone, not just late
  EXPECT_EQ(Raise(1), 0);
  EXPECT_NE(std::string(P().HostLastError()).find("unloaded"), std::string::npos);
  Flush();
  EXPECT_EQ(Texts().size(), 1u);

  // A new Load starts over: held again until the next notification.
  P().Load();
  // Accepted without registering id 1 again: registrations survive Unload, while queued events do
  // not.
  ASSERT_EQ(Raise(1), 1);
  P().NotifyLibraryLoaded();
  Flush();
  EXPECT_EQ(Texts().size(), 2u);
}

TEST_F(EventPumpTest, DelayedEventsComeInDueOrderAndFlushWaitsOnlyForDueOnes) {
  P().RegisterIntCallback(5, OnInt);
  Ready();
  ASSERT_EQ(Raise(5, {1}, 400), 1);
  ASSERT_EQ(Raise(5, {2}, 0), 1);
  Flush();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Int(2)"});
  // The first event was due 400 ms after it was raised, and this sleep of 450 ms starts later than
  // that, so the second flush finds it due.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  Flush();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Int(2)", "Int(1)"}));
}

TEST_F(EventPumpTest, RegistrationRemembersTheKindUntilRemoved) {
  P().RegisterStringCallback(7, OnString);
  // The 7 returned is the kind of a string callback and only happens to equal the id; the same id
  // answers 2 once an int callback replaces it.
  EXPECT_EQ(Query("registeredKind", {{"id", 7}}), 7);
  P().RegisterIntCallback(7, OnInt);
  EXPECT_EQ(Query("registeredKind", {{"id", 7}}), 2);
  EXPECT_EQ(Raise(7, {"text"}), 0);  // an Int id takes no string

  // Removed, or re-registered with another shape, between raise and delivery: the
  // held event finds nothing to call.
  P().Load();
  ASSERT_EQ(Raise(7, {1}), 1);
  P().UnregisterCallback(7);
  P().RegisterStringCallback(9, OnString);
  ASSERT_EQ(Raise(9, {"text"}), 1);
  P().RegisterIntCallback(9, OnInt);
  P().NotifyLibraryLoaded();
  Flush();
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(Query("registeredKind", {{"id", 7}}), -1);
  EXPECT_EQ(Raise(7, {1}), 0);

  P().RegisterIntCallback(8, OnInt);
  // Registering a null callback removes the entry, just as UnregisterCallback does.
  P().RegisterIntCallback(8, nullptr);
  EXPECT_EQ(Query("registeredKind", {{"id", 8}}), -1);
}

TEST_F(EventPumpTest, BadControlInputIsRefusedWithAReason) {
  P().RegisterIntCallback(41, OnInt);
  P().RegisterObjectCallback(31, OnObject);
  P().RegisterFloatCallback(37, OnFloat);
  Ready();
  struct Case {
    const char* command;
    // Raw text instead of a json value, since the Control helper could not send malformed JSON or
    // a null command.
    const char* args;
    // A fragment the error message must contain. For example, 2147483648 is one above the largest
    // int32_t and must be refused as not a "32-bit integer".
    const char* reason;
  };
  const Case cases[] = {
      {"raise", "{\"id\": 41, \"args\": [1]", "JSON"},
      {"raise", "[41]", "object"},
      {"raise", "{\"args\": [1]}", "\"id\""},
      {"raise", "{\"id\": 99, \"args\": [1]}", "not registered"},
      {"raise", "{\"id\": 41}", "takes 1"},
      {"raise", "{\"id\": 41, \"args\": [1, 2]}", "takes 1"},
      {"raise", "{\"id\": 41, \"args\": [\"1\"]}", "32-bit integer"},
      {"raise", "{\"id\": 41, \"args\": [2147483648]}", "32-bit integer"},
      {"raise", "{\"id\": 41, \"args\": [1.5]}", "32-bit integer"},
      {"raise", "{\"id\": 37, \"args\": [1e300]}", "float range"},
      {"raise", "{\"id\": 31, \"args\": [[\"a\", 1]]}", "strings and nulls"},
      {"raise", "{\"id\": 31, \"args\": [{}]}", "array of strings"},
      {"raise", "{\"id\": 41, \"args\": [1], \"delayMs\": -1}", "delayMs"},
      {"raise", "{\"id\": 41, \"args\": {}}", "\"args\""},
      {"configure", "{\"keyboardHeight\": 1e3}", "keyboardHeight"},
      {"explode", "{}", "unknown command"},
      {nullptr, "{}", "no command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command ? c.command : "(null)") + " " + c.args);
    EXPECT_EQ(P().HostControl(c.command, c.args), 0);
    EXPECT_NE(std::string(P().HostLastError()).find(c.reason), std::string::npos) << P().HostLastError();
  }
  // Nesting this deep could exhaust the stack of a reader that recursed once per level; the call
  // has to return 0 instead.
  const std::string deep = "{\"id\": 31, \"args\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  EXPECT_EQ(P().HostControl("raise", deep.c_str()), 0);
  EXPECT_EQ(Query("pendingEvents"), 0);
  EXPECT_EQ(P().HostQuery("noSuchQuery", nullptr), -1);
  EXPECT_EQ(P().HostQuery("globalRefs", "{}"), -1);
  EXPECT_EQ(P().HostQuery(nullptr, nullptr), -1);
  // A command that succeeds also clears the error text left by the refusals before it.
  ASSERT_EQ(P().HostControl("flush", nullptr), 1);
  EXPECT_STREQ(P().HostLastError(), "");
}

TEST_F(EventPumpTest, ResetForgetsEverything) {
  P().RegisterVoidCallback(1, OnVoid);
  P().Load();
  ASSERT_EQ(Raise(1), 1);
  ASSERT_EQ(Control("configure", {{"keyboardHeight", 300}}), 1);
  // The handle is dropped on purpose, so that reset has a live object to clear away.
  P().NewStringUTF("left behind");

  ASSERT_EQ(Control("reset"), 1);
  EXPECT_EQ(Query("pendingEvents"), 0);
  EXPECT_EQ(Query("liveObjects"), 0);
  EXPECT_EQ(Query("registeredKind", {{"id", 1}}), -1);
  EXPECT_EQ(P().GetKeyboardHeight(), 0);
  P().NotifyLibraryLoaded();
  Flush();
  EXPECT_TRUE(Texts().empty());
}

TEST_F(EventPumpTest, QuitStopsDeliveryUntilTheNextLoad) {
  P().RegisterVoidCallback(1, OnVoid);
  Ready();
  P().Quit();
  // Quit refuses new events but keeps the registration: after Ready the same id is accepted again
  // without being registered anew.
  EXPECT_EQ(Raise(1), 0);
  Ready();
  ASSERT_EQ(Raise(1), 1);
  Flush();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Void()"});
}

}  // namespace
