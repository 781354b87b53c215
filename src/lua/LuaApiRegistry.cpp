/*
 * Collects what the bindings register, grouped by dotted table path, and writes it out as
 * annotated Lua. The Add calls and MarkEnum create a table on first mention and merge or replace
 * repeated entries, so a table can be built up in several steps. Types are held as functions and
 * turned into text only in WriteDefinitions, which looks names up in typeNames_; a signature may
 * therefore mention a class that is named later. Names that Lua cannot spell as identifiers are
 * written in bracket form throughout.
 */
#include "LuaApiRegistry.h"

#include <algorithm>
#include <set>

namespace QuonLua {
namespace {

// Accepts ASCII letters, digits and underscores only. A keyword such as "end" fails too, since
// A.end does not parse; callers then write A["end"].
bool IsIdentifier(std::string_view name) {
  static const std::set<std::string_view> kKeywords = {
      "and", "break", "do",  "else", "elseif", "end",    "false",  "for",  "function", "goto",  "if",
      "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return !kKeywords.contains(name);
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\" + std::to_string(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// `path` and `name` as a Lua expression: "A.B.name", or A.B["odd name"].
std::string Member(std::string_view path, std::string_view name) {
  if (IsIdentifier(name)) return std::string(path) + "." + std::string(name);
  return std::string(path) + "[" + Quoted(name) + "]";
}

// A field name in an annotation: name, or ["odd name"].
std::string FieldName(std::string_view name) {
  return IsIdentifier(name) ? std::string(name) : "[" + Quoted(name) + "]";
}

// A field known only from its setter has a null type and reads as "any".
std::string TypeOf(const LuaApiRegistry& registry, LuaTypeText type) { return type ? type(registry) : "any"; }

// Parameters are named by position, as the C++ signature types carry no names: two parameters plus
// varargs give (p1, p2, ...). Each result gets its own return line, and a void function has none.
void WriteFunction(std::string& out, const LuaApiRegistry& registry, std::string_view path,
                   const LuaApiRegistry::Function& f) {
  std::string params;
  const auto& sig = f.signature;
  for (size_t i = 0; i < sig.params.size(); ++i) {
    const std::string name = "p" + std::to_string(i + 1);
    out += "---@param " + name + " " + TypeOf(registry, sig.params[i]) + "\n";
    params += (params.empty() ? "" : ", ") + name;
  }
  if (sig.varargs) {
    out += "---@param ... any\n";
    params += params.empty() ? "..." : ", ...";
  }
  for (const LuaTypeText result : sig.results) out += "---@return " + TypeOf(registry, result) + "\n";
  if (IsIdentifier(f.name)) {
    out += "function " + std::string(path) + (f.method ? ":" : ".") + f.name + "(" + params + ") end\n";
  } else {
    // A name Lua cannot spell after a dot: an assigned function; a method gets `self` first.
    const std::string withSelf = f.method ? (params.empty() ? "self" : "self, " + params) : params;
    out += Member(path, f.name) + " = function(" + withSelf + ") end\n";
  }
}

}  // namespace

// Searches with the view itself and builds a string only for a new path. Map entries do not move,
// so the reference survives later insertions.
LuaApiRegistry::Table& LuaApiRegistry::At(std::string_view path) {
  auto it = tables_.find(path);
  if (it == tables_.end()) it = tables_.emplace(std::string(path), Table{}).first;
  return it->second;
}

void LuaApiRegistry::AddTable(std::string_view path) { At(path); }

void LuaApiRegistry::MarkEnum(std::string_view path) { At(path).isEnum = true; }

void LuaApiRegistry::AddFunction(std::string_view path, std::string_view name, bool method, LuaApiSignature signature) {
  auto& functions = At(path).functions;
  // Lua keeps one function per name and kind (methods and table functions live apart).
  const auto same = [&](const Function& f) { return f.name == name && f.method == method; };
  // A function bound again moves to the end of the list instead of keeping its old place.
  functions.erase(std::remove_if(functions.begin(), functions.end(), same), functions.end());
  functions.push_back(Function{std::string(name), method, std::move(signature)});
}

void LuaApiRegistry::AddField(std::string_view path, Field field) {
  auto& fields = At(path).fields;
  // The object flag is part of the match, so a static property and an object property of the same
  // name stay two entries.
  const auto same = [&](const Field& f) { return f.name == field.name && f.onObject == field.onObject; };
  const auto it = std::find_if(fields.begin(), fields.end(), same);
  if (it == fields.end()) {
    fields.push_back(std::move(field));
  } else {
    // A setter added to a getter: the property stays one entry.
    it->writable = it->writable || field.writable;
    // LuaClass registers a setter with no type. The getter's type is kept, or filled in here if
    // the setter came first.
    if (field.type && !it->type) it->type = field.type;
  }
}

void LuaApiRegistry::AddEnumValue(std::string_view path, std::string_view name, int64_t value) {
  auto& values = At(path).values;
  const auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
  if (it == values.end()) {
    values.emplace_back(std::string(name), value);
  } else {
    // Overwritten in place, so the value keeps its position in the written table.
    it->second = value;
  }
}

// The last call wins. LuaClass calls this only while NameOf is empty, so its first path stays;
// LuaEnum calls it each time.
void LuaApiRegistry::NameType(const void* key, std::string_view path) { typeNames_[key] = std::string(path); }

std::string LuaApiRegistry::NameOf(const void* key) const {
  const auto it = typeNames_.find(key);
  return it == typeNames_.end() ? std::string() : it->second;
}

std::string LuaApiRegistry::WriteDefinitions() const {
  std::string out =
      "---@meta\n"
      "-- Definitions of the Lua API of the Quon client framework, written by `quon api --lua-defs`.\n";
  std::set<std::string, std::less<>> written;
  // The map is sorted, so a table comes before the tables below it.
  const auto writeParents = [&](std::string_view path) {
    // For "A.B.C" this visits "A", then "A.B". Each needs a table before Lua can assign the next
    // level.
    for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
      const std::string_view parent = path.substr(0, dot);
      // Once per path: a second "A.B = {}" would throw away the members already defined on it.
      if (written.insert(std::string(parent)).second) out += "\n" + std::string(parent) + " = {}\n";
    }
  };
  for (const auto& [path, table] : tables_) {
    writeParents(path);
    written.insert(path);
    out += "\n";
    // The enum form has room for names and values only. An enum that also has a field or function
    // is written as a class, its values as integer fields.
    if (table.isEnum && table.fields.empty() && table.functions.empty()) {
      out += "---@enum " + path + "\n" + path + " = {\n";
      for (const auto& [name, value] : table.values)
        out += "  " + FieldName(name) + " = " + std::to_string(value) + ",\n";
      out += "}\n";
      continue;
    }
    out += "---@class " + path + "\n";
    for (const Field& f : table.fields) {
      std::string note;
      // Tested first because constants are registered as not writable and would otherwise be noted
      // as read-only.
      if (f.constant) {
        note = " # constant";
      } else if (!f.writable) {
        note = " # read-only";
      }
      out += "---@field " + FieldName(f.name) + " " + TypeOf(*this, f.type) + note + "\n";
    }
    // Enumeration values on a table that also has other members.
    for (const auto& [name, value] : table.values) out += "---@field " + FieldName(name) + " integer # constant\n";
    // Has to precede the functions, whose definitions index this table.
    out += path + " = {}\n";
    for (const Function& f : table.functions) {
      out += "\n";
      WriteFunction(out, *this, path, f);
    }
  }
  return out;
}

}  // namespace QuonLua
