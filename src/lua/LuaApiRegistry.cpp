/*
 * Collects a description of the bound Lua API and renders it as language server definitions or as
 * a Markdown reference. The Add, Mark, Describe and SetBase calls fill a map sorted by dotted
 * path, while NameType() fills a second map from binding keys to Lua names. Both writers and
 * Undocumented() get their types from Resolve() and TypeOf(), which merge the C++ signature with
 * the declared doc, so they agree on names and types. Type texts and base names are looked up at
 * that moment, so classes must be named before output is asked for, though not before they are
 * mentioned.
 */
#include "LuaApiRegistry.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace QuonLua {
namespace {

// Tells whether a name can follow a dot in Lua source. An empty name, "2d", "end" and names with
// bytes outside ASCII all fail, and callers then write a quoted key instead.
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
    // A bare quote would end the literal, and a bare backslash would start an escape.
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

// A null type, which is what a Field starts with, is written as "any".
std::string TypeOf(const LuaApiRegistry& registry, LuaTypeText type) { return type ? type(registry) : "any"; }

// Matches "p" followed by digits only, the form Resolve() gives to undeclared parameters. A lone
// "p" or "pos" does not match, but a declared name spelled "p1" counts as positional too.
bool IsPositional(std::string_view name) {
  if (name.size() < 2 || name[0] != 'p') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Renames the positional arguments (p1, p2...) of the outermost function type in `text`.
std::string NameArgs(std::string text, const std::vector<std::string>& names) {
  // With names {"ok", "count"}, "fun(p1: boolean, p2: integer)" becomes "fun(ok: boolean, count:
  // integer)". Text without a function type comes back unchanged.
  size_t i = text.find("fun(");
  if (i == std::string::npos || names.empty()) return text;
  i += 4;
  size_t next = 0;
  // Starts at 1 because the search above has already stepped over the opening bracket of "fun(".
  // Reaching 0 means the parameter list is closed, so a function type among the results is left
  // alone.
  int depth = 1;
  bool atParam = true;
  while (i < text.size() && depth > 0) {
    if (depth == 1 && atParam && next < names.size()) {
      const size_t colon = text.find(':', i);
      // Only a positional name is replaced; one that is already spelled out stays.
      if (colon != std::string::npos && IsPositional(std::string_view(text).substr(i, colon - i))) {
        text.replace(i, colon - i, names[next]);
        i += names[next].size();
      }
      // Advances even when nothing was replaced, so that names stay matched to argument positions.
      ++next;
      atParam = false;
      continue;
    }
    const char c = text[i++];
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
    // A comma inside brackets, as in "table<string, integer>", has a greater depth and does not
    // start a new argument.
    if (c == ',' && depth == 1) {
      atParam = true;
      while (i < text.size() && text[i] == ' ') ++i;
    }
  }
  return text;
}

// "T?" as T, "(A|B)?" as A|B.
std::string NotNil(std::string text) {
  if (!text.ends_with('?')) return text;
  text.pop_back();
  if (text.starts_with('(') && text.ends_with(')')) {
    // The outer brackets may go only if the first one closes at the very last character; otherwise
    // they belong to separate parts of the type.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0 && i + 1 < text.size()) return text;  // "(a)|(b)"
    }
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::string Comment(std::string_view text) { return text.empty() ? "" : " # " + std::string(text); }

// One parameter "id" of type "integer" with results "string" and "boolean" gives "fun(id:
// integer): string, boolean". Without results the second colon is left out as well.
std::string FunType(const std::vector<std::pair<std::string, std::string>>& params,
                    const std::vector<std::string>& results) {
  std::string out = "fun(";
  for (size_t i = 0; i < params.size(); ++i) out += (i ? ", " : "") + params[i].first + ": " + params[i].second;
  out += ")";
  for (size_t i = 0; i < results.size(); ++i) out += (i ? ", " : ": ") + results[i];
  return out;
}

std::vector<std::pair<std::string, std::string>> OverloadParams(const LuaOverload& o) {
  std::vector<std::pair<std::string, std::string>> params;
  for (const LuaParam& p : o.params) params.emplace_back(p.name, p.type);
  return params;
}

// Goes from the base key to its Lua name and from there to its table, so a base that was not named
// or not recorded counts as none. The pointer refers to an entry inside the registry's own map.
const LuaApiRegistry::Table* BaseOf(const LuaApiRegistry& registry, const LuaApiRegistry::Table& table) {
  if (!table.base) return nullptr;
  const auto it = registry.tables().find(registry.NameOf(table.base));
  return it == registry.tables().end() ? nullptr : &it->second;
}

// A member the base class already declares is inherited, not declared again.
bool Inherited(const LuaApiRegistry& registry, const LuaApiRegistry::Table& table, std::string_view name,
               bool onObject) {
  // Climbs the whole chain, not just the direct base. It stops only where no further base is
  // found, so the base keys must not form a cycle. Just the name and the object or table side are
  // compared: a member that a derived class binds again with another signature still counts as
  // inherited.
  for (const auto* base = BaseOf(registry, table); base; base = BaseOf(registry, *base)) {
    for (const auto& f : base->fields)
      if (f.name == name && f.onObject == onObject) return true;
    for (const auto& f : base->functions)
      if (f.name == name && f.method == onObject) return true;
  }
  return false;
}

// Writes the annotation lines directly above the function, because a language server attaches them
// to the statement that follows. Method "Get" of "A.B" with one parameter "id" ends as "function
// A.B:Get(id) end".
void WriteFunction(std::string& out, const LuaApiRegistry& registry, std::string_view path,
                   const LuaApiRegistry::Function& f) {
  const auto written = registry.Resolve(f);
  if (!f.doc.text.empty()) out += "--- " + f.doc.text + "\n";
  std::string params;
  for (size_t i = 0; i < written.params.size(); ++i) {
    const auto& [name, type] = written.params[i];
    // A parameter may lack a doc entry, since Resolve() also yields names of its own such as "p1"
    // or "...".
    const std::string text = i < f.doc.params.size() ? f.doc.params[i].text : std::string();
    out += "---@param " + name + " " + type + Comment(text) + "\n";
    params += (params.empty() ? "" : ", ") + name;
  }
  // There is one text for all results, so it goes on the first line only.
  for (size_t i = 0; i < written.results.size(); ++i)
    out += "---@return " + written.results[i] + (i == 0 ? Comment(f.doc.returns) : "") + "\n";
  for (const LuaOverload& o : f.doc.overloads) {
    auto oparams = OverloadParams(o);
    // A "fun(...)" type has no colon form, so the object has to appear as an explicit first
    // parameter.
    if (f.method) oparams.insert(oparams.begin(), {"self", std::string(path)});
    out += "---@overload " + FunType(oparams, o.results) + "\n";
  }
  if (IsIdentifier(f.name)) {
    out += "function " + std::string(path) + (f.method ? ":" : ".") + f.name + "(" + params + ") end\n";
  } else {
    // A name Lua cannot spell after a dot: an assigned function; a method gets `self` first.
    const std::string withSelf = f.method ? (params.empty() ? "self" : "self, " + params) : params;
    out += Member(path, f.name) + " = function(" + withSelf + ") end\n";
  }
}

// Markdown: `|` inside a table cell would end the cell.
std::string Cell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// An enumeration that also has fields or functions is not called one here; WriteDefinitions()
// applies the same test before it writes "@enum".
std::string Kind(const LuaApiRegistry::Table& table) {
  if (table.isEnum && table.fields.empty() && table.functions.empty()) return "enumeration";
  return table.isClass ? "class" : "table";
}

}  // namespace

// Finds or creates the entry for a path. The lookup takes the view directly, and a string is built
// only for a new entry. Map nodes do not move, so the reference stays valid when other paths are
// added.
LuaApiRegistry::Table& LuaApiRegistry::At(std::string_view path) {
  auto it = tables_.find(path);
  if (it == tables_.end()) it = tables_.emplace(std::string(path), Table{}).first;
  return it->second;
}

void LuaApiRegistry::AddTable(std::string_view path) {
  if (recording_) At(path);
}

void LuaApiRegistry::MarkEnum(std::string_view path) {
  if (recording_) At(path).isEnum = true;
}

void LuaApiRegistry::MarkClass(std::string_view path) {
  if (recording_) At(path).isClass = true;
}

void LuaApiRegistry::Describe(std::string_view path, std::string_view text) {
  if (recording_ && !text.empty()) At(path).text = std::string(text);
}

// Keeps the key and not a name, so the base class may be named after the class that extends it.
void LuaApiRegistry::SetBase(std::string_view path, const void* baseKey) {
  if (recording_) At(path).base = baseKey;
}

// Checks the doc against the signature before looking at recording_, so a wrong declaration throws
// even in a state that keeps nothing. The error text starts with the function as Lua would write
// it, such as "A.B:Get: ".
void LuaApiRegistry::AddFunction(std::string_view path, std::string_view name, bool method, LuaApiSignature signature,
                                 LuaDoc doc) {
  const auto fail = [&](const std::string& problem) {
    throw std::logic_error(std::string(path) + (method ? ":" : ".") + std::string(name) + ": " + problem);
  };
  const size_t typed = signature.params.size();
  // A doc with neither parameters nor overloads passes unchecked; Resolve() then falls back on
  // "p1", "p2" and so on.
  if (!doc.params.empty() || !doc.overloads.empty()) {
    // Typed parameters must be named all or not at all. With two in the signature and one in the
    // doc, the message reads "2 parameters, 1 named".
    if (doc.params.size() < typed) {
      fail(std::to_string(typed) + " parameters, " + std::to_string(doc.params.size()) + " named");
    }
    // Names beyond the typed parameters make sense only if the function reads further arguments
    // itself.
    if (doc.params.size() > typed && !signature.varargs) {
      fail(std::to_string(doc.params.size()) + " parameters named, it takes " + std::to_string(typed));
    }
    // These extra parameters have no C++ type to fall back on, and Resolve() copies the declared
    // one as it is.
    for (size_t i = typed; i < doc.params.size(); ++i) {
      if (doc.params[i].type.empty()) fail("parameter '" + doc.params[i].name + "' it reads itself has no type");
    }
    for (const LuaOverload& o : doc.overloads) {
      for (const LuaParam& p : o.params) {
        if (p.type.empty()) fail("overload parameter '" + p.name + "' has no type");
      }
    }
  }
  if (!recording_) return;
  auto& functions = At(path).functions;
  // Lua keeps one function per name and kind (methods and table functions live apart).
  const auto same = [&](const Function& f) { return f.name == name && f.method == method; };
  // The old entry is removed and the new one appended, so a function bound again moves to the end
  // of the written order.
  functions.erase(std::remove_if(functions.begin(), functions.end(), same), functions.end());
  functions.push_back(Function{std::string(name), method, std::move(signature), std::move(doc)});
}

void LuaApiRegistry::AddField(std::string_view path, Field field) {
  if (!recording_) return;
  auto& fields = At(path).fields;
  // Compares against `field` by reference, so the search has to finish before the field is moved
  // from below.
  const auto same = [&](const Field& f) { return f.name == field.name && f.onObject == field.onObject; };
  const auto it = std::find_if(fields.begin(), fields.end(), same);
  if (it == fields.end()) {
    fields.push_back(std::move(field));
  } else {
    // A setter added to a getter: the property stays one entry.
    it->writable = it->writable || field.writable;
    // The first known type wins: a later call can fill a gap but not change the type.
    if (field.type && !it->type) it->type = field.type;
    // Replaces the whole doc, including resultTypes, notNil and args. A doc without text is
    // ignored even if it sets those.
    if (!field.doc.text.empty()) it->doc = std::move(field.doc);
  }
}

// A name added again keeps its position and takes the new number, while an empty text leaves the
// earlier description in place.
void LuaApiRegistry::AddEnumValue(std::string_view path, std::string_view name, int64_t value, std::string_view text) {
  if (!recording_) return;
  auto& values = At(path).values;
  const auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.name == name; });
  if (it == values.end()) {
    values.push_back({std::string(name), value, std::string(text)});
  } else {
    it->value = value;
    if (!text.empty()) it->text = std::string(text);
  }
}

