// HostControl / HostQuery: the JSON control surface for the host and for tests.
#include <pthread.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "CallbackTable.h"
#include "EditBox.h"
#include "EntryGuard.h"
#include "EventPump.h"
#include "FakeSdk.h"
#include "HostConfig.h"
#include "ObjectTable.h"
#include "PluginExports.h"
#include "Services.h"
#include "SystemEvents.h"
#include "SystemWatch.h"

using namespace QuonPlugin;
using nlohmann::json;

namespace {

// Per-thread last error in a pthread key rather than a thread_local: dynamic TLS of
// a dlopen'ed library trips leak checkers' thread scans.
std::string& LastError() {
  // The static initializer runs once even when several threads arrive together, so they share one
  // key. The function registered with the key frees a thread's string when that thread exits.
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, [](void* text) { delete static_cast<std::string*>(text); });
    return k;
  }();
  auto* text = static_cast<std::string*>(pthread_getspecific(key));
  if (!text) {
    text = new std::string;
    pthread_setspecific(key, text);
  }
  return *text;
}

// Carries a message out of the command parsers; never crosses the C boundary.
struct BadInput {
  std::string message;
};

// 86400000 ms, one day, the same upper bound ValidateHostConfiguration sets for delayMs in
// scripted answers.
constexpr int64_t kMaxDelayMs = 24LL * 60 * 60 * 1000;

// Null or empty text counts as no arguments and gives {}. Parsing runs with exceptions off, so bad
// text comes back as a discarded value and is reported in a short message. Arrays and bare values
// are refused because the handlers look arguments up by key.
json ParseArgs(const char* text) {
  if (!text || !*text) return json::object();
  json args = json::parse(text, nullptr, false);
  if (args.is_discarded()) throw BadInput{"arguments are not valid JSON"};
  if (!args.is_object()) throw BadInput{"arguments must be a JSON object"};
  return args;
}

// Unsigned values are tested first because is_number_integer is true for them as well, and reading
// a huge one as int64_t would wrap: 18446744073709551615 would turn into -1 and pass the range
// test.
bool FitsInt32(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX);
  if (!value.is_number_integer()) return false;
  const int64_t n = value.get<int64_t>();
  return n >= INT32_MIN && n <= INT32_MAX;
}

int32_t RequireInt32(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !FitsInt32(*it)) throw BadInput{std::string("\"") + key + "\" must be a 32-bit integer"};
  return it->get<int32_t>();
}

// A handle is pointer-sized, so it is read as 64 bits and not held to the 32-bit range of the
// other integers.
intptr_t RequireHandle(const json& args) {
  auto it = args.find("handle");
  if (it == args.end() || !it->is_number_integer()) throw BadInput{"\"handle\" must be an integer"};
  return static_cast<intptr_t>(it->get<int64_t>());
}

// Prints the kind as well, so invocation.kind must be set before the call. The index counts from
// zero.
std::string Where(size_t index, const Invocation& invocation) {
  return "argument " + std::to_string(index) + " of id " + std::to_string(invocation.id) + " (" +
         CallbackKindName(invocation.kind) + ")";
}

