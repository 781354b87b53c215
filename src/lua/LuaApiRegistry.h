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

class LuaApiRegistry {
 public:
  struct Function {
    std::string name;
    bool method = false;  // obj:Name(...) rather than Table.Name(...)
    LuaApiSignature signature;
  };
  struct Field {
    std::string name;
    LuaTypeText type = nullptr;
    bool writable = false;
    bool constant = false;
    bool onObject = false;  // a property of the objects of a class, not of its table
  };
  struct Table {
    bool isEnum = false;
    std::vector<Function> functions;  // in registration order; a name bound again replaces the entry
    std::vector<Field> fields;
    std::vector<std::pair<std::string, int64_t>> values;  // enumeration values
  };

  void AddTable(std::string_view path);
  void MarkEnum(std::string_view path);
  void AddFunction(std::string_view path, std::string_view name, bool method, LuaApiSignature signature);
  void AddField(std::string_view path, Field field);
  void AddEnumValue(std::string_view path, std::string_view name, int64_t value);

  // The bound Lua name of a class or enumeration, by its binding key (see ClassKey).
  void NameType(const void* key, std::string_view path);
  // Empty when nothing was bound under that key.
  std::string NameOf(const void* key) const;

  const std::map<std::string, Table, std::less<>>& tables() const { return tables_; }

  // A definitions file for Lua language servers ("---@meta", "---@class", "---@field",
  // "---@param", "---@return", "---@enum"); valid Lua that defines every bound table.
  std::string WriteDefinitions() const;

 private:
  Table& At(std::string_view path);

  std::map<std::string, Table, std::less<>> tables_;
  std::map<const void*, std::string> typeNames_;
};

}  // namespace QuonLua