// Builds the final names and types, with a declared type taking precedence over the one from C++.
// For one typed integer parameter, a doc naming it "id" gives ("id", "integer"), and no doc gives
// ("p1", "integer").
LuaApiRegistry::Written LuaApiRegistry::Resolve(const Function& f) const {
  Written out;
  const auto& sig = f.signature;
  const auto& declared = f.doc.params;
  for (size_t i = 0; i < sig.params.size(); ++i) {
    const LuaParam* p = i < declared.size() ? &declared[i] : nullptr;
    std::string type = p && !p->type.empty() ? p->type : ::QuonLua::TypeOf(*this, sig.params[i]);
    // Runs after the type is chosen, so callback argument names apply to declared and C++ types
    // alike.
    if (p) type = NameArgs(std::move(type), p->args);
    out.params.emplace_back(p ? p->name : "p" + std::to_string(i + 1), std::move(type));
  }
  if (sig.varargs) {
    // Declared parameters past the typed ones are those the function reads from the stack;
    // AddFunction() has made sure that each has a type.
    for (size_t i = sig.params.size(); i < declared.size(); ++i)
      out.params.emplace_back(declared[i].name, NameArgs(declared[i].type, declared[i].args));
    // The catch-all appears only when nothing describes the further arguments. With one typed
    // parameter, one declared and no overloads, the list ends in "..."; a second declared
    // parameter or an overload suppresses it.
    if (declared.size() <= sig.params.size() && f.doc.overloads.empty()) out.params.emplace_back("...", "any");
  }
  // Declared result types replace the whole list rather than being merged position by position, so
  // they must cover all results.
  if (!f.doc.resultTypes.empty()) {
    out.results = f.doc.resultTypes;
  } else {
    for (const LuaTypeText result : sig.results) out.results.push_back(::QuonLua::TypeOf(*this, result));
  }
  // notNil and args describe the first result only, and a function without results has nothing to
  // apply them to.
  if (!out.results.empty()) {
    if (f.doc.notNil) out.results[0] = NotNil(std::move(out.results[0]));
    out.results[0] = NameArgs(std::move(out.results[0]), f.doc.args);
  }
  return out;
}