// Turns one JSON value into the form its parameter type calls for, or throws BadInput with a
// message that starts with where. Text is not parsed into numbers: "5" for an Int is refused.
ArgValue ConvertArg(const json& value, ParamType type, const std::string& where) {
  switch (type) {
    case ParamType::Bool:
      // A Bool travels as an int32_t: true becomes 1, and an integer passes through unchanged, so
      // 5 stays 5.
      if (value.is_boolean()) return static_cast<int32_t>(value.get<bool>() ? 1 : 0);
      if (FitsInt32(value)) return value.get<int32_t>();
      throw BadInput{where + " must be a boolean or a 32-bit integer"};
    case ParamType::Int:
      if (FitsInt32(value)) return value.get<int32_t>();
      throw BadInput{where + " must be a 32-bit integer"};
    case ParamType::Float:
      // The range is checked before the cast because converting a double beyond float range is
      // undefined. 1e39 is refused, as FLT_MAX is about 3.4e38.
      if (value.is_number() && std::fabs(value.get<double>()) <= FLT_MAX)
        return static_cast<float>(value.get<double>());
      throw BadInput{where + " must be a number within float range"};
    case ParamType::Double:
      if (value.is_number()) return value.get<double>();
      throw BadInput{where + " must be a number"};
    case ParamType::String:
      // Null becomes an empty optional, which keeps it apart from the empty string.
      if (value.is_null()) return std::optional<std::string>();
      if (value.is_string()) return std::optional<std::string>(value.get<std::string>());
      throw BadInput{where + " must be a string or null"};
    case ParamType::Object:
      if (value.is_null()) return ObjectValue(NullObject{});
      if (value.is_string()) return ObjectValue(value.get<std::string>());
      if (value.is_array()) {
        StringList list;
        for (const json& item : value) {
          if (item.is_null()) {
            // A null item keeps its place in the list as an empty element, so later items do not
            // shift.
            list.emplace_back();
          } else if (item.is_string()) {
            list.emplace_back(item.get<std::string>());
          } else {
            throw BadInput{where + " must hold only strings and nulls"};
          }
        }
        return ObjectValue(std::move(list));
      }
      throw BadInput{where + " must be null, a string or an array of strings"};
  }
  // Reached when type matches none of the cases above.
  throw BadInput{where + " has an unknown type"};
}

using OptionalText = std::optional<std::optional<std::string>>;

// The outer optional of the result is always filled; the inner one is empty for null. Configure
// can therefore dereference the outer level without a test and hand the inner one to a setter.
OptionalText TextOrNull(const std::string& key, const json& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (value.is_string()) return std::optional<std::string>(value.get<std::string>());
  throw BadInput{"\"" + key + "\" must be a string or null"};
}

json ReadHostFile(const std::string& path) {
  // A FIFO or device would block the open or never end.
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
    throw BadInput{"the host configuration " + path + " is not a regular file"};
  std::ifstream in(path);
  if (!in) throw BadInput{"cannot read the host configuration " + path};
  std::stringstream text;
  text << in.rdbuf();
  json host = json::parse(text.str(), nullptr, false);
  if (host.is_discarded()) throw BadInput{"the host configuration " + path + " is not valid JSON"};
  return host;
}

// Starts (or with false stops) watching the host, as the host configuration's
// "memoryPressure" and "networkChanges" say; an object names other pressure and cgroup
// event files.
void Watch(const json& watch) {
  if (watch.is_boolean() && !watch.get<bool>()) {
    SystemWatch::Instance().Stop();
    return;
  }
  SystemWatch::Settings settings;
  const json host = HostConfig::Instance().host();
  if (auto it = host.find("memoryPressure"); it != host.end()) {
    settings.memoryPressure = it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
  }
  if (auto it = host.find("networkChanges"); it != host.end()) settings.network = it->get<bool>();
  if (watch.is_object()) {
    for (const auto& [key, value] : watch.items()) {
      if (!value.is_string()) throw BadInput{"\"watchSystem." + key + "\" must be a path"};
      if (key == "pressurePath") {
        settings.pressurePath = value.get<std::string>();
      } else if (key == "memoryEventsPath") {
        settings.memoryEventsPath = value.get<std::string>();
      } else {
        throw BadInput{"unknown key \"watchSystem." + key + "\""};
      }
    }
  }
  SystemWatch::Instance().Start(std::move(settings));
}

