#pragma once
// What the binding helpers (LuaBind.h) registered into one Lua state: every table,
// function, method, property, constant and enumeration value, with Lua types taken
// from the C++ signatures. The binding calls themselves fill it, so the Lua language
// server definitions written from it always match what the scripts can reach.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QuonLua {

class LuaApiRegistry;

// The Lua annotation type of a C++ type ("integer", "string?", "fun(p1: boolean)",
// "Engine.GameObject"...). Computed when written: a class may be used before it is bound.
using LuaTypeText = std::string (*)(const LuaApiRegistry&);

struct LuaApiSignature {
  std::vector<LuaTypeText> params;  // the Lua arguments (a method's object excluded)
  bool varargs = false;             // the function reads (further) arguments from the stack itself
  std::vector<LuaTypeText> results;
};

// One Lua parameter as its binding declares it.
struct LuaParam {
  std::string name;
  std::string text;  // what it means, when the name does not say it all
  // Lua type of a parameter the function reads from the stack itself (after a
  // lua_State* parameter); the other parameters' types come from their C++ types.
  std::string type;
  // Names of a callback parameter's own arguments, in order (its type is "fun(...)").
  std::vector<std::string> args;
};

// Another typed way to call the same function (an `---@overload`).
struct LuaOverload {
  std::vector<LuaParam> params;      // each with its `type`
  std::vector<std::string> results;  // Lua types
};

// What a binding says about a function, method, property or constant, beside its C++
// signature: see "Declaring the API" in LuaBind.h.
struct LuaDoc {
  std::string text;              // one line: what it does or what it is
  std::vector<LuaParam> params;  // every Lua parameter, in order (a method's object excluded)
  std::string returns;           // what the results mean
  // Lua types of the results (or of a property), replacing those of the C++ result type:
  // for a union a generic C++ type cannot say, or an enumeration carried as an integer.
  std::vector<std::string> resultTypes;
  std::vector<LuaOverload> overloads;
  bool notNil = false;  // the first result (or the property) is never nil: a constructor, a singleton
  // Names of the arguments of a property (or first result) that is a function type.
  std::vector<std::string> args;
};

class LuaApiRegistry {
 public:
  struct Function {
    std::string name;
    bool method = false;  // obj:Name(...) rather than Table.Name(...)
    LuaApiSignature signature;
    LuaDoc doc;
  };
  struct Field {
    std::string name;
    LuaTypeText type = nullptr;
    bool writable = false;
    bool constant = false;
    bool onObject = false;  // a property of the objects of a class, not of its table
    LuaDoc doc;             // text; resultTypes[0] and notNil shape the type
  };
  struct EnumValue {
    std::string name;
    int64_t value = 0;
    std::string text;
  };
  struct Table {
    bool isEnum = false;
    bool isClass = false;             // a class whose objects Lua holds (LuaClass)
    std::string text;                 // what the table, class or enumeration is
    const void* base = nullptr;       // the binding key of the class this one extends
    std::vector<Function> functions;  // in registration order; a name bound again replaces the entry
    std::vector<Field> fields;
    std::vector<EnumValue> values;  // enumeration values
  };

  // Off: the Add/Mark/Describe calls below keep nothing (AddFunction still checks its
  // declaration), so a state that never writes its API skips the bookkeeping. Type
  // names (NameType) are kept either way. On by default.
  void SetRecording(bool on) { recording_ = on; }

  void AddTable(std::string_view path);
  void MarkEnum(std::string_view path);
  void MarkClass(std::string_view path);
  // Empty text leaves a description given earlier in place.
  void Describe(std::string_view path, std::string_view text);
  void SetBase(std::string_view path, const void* baseKey);
  // Throws std::logic_error when `doc` names the parameters wrongly (see LuaBind.h).
  void AddFunction(std::string_view path, std::string_view name, bool method, LuaApiSignature signature,
                   LuaDoc doc = {});
  void AddField(std::string_view path, Field field);
  void AddEnumValue(std::string_view path, std::string_view name, int64_t value, std::string_view text = {});

  // The bound Lua name of a class or enumeration, by its binding key (see ClassKey).
  void NameType(const void* key, std::string_view path);
  // Empty when nothing was bound under that key.
  std::string NameOf(const void* key) const;

  const std::map<std::string, Table, std::less<>>& tables() const { return tables_; }

  // A definitions file for Lua language servers ("---@meta", "---@class", "---@field",
  // "---@param", "---@return", "---@overload", "---@enum"); valid Lua that defines every
  // bound table.
  std::string WriteDefinitions() const;
  // The API reference in Markdown: `preamble` (Markdown), then every table, class and
  // enumeration with its functions (signature, parameters, results, description),
  // fields and values.
  std::string WriteReference(std::string_view preamble) const;

  // The Lua types of a function's parameters and results as written, declared names and
  // types applied (the `args` of a callback included).
  struct Written {
    std::vector<std::pair<std::string, std::string>> params;  // name, type
    std::vector<std::string> results;
  };
  Written Resolve(const Function& f) const;
  // A field's written type.
  std::string TypeOf(const Field& f) const;
  // Problems a complete declaration would not have: a function, parameter, field, table
  // or enumeration value without a description or name, an untyped vararg, a callback
  // argument named by position. One line each, "Path.member: problem".
  std::vector<std::string> Undocumented(std::string_view path) const;

 private:
  Table& At(std::string_view path);

  std::map<std::string, Table, std::less<>> tables_;
  std::map<const void*, std::string> typeNames_;
  bool recording_ = true;
};

}  // namespace QuonLua