// Follows the rules Resolve() uses for a first result: the declared type wins, notNil strips the
// "?", and then callback arguments are named. Further declared result types are ignored for a
// field.
std::string LuaApiRegistry::TypeOf(const Field& f) const {
  std::string type = f.doc.resultTypes.empty() ? ::QuonLua::TypeOf(*this, f.type) : f.doc.resultTypes[0];
  return NameArgs(f.doc.notNil ? NotNil(std::move(type)) : std::move(type), f.doc.args);
}

std::vector<std::string> LuaApiRegistry::Undocumented(std::string_view path) const {
  std::vector<std::string> problems;
  const auto it = tables_.find(path);
  // An unknown path reports no problems, which is also the outcome if recording was off when the
  // table was bound.
  if (it == tables_.end()) return problems;
  const Table& table = it->second;
  const std::string p(path);
  if (table.text.empty()) problems.push_back(p + ": no description");
  // Looks for positional names in every "fun(" of the text, nested ones included. In "fun(ok:
  // boolean, p2: string)" the text before the first colon is "ok", which passes; the scan then
  // jumps past ", " and finds "p2", so the result is true.
  const auto positional = [](const std::string& type) {
    for (size_t at = type.find("fun("); at != std::string::npos; at = type.find("fun(", at + 1)) {
      for (size_t i = at + 4; i < type.size() && type[i] != ')';) {
        const size_t colon = type.find(':', i);
        if (colon == std::string::npos) break;
        if (IsPositional(std::string_view(type).substr(i, colon - i))) return true;
        const size_t comma = type.find(", ", colon);
        if (comma == std::string::npos) break;
        i = comma + 2;
      }
    }
    return false;
  };
  for (const Function& f : table.functions) {
    const std::string where = p + (f.method ? ":" : ".") + f.name;
    if (f.doc.text.empty()) problems.push_back(where + ": no description");
    // The loop binds to a member of the temporary that Resolve() returns, which keeps the whole
    // temporary alive until the loop ends.
    for (const auto& [name, type] : Resolve(f).params) {
      if (name == "...") {
        problems.push_back(where + ": untyped arguments (...)");
      } else if (IsPositional(name)) {
        // An undeclared parameter shows up here under the "p1" style name Resolve() made for it.
        problems.push_back(where + ": parameter " + name + " has no name");
      } else if (positional(type)) {
        problems.push_back(where + ": callback '" + name + "' has unnamed arguments");
      }
    }
    for (const std::string& type : Resolve(f).results) {
      if (positional(type)) problems.push_back(where + ": result callback has unnamed arguments");
    }
  }
  for (const Field& f : table.fields) {
    if (f.doc.text.empty()) problems.push_back(p + "." + f.name + ": no description");
    if (positional(TypeOf(f))) problems.push_back(p + "." + f.name + ": callback type has unnamed arguments");
  }
  for (const EnumValue& v : table.values) {
    if (v.text.empty()) problems.push_back(p + "." + v.name + ": no description");
  }
  return problems;
}