void Configure(const json& args) {
  std::map<std::string, OptionalText> paths;
  std::optional<int32_t> keyboard;
  std::optional<std::map<std::string, std::string>> metaData;
  std::optional<json> packageInfo, host, watch;
  for (const auto& [key, value] : args.items()) {
    if (key == "internalStoragePath" || key == "packagePath" || key == "externalStoragePath" ||
        key == "photoAlbumPath") {
      paths[key] = TextOrNull(key, value);
    } else if (key == "keyboardHeight") {
      keyboard = RequireInt32(args, "keyboardHeight");
    } else if (key == "metaData") {
      if (!value.is_object()) throw BadInput{"\"metaData\" must be an object of strings"};
      metaData.emplace();
      for (const auto& [name, text] : value.items()) {
        if (!text.is_string()) throw BadInput{"\"metaData." + name + "\" must be a string"};
        (*metaData)[name] = text.get<std::string>();
      }
    } else if (key == "packageInfo") {
      if (!value.is_object()) throw BadInput{"\"packageInfo\" must be an object"};
      packageInfo = value;
    } else if (key == "host" || key == "hostConfigPath") {
      if (key == "hostConfigPath" && !value.is_string()) throw BadInput{"\"hostConfigPath\" must be a string"};
      json candidate = key == "host" ? value : ReadHostFile(value.get<std::string>());
      try {
        ValidateHostConfiguration(candidate);
      } catch (const std::invalid_argument& e) {
        throw BadInput{std::string("host configuration: ") + e.what()};
      }
      host = std::move(candidate);
    } else if (key == "watchSystem") {
      if (!value.is_boolean() && !value.is_object())
        throw BadInput{"\"watchSystem\" must be a boolean or an object of paths"};
      watch = value;
    } else {
      throw BadInput{"unknown configuration key \"" + key + "\""};
    }
  }
  // Applied only once everything parsed, so a bad key changes nothing.
  auto& config = HostConfig::Instance();
  for (auto& [key, value] : paths) {
    if (key == "internalStoragePath") config.set_internalStoragePath(std::move(*value));
    if (key == "packagePath") config.set_packagePath(std::move(*value));
    if (key == "externalStoragePath") config.set_externalStoragePath(std::move(*value));
    if (key == "photoAlbumPath") config.set_photoAlbumPath(std::move(*value));
  }
  if (keyboard) config.set_keyboardHeight(*keyboard);
  if (metaData) config.set_metaData(std::move(*metaData));
  if (packageInfo) config.set_packageInfo(std::move(*packageInfo));
  if (host) config.set_host(std::move(*host));
  if (watch) Watch(*watch);
}

// {"name": "a/b/C", "fields": {"x": "I", ...}, "staticFields": {...}}
void DefineClass(const json& args) {
  auto name = args.find("name");
  if (name == args.end() || !name->is_string() || name->get<std::string>().empty())
    throw BadInput{"\"name\" must be a class name"};
  // Reads one group of declarations. A group that is absent yields an empty list, so both "fields"
  // and "staticFields" may be left out.
  auto decls = [&](const char* key) {
    ObjectTable::FieldDecls out;
    auto it = args.find(key);
    if (it == args.end()) return out;
    if (!it->is_object()) throw BadInput{std::string("\"") + key + "\" must be an object of signatures"};
    for (const auto& [field, type] : it->items()) {
      // A type that is not a string becomes empty text, which fails both tests below and ends in
      // the same error as a malformed signature.
      const std::string sig = type.is_string() ? type.get<std::string>() : std::string();
      const bool primitive = sig.size() == 1 && std::string("ZBCSIJFD").find(sig[0]) != std::string::npos;
      const bool object = sig.size() > 2 && ((sig[0] == 'L' && sig.back() == ';') || sig[0] == '[');
      if (!primitive && !object) throw BadInput{"field \"" + field + "\" has no valid signature"};
      out.emplace_back(field, sig);
    }
    return out;
  };
  // Both groups are parsed before DefineClass is entered, so a bad signature in either leaves the
  // object table unchanged.
  ObjectTable::Instance().DefineClass(name->get<std::string>(), decls("fields"), decls("staticFields"));
}

void Edit(std::string_view command, const json& args) {
  auto& box = EditBox::Instance();
  bool ok = true;
  if (command == "editShow") {
    auto text = args.find("text");
    box.Show(text != args.end() && text->is_string() ? text->get<std::string>() : box.text(), box.style());
  } else if (command == "editType") {
    auto text = args.find("text");
    if (text == args.end() || !text->is_string()) throw BadInput{"\"text\" must be a string"};
    ok = box.Type(text->get<std::string>());
  } else if (command == "editSelect") {
    ok = box.Select(RequireInt32(args, "start"), RequireInt32(args, "end"));
  } else if (command == "editKey") {
    auto key = args.find("key");
    if (key == args.end() || !key->is_string()) throw BadInput{"\"key\" must be a string"};
    auto shift = args.find("shift");
    if (shift != args.end() && !shift->is_boolean()) throw BadInput{"\"shift\" must be a boolean"};
    if (!box.shown()) throw BadInput{"the edit box is not shown"};
    if (!box.Key(key->get<std::string>(), shift != args.end() && shift->get<bool>()))
      throw BadInput{"unknown key \"" + key->get<std::string>() +
                     "\" (Backspace, Delete, Left, Right, Home, End, SelectAll)"};
  } else if (command == "editSubmit") {
    ok = box.Submit();
  } else if (command == "editDismiss") {
    if (!box.shown()) ok = false;
    box.Hide();
  } else if (command == "editClick") {
    auto number = [&](const char* key) {
      auto it = args.find(key);
      if (it == args.end() || !it->is_number()) throw BadInput{std::string("\"") + key + "\" must be a number"};
      return it->get<float>();
    };
    ok = box.Click(number("x"), number("y"));
  }
  if (!ok) throw BadInput{"the edit box is not shown"};
}

// {"event": NAME, "seconds": S (foreground), "height": N (keyboard), "code": N (key)}
void App(const json& args) {
  auto event = args.find("event");
  if (event == args.end() || !event->is_string()) throw BadInput{"\"event\" must be a string"};
  const std::string name = event->get<std::string>();
  std::optional<double> seconds;
  if (auto it = args.find("seconds"); it != args.end()) {
    if (!it->is_number()) throw BadInput{"\"seconds\" must be a number"};
    seconds = it->get<double>();
  }
  const int32_t value = name == "keyboard" ? RequireInt32(args, "height")
                        : name == "key"    ? RequireInt32(args, "code")
                                           : 0;
  try {
    RaiseAppEvent(name, seconds, value);
  } catch (const std::invalid_argument& e) {
    throw BadInput{e.what()};
  }
}

// Builds a callback invocation from JSON and queues it. The id, delay, registration, argument
// count and argument types are all checked before Post, so a bad request queues nothing.
void Raise(const json& args) {
  Invocation invocation;
  invocation.id = RequireInt32(args, "id");
  int64_t delayMs = 0;
  if (auto it = args.find("delayMs"); it != args.end()) {
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > kMaxDelayMs) {
      throw BadInput{"\"delayMs\" must be an integer from 0 to " + std::to_string(kMaxDelayMs)};
    }
    delayMs = it->get<int64_t>();
  }
  const json empty = json::array();
  // Points at either the empty default or the array inside args, which avoids copying the list.
  // Both outlive its use.
  const json* list = &empty;
  if (auto it = args.find("args"); it != args.end()) {
    if (!it->is_array()) throw BadInput{"\"args\" must be an array"};
    list = &*it;
  }
  const auto registration = CallbackTable::Instance().Find(invocation.id);
  if (!registration) throw BadInput{"id " + std::to_string(invocation.id) + " is not registered"};
  // The registered kind decides how many arguments are needed and how each is converted. It is
  // also set here because Where prints it.
  invocation.kind = registration->kind;
  const auto params = CallbackParams(invocation.kind);
  if (list->size() != params.size()) {
    throw BadInput{"id " + std::to_string(invocation.id) + " (" + CallbackKindName(invocation.kind) + ") takes " +
                   std::to_string(params.size()) + " arguments, got " + std::to_string(list->size())};
  }
  for (size_t i = 0; i < params.size(); ++i) {
    invocation.args.push_back(ConvertArg((*list)[i], params[i], Where(i, invocation)));
  }
  // Post answers false when it no longer takes events, and this turns that into an error the host
  // can see.
  if (!EventPump::Instance().Post(std::move(invocation), std::chrono::milliseconds(delayMs))) {
    throw BadInput{"the library is unloaded; the event was dropped"};
  }
}

void Reset() {
  if (!EventPump::Instance().Reset()) throw BadInput{"reset cannot run inside a callback"};
  FakeSdk::Instance().Reset();
  SystemWatch::Instance().Stop();
  EditBox::Instance().Clear();  // drops its reference while the table still knows it
  CallbackTable::Instance().Clear();
  ObjectTable::Instance().Clear();
  HostConfig::Instance().Clear();
  SystemEvents::Instance().Clear();
  ResetServices();
}