// Not subject to recording_, because NameOf() has to work in states that keep no API. Naming a key
// again replaces the earlier name.
void LuaApiRegistry::NameType(const void* key, std::string_view path) { typeNames_[key] = std::string(path); }

std::string LuaApiRegistry::NameOf(const void* key) const {
  const auto it = typeNames_.find(key);
  return it == typeNames_.end() ? std::string() : it->second;
}

// Emits Lua that can be run from top to bottom, so each table is created before anything is
// assigned into it. Inherited members are skipped, since the "@class" line already names the base.
std::string LuaApiRegistry::WriteDefinitions() const {
  std::string out =
      "---@meta\n"
      "-- Definitions of the Lua API of the Quon client framework, written by `quon api --lua-defs`.\n";
  // Holds the paths that already have a table assignment, so that none is assigned an empty table
  // a second time.
  std::set<std::string, std::less<>> written;
  // The map is sorted, so a table comes before the tables below it.
  const auto writeParents = [&](std::string_view path) {
    // If only "A.B.C" was bound, this first writes "A = {}" and then "A.B = {}"; assigning into a
    // missing parent would be an error in Lua.
    for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
      const std::string_view parent = path.substr(0, dot);
      if (written.insert(std::string(parent)).second) out += "\n" + std::string(parent) + " = {}\n";
    }
  };
  for (const auto& [path, table] : tables_) {
    writeParents(path);
    // Without this, a later "A.B" would write "A = {}" again and discard what had been assigned to
    // A.
    written.insert(path);
    out += "\n";
    if (!table.text.empty()) out += "--- " + table.text + "\n";
    // The "@enum" form lists values only, so an enumeration with other members is written as a
    // class and its values become integer fields.
    if (table.isEnum && table.fields.empty() && table.functions.empty()) {
      out += "---@enum " + path + "\n" + path + " = {\n";
      for (const EnumValue& v : table.values) {
        if (!v.text.empty()) out += "  --- " + v.text + "\n";
        out += "  " + FieldName(v.name) + " = " + std::to_string(v.value) + ",\n";
      }
      out += "}\n";
      continue;
    }
    const std::string base = table.base ? NameOf(table.base) : std::string();
    out += "---@class " + path + (base.empty() ? "" : " : " + base) + "\n";
    for (const Field& f : table.fields) {
      if (Inherited(*this, table, f.name, f.onObject)) continue;
      std::string note = f.doc.text;
      // A constant is labelled as such whatever its writable flag says.
      const char* access = f.constant ? "constant" : !f.writable ? "read-only" : nullptr;
      // A described field reads "Width (read-only)"; one without a description gets just
      // "read-only".
      if (access) note += note.empty() ? access : std::string(" (") + access + ")";
      out += "---@field " + FieldName(f.name) + " " + TypeOf(f) + Comment(note) + "\n";
    }
    // Enumeration values on a table that also has other members.
    for (const EnumValue& v : table.values) {
      out += "---@field " + FieldName(v.name) + " integer" +
             Comment(v.text.empty() ? "constant" : v.text + " (constant)") + "\n";
    }
    // Has to come before the functions, which are assigned into this table.
    out += path + " = {}\n";
    for (const Function& f : table.functions) {
      if (Inherited(*this, table, f.name, f.method)) continue;
      out += "\n";
      WriteFunction(out, *this, path, f);
    }
  }
  return out;
}