int64_t Query(std::string_view name, const json& args) {
  auto& objects = ObjectTable::Instance();
  if (name == "liveObjects") return objects.LiveCount();
  if (name == "globalRefs") return objects.RefCount(RequireHandle(args), RefType::Global);
  if (name == "localRefs") return objects.RefCount(RequireHandle(args), RefType::Local);
  if (name == "pinnedChars") return objects.PinnedChars();
  if (name == "charsRequests") return objects.CharsRequests();
  if (name == "elementRequests") return objects.ElementRequests();
  if (name == "pendingEvents") return EventPump::Instance().Pending();
  if (name == "watchSamples") return SystemWatch::Instance().samples();
  if (name == "fieldErrors") return objects.FieldErrors();
  if (name == "pinnedElements") return objects.PinnedElements();
  if (name == "editShown") return EditBox::Instance().shown() ? 1 : 0;
  if (name == "editSelectionStart") return EditBox::Instance().selectionStart();
  if (name == "editSelectionEnd") return EditBox::Instance().selectionEnd();
  if (name == "editStyle") return EditBox::Instance().style();
  if (name == "registeredKind") {
    const auto registration = CallbackTable::Instance().Find(RequireInt32(args, "id"));
    return registration ? static_cast<int64_t>(registration->kind) : -1;
  }
  throw BadInput{"unknown query \"" + std::string(name) + "\""};
}

// Runs body and turns exceptions into the failure value plus a message for HostLastError, since
// none may cross the C boundary. The message begins with what, the command or query name, as in
// "raise: ...".
template <typename F>
auto Guarded(const char* what, F&& body, decltype(body()) failure) -> decltype(body()) {
  // Cleared at the start, so after a successful call the text is empty and a stale error is not
  // mistaken for a new one.
  LastError().clear();
  if (!what) {
    LastError() = "no command given";
    return failure;
  }
  try {
    return body();
  } catch (const BadInput& e) {
    LastError() = std::string(what) + ": " + e.message;
  } catch (const std::exception& e) {
    LastError() = std::string(what) + ": " + e.what();
  } catch (...) {
    LastError() = std::string(what) + ": failed";
  }
  return failure;
}

}  // namespace

QUON_PLUGIN_EXPORT int32_t HostControl(const char* command, const char* jsonArgs) try {
  return Guarded(
      command,
      [&]() -> int32_t {
        const std::string_view name(command);
        const json args = ParseArgs(jsonArgs);
        if (name == "configure") {
          Configure(args);
        } else if (name == "raise") {
          Raise(args);
        } else if (name == "app") {
          App(args);
        } else if (name == "flush") {
          if (!EventPump::Instance().Flush()) throw BadInput{"flush cannot run inside a callback"};
        } else if (name == "reset") {
          Reset();
        } else if (name == "defineClass") {
          DefineClass(args);
        } else if (name.starts_with("edit")) {
          if (name != "editShow" && name != "editType" && name != "editSelect" && name != "editKey" &&
              name != "editSubmit" && name != "editDismiss" && name != "editClick") {
            throw BadInput{"unknown command"};
          }
          Edit(name, args);
        } else {
          throw BadInput{"unknown command"};
        }
        return 1;
      },
      0);
}
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT int64_t HostQuery(const char* name, const char* jsonArgs) try {
  return Guarded(
      name, [&]() -> int64_t { return Query(name, ParseArgs(jsonArgs)); }, int64_t{-1});
}
QUON_PLUGIN_CATCH(-1)

QUON_PLUGIN_EXPORT const char* HostLastError(void) try { return LastError().c_str(); }
QUON_PLUGIN_CATCH({})

QUON_PLUGIN_EXPORT const char* HostQueryText(const char* name) try {
  static std::mutex mutex;
  static std::string last;  // valid until the next call
  std::lock_guard lock(mutex);
  const std::string_view n = name ? name : "";
  if (n == "editText") {
    last = EditBox::Instance().text();
  } else if (n == "editDisplay") {
    last = EditBox::Instance().display();
  } else if (n == "editBox") {
    last = Dump(EditBox::Instance().Describe());
  } else if (n == "clipboard") {
    last = ClipboardText();
  } else {
    return nullptr;
  }
  return last.c_str();
}
QUON_PLUGIN_CATCH({})