// Writes the preamble, a contents list and then one section per table. Inherited members are left
// out of a section, whose heading points to the base class instead.
std::string LuaApiRegistry::WriteReference(std::string_view preamble) const {
  std::string out(preamble);
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  out += "\n## Contents\n\n";
  for (const auto& [path, table] : tables_) {
    // The same test guards the sections below, so the contents list and the sections cover the
    // same tables.
    if (table.functions.empty() && table.fields.empty() && table.values.empty()) continue;
    out += "- `" + path + "` (" + Kind(table) + ")\n";
  }
  for (const auto& entry : tables_) {
    // Not a structured binding: the lambdas below capture the table.
    const std::string& path = entry.first;
    const Table& table = entry.second;
    if (table.functions.empty() && table.fields.empty() && table.values.empty()) continue;
    out += "\n## `" + path + "`\n\n" + Kind(table);
    // A base key without a name gives an empty string, and the heading then mentions no base.
    const std::string base = table.base ? NameOf(table.base) : std::string();
    if (!base.empty()) out += ", extends `" + base + "` (its members apply too)";
    out += (table.text.empty() ? "" : ": " + table.text) + "\n";
    if (!table.values.empty()) {
      out += "\n| value | number | meaning |\n|---|---|---|\n";
      for (const EnumValue& v : table.values)
        out += "| `" + v.name + "` | " + std::to_string(v.value) + " | " + Cell(v.text) + " |\n";
    }
    // Called once for object properties and once for table fields. The rows are gathered first so
    // that the title and table header appear only if some row remains after filtering.
    const auto writeFields = [&](bool onObject, const char* title) {
      std::string rows;
      for (const Field& f : table.fields) {
        if (f.onObject != onObject || Inherited(*this, table, f.name, f.onObject)) continue;
        const char* access = f.constant ? "constant" : f.writable ? "read, write" : "read-only";
        // The type needs its bars escaped even between backticks, because Markdown tables are
        // split into cells before code spans are read.
        rows += "| `" + f.name + "` | `" + Cell(TypeOf(f)) + "` | " + access + " | " + Cell(f.doc.text) + " |\n";
      }
      if (!rows.empty())
        out += std::string("\n") + title + "\n\n| name | type | access | meaning |\n|---|---|---|---|\n" + rows;
    };
    writeFields(true, "Properties of its objects:");
    writeFields(false, "Fields of the table:");
    for (const Function& f : table.functions) {
      if (Inherited(*this, table, f.name, f.method)) continue;
      const auto written = Resolve(f);
      std::string params;
      for (const auto& [name, type] : written.params) params += (params.empty() ? "" : ", ") + name + ": " + type;
      std::string results;
      for (const std::string& r : written.results) results += (results.empty() ? "" : ", ") + r;
      // For a method "Get" with parameter "id" the heading reads "obj:Get(id: integer) -> string";
      // a table function shows its full path instead of "obj".
      const std::string call = f.method ? "obj:" + f.name : path + "." + f.name;
      out += "\n### `" + call + "(" + params + ")" + (results.empty() ? "" : " -> " + results) + "`\n\n";
      out +=
          std::string(f.method ? "Method" : "Static function") + (f.doc.text.empty() ? "." : ": " + f.doc.text) + "\n";
      // A Markdown list is set off by a blank line, which goes before the first parameter entry
      // or, if there is none, before the returns entry.
      bool listed = false;
      for (size_t i = 0; i < written.params.size(); ++i) {
        const std::string text = i < f.doc.params.size() ? f.doc.params[i].text : std::string();
        // The heading already shows the name and type, so a parameter without text adds nothing
        // here.
        if (text.empty()) continue;
        out += (listed ? "" : "\n") + std::string("- `") + written.params[i].first + "`: " + text + "\n";
        listed = true;
      }
      if (!f.doc.returns.empty()) out += (listed ? "" : "\n") + std::string("- returns: ") + f.doc.returns + "\n";
      for (const LuaOverload& o : f.doc.overloads) {
        std::string oparams;
        // Unlike in the definitions, no `self` is added, because `call` already shows the object.
        for (const auto& [name, type] : OverloadParams(o))
          oparams += (oparams.empty() ? "" : ", ") + name + ": " + type;
        std::string oresults;
        for (const std::string& r : o.results) oresults += (oresults.empty() ? "" : ", ") + r;
        out += "- also `" + call + "(" + oparams + ")" + (oresults.empty() ? "" : " -> " + oresults) + "`";
        std::string texts;
        for (const LuaParam& p : o.params) {
          // Parameter texts of an overload share its one list entry, separated by semicolons.
          if (!p.text.empty()) texts += (texts.empty() ? "" : "; ") + ("`" + p.name + "`: " + p.text);
        }
        out += (texts.empty() ? "" : ": " + texts) + "\n";
      }
    }
  }
  return out;
}

}  // namespace QuonLua
