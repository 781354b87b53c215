/*
 * Parses the JSON descriptions of a content folder and walks each prefab's node tree against the
 * registered component types, stopping at the first problem with its file, line and column. Folder
 * makes two passes: the first reads the texts and collects asset and sprite names per bundle, the
 * second hands each description to CheckText. Text calls CheckText directly, without those names.
 * The parsed JSON carries no positions, so PositionIndex scans the same text again and maps JSON
 * pointers to places. PrefabChecker builds the same pointers while it descends, which is how a
 * rejected key or value finds its place.
 */
#include "ContentCheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/files/AtomicFile.h"
#include "engine/files/SourceTree.h"
#include "launch/ComponentCatalog.h"

namespace QuonApp::ContentCheck {
namespace {

using Json = nlohmann::ordered_json;
using Engine::ComponentField;
using Engine::FieldKind;

struct Position {
  int line = 1, column = 1;
};

// A key as a JSON pointer step.
std::string Escape(const std::string& key) {
  // "~" and "/" become "~0" and "~1", so a key "a/b" gives the step "a~1b" and cannot be confused
  // with a member "b" inside "a". The index and the checker must both build their pointers with
  // this function, or lookups miss.
  std::string out;
  for (char c : key) out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  return out;
}

// Where each value (and each object member's key) of a valid JSON text starts, by its
// JSON pointer. The text has been parsed already, so the scan can trust its shape.
class PositionIndex {
 public:
  // The whole scan runs here, starting at the root, whose pointer is the empty string. For {"a":
  // [1]} it records the root at 1:1, the key "/a" at 1:2, the value "/a" at 1:7 and "/a/0" at 1:8.
  explicit PositionIndex(std::string_view text) : text_(text) { Value(""); }
  Position ValueAt(const std::string& pointer) const { return Find(values_, pointer); }
  Position KeyAt(const std::string& pointer) const { return Find(keys_, pointer); }

 private:
  static Position Find(const std::map<std::string, Position>& m, const std::string& pointer) {
    auto it = m.find(pointer);
    // A pointer that was not recorded yields 1:1, so a message still has a well-formed position.
    return it == m.end() ? Position{} : it->second;
  }
  void Skip() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) Advance();
  }
  // Moves one byte on and keeps line and column in step, so every move of at_ has to go through
  // here. It reads text_[at_] unchecked: callers make sure at_ is inside the text first.
  void Advance() {
    if (text_[at_] == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(text_[at_]) & 0xC0) != 0x80) {
      ++column_;  // a column per character, not per byte
    }
    ++at_;
  }
  Position Here() const { return {line_, column_}; }
  // Expects at_ on the opening quote and leaves it just past the closing one. The result matters
  // for member keys; for string values the call only serves to move past them.
  std::string String() {
    std::string out;
    Advance();  // the opening quote
    while (at_ < text_.size() && text_[at_] != '"') {
      // The character after a backslash is taken here, before the loop condition sees it, so an
      // escaped quote does not end the string.
      if (text_[at_] == '\\') {
        Advance();
        if (at_ >= text_.size()) break;
        const char c = text_[at_];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;  // keys are compared, not shown
      } else {
        out += text_[at_];
      }
      Advance();
    }
    if (at_ < text_.size()) Advance();
    return out;
  }
  // Records where one value starts, then consumes it entirely, calling itself for members and
  // elements. On return at_ stands just behind the value, which the loops below rely on to find
  // the next comma or closing bracket.
  void Value(const std::string& pointer) {
    Skip();
    if (at_ >= text_.size()) return;
    // Taken after the white space is skipped, so the position is that of the value's first
    // character. A repeated key overwrites the earlier entry: the last one wins.
    values_[pointer] = Here();
    const char c = text_[at_];
    if (c == '{') {
      Advance();
      for (Skip(); at_ < text_.size() && text_[at_] != '}'; Skip()) {
        if (text_[at_] == ',') {
          Advance();
          continue;
        }
        // Has to be read before String() moves past the key; errors about the key itself point
        // here, errors about its content point at the value.
        const Position key = Here();
        const std::string child = pointer + "/" + Escape(String());
        keys_[child] = key;
        Skip();
        if (at_ < text_.size() && text_[at_] == ':') Advance();
        Value(child);
      }
      if (at_ < text_.size()) Advance();
    } else if (c == '[') {
      Advance();
      size_t index = 0;
      for (Skip(); at_ < text_.size() && text_[at_] != ']'; Skip()) {
        if (text_[at_] == ',') {
          Advance();
          continue;
        }
        // The index rises only for real elements, not for commas, so it matches the element
        // numbers PrefabChecker puts in its pointers.
        Value(pointer + "/" + std::to_string(index++));
      }
      if (at_ < text_.size()) Advance();
    } else if (c == '"') {
      String();
    } else {
      while (at_ < text_.size() && !std::strchr(",]} \t\r\n", text_[at_])) Advance();
    }
  }

  // Read only during construction. Later lookups use the two maps alone, so the viewed text need
  // not outlive the constructor.
  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1, column_ = 1;
  std::map<std::string, Position> values_, keys_;
};

// Edit distance (insert, delete, replace) ignoring case, computed with a single row instead of a
// full table. "nmae" against "name" gives 2, "Name" against "name" gives 0.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  // Row zero: turning an empty prefix of `a` into the first j characters of `b` takes j
  // insertions.
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // This cell still holds the value of the previous row. It is saved before being overwritten
      // because the next column needs it as its diagonal.
      const size_t above = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " (did you mean X?)" for the closest of `names`, when it is close.
std::string Suggest(const std::string& given, const std::vector<std::string>& names) {
  const std::string* best = nullptr;
  // The limit grows with the length of the given name: up to 2 edits for names of at most 8
  // characters, 4 for one of 12. The added 1 goes with the strict comparison below, which also
  // lets the earliest name win a tie.
  size_t bestDistance = std::max<size_t>(2, given.size() / 3) + 1;
  for (const auto& n : names) {
    const size_t d = Distance(given, n);
    if (d < bestDistance) {
      bestDistance = d;
      best = &n;
    }
  }
  return best ? " (did you mean \"" + *best + "\"?)" : "";
}

bool IsNumberArray(const Json& v, size_t minSize, size_t maxSize, bool integers) {
  if (!v.is_array() || v.size() < minSize || v.size() > maxSize) return false;
  return std::all_of(v.begin(), v.end(),
                     [integers](const Json& x) { return integers ? x.is_number_integer() : x.is_number(); });
}

bool HoldsKind(const Json& v, FieldKind kind) {
  // Tests contains() before indexing, because operator[] on a const JSON object requires the key
  // to exist.
  auto refTo = [&v](const char* key) { return v.is_object() && v.contains(key) && v[key].is_string(); };
  switch (kind) {
    case FieldKind::Bool: return v.is_boolean();
    case FieldKind::Int:
    // An enum value must be written as its number; a string with its name is refused.
    case FieldKind::Enum: return v.is_number_integer();
    // Whole numbers pass too, so 1 is as good as 1.0 for a float field. The same holds for the
    // vector, colour and rect kinds, while padding insists on integers.
    case FieldKind::Float: return v.is_number();
    case FieldKind::String: return v.is_string();
    case FieldKind::Vector2: return IsNumberArray(v, 2, 2, false);
    case FieldKind::Vector3: return IsNumberArray(v, 3, 3, false);
    // Three or four numbers: the fourth component may be left out.
    case FieldKind::Color: return IsNumberArray(v, 3, 4, false);
    case FieldKind::Rect: return IsNumberArray(v, 4, 4, false);
    case FieldKind::Padding: return IsNumberArray(v, 4, 4, true);
    case FieldKind::Array: return v.is_array();
    case FieldKind::Object: return v.is_object();
    case FieldKind::ObjectRef: return refTo("$object");
    case FieldKind::ComponentRef: return refTo("$object") && refTo("$component");
    // "$sprite" is optional but must be a string when present. AtlasSprite depends on this test,
    // since it reads both members as strings without checking again.
    case FieldKind::AssetRef: return refTo("$asset") && (!v.contains("$sprite") || refTo("$sprite"));
  }
  return false;
}

std::string JsonKind(const Json& v) {
  if (v.is_array()) return "an array of " + std::to_string(v.size());
  if (v.is_object()) return "an object";
  if (v.is_string()) return "a string";
  if (v.is_boolean()) return "a bool";
  // Must come before the is_number() test, which is true for integers as well and would report
  // them as "a number".
  if (v.is_number_integer()) return "an integer";
  if (v.is_number()) return "a number";
  return "null";
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view LastSegment(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The assets of the folder being built, per bundle (a "*.bundle" folder of a content
// folder; "" when the folder is one bundle), in listing order, with the sprite names of
// the atlases: what a prefab's {"$asset": ATLAS, "$sprite": NAME} must find.
struct FolderAssets {
  struct Entry {
    std::string name;
    // No value means the asset is not an atlas, while an empty list means an atlas without
    // sprites; the two lead to different messages in AtlasSprite.
    std::optional<std::vector<std::string>> sprites;  // set for a sprite atlas
  };
  std::map<std::string, std::vector<Entry>> bundles;

  // As a load finds a name: exactly, ignoring case, then by last path segment.
  static const Entry* Find(const std::vector<Entry>& entries, std::string_view name) {
    // Three separate passes, so an exact match late in the list beats a looser match early in it.
    // A name containing "/" cannot match in the last pass, because a last segment never contains
    // one. The returned pointer is into `entries` and holds only while that vector is unchanged.
    for (const auto& e : entries) {
      if (e.name == name) return &e;
    }
    for (const auto& e : entries) {
      if (EqualsIgnoreCase(e.name, name)) return &e;
    }
    for (const auto& e : entries) {
      if (EqualsIgnoreCase(LastSegment(e.name), name)) return &e;
    }
    return nullptr;
  }
};

// The bundle a source file belongs to and its path inside it.
std::pair<std::string, std::string> BundleOf(const std::string& relativePath) {
  const size_t slash = relativePath.find('/');
  if (slash == std::string::npos) return {"", relativePath};
  const std::string first = relativePath.substr(0, slash);
  // Only the first path segment counts, and it needs something before the suffix:
  // "ui.bundle/hud/a.prefab" gives "ui.bundle" and "hud/a.prefab", whereas ".bundle/a.prefab" and
  // "x/ui.bundle/a.prefab" belong to the unnamed bundle with their full path.
  if (first.size() <= 7 || first.compare(first.size() - 7, 7, ".bundle") != 0) return {"", relativePath};
  return {first, relativePath.substr(slash + 1)};
}

// Checks one prefab document by recursive descent: Node handles a node's own keys, then its
// components, then its children, and passes the first failure straight up. It keeps references to
// the file name and the position index, so both must outlive it.
class PrefabChecker {
 public:
  PrefabChecker(const std::string& file, const PositionIndex& positions, const FolderAssets* assets, std::string bundle)
      : file_(file), positions_(positions), assets_(assets), bundle_(std::move(bundle)) {
    // Registration has to come before All() is read, otherwise component names would be reported
    // as unknown.
    QuonCore::RegisterAllComponentTypes();
    for (auto& t : Engine::ComponentTypes::All()) {
      // The name is copied for the suggestions before the type is moved into the map.
      typeNames_.push_back(t.name);
      types_.emplace(t.name, std::move(t));
    }
  }

  bool Node(const Json& node, const std::string& pointer, bool root, std::string& error) {
    if (!node.is_object()) return Fail(positions_.ValueAt(pointer), "a node must be a JSON object", error);
    static const std::vector<std::string> kNodeKeys = {"name",  "active", "layer",      "position",
                                                       "euler", "scale",  "components", "children"};
    for (const auto& [key, value] : node.items()) {
      const std::string at = pointer + "/" + Escape(key);
      // Only the top node doubles as the asset description, so "$type" and "$name" are refused as
      // unknown keys on any node below it.
      if (root && (key == "$type" || key == "$name")) continue;
      if (std::find(kNodeKeys.begin(), kNodeKeys.end(), key) == kNodeKeys.end()) {
        return Fail(positions_.KeyAt(at),
                    "unknown node key \"" + key + "\"" + Suggest(key, kNodeKeys) +
                        "; a node holds name, active, layer, position, euler, scale, components and children",
                    error);
      }
      // The final branch takes whatever is not listed before it, today position, euler and scale.
      // A key added to kNodeKeys with another shape needs its own branch here and in the matching
      // chain for the message below.
      const bool ok = key == "name"                              ? value.is_string()
                      : key == "active"                          ? value.is_boolean()
                      : key == "layer"                           ? value.is_number_integer()
                      : key == "components" || key == "children" ? value.is_array()
                                                                 : IsNumberArray(value, 3, 3, false);
      if (!ok) {
        const char* expected = key == "name"                              ? "a string"
                               : key == "active"                          ? "a bool"
                               : key == "layer"                           ? "an integer"
                               : key == "components" || key == "children" ? "an array"
                                                                          : "[x, y, z]";
        return Fail(positions_.ValueAt(at), "\"" + key + "\" must be " + expected + ", not " + JsonKind(value), error);
      }
    }
    // The key loop has already established that "components" and "children" are arrays, so they
    // can be indexed without another test.
    if (auto it = node.find("components"); it != node.end()) {
      for (size_t i = 0; i < it->size(); ++i) {
        if (!Component((*it)[i], pointer + "/components/" + std::to_string(i), error)) return false;
      }
    }
    if (auto it = node.find("children"); it != node.end()) {
      for (size_t i = 0; i < it->size(); ++i) {
        if (!Node((*it)[i], pointer + "/children/" + std::to_string(i), false, error)) return false;
      }
    }
    return true;
  }

 private:
  bool Component(const Json& c, const std::string& pointer, std::string& error) {
    if (!c.is_object()) return Fail(positions_.ValueAt(pointer), "a component must be a JSON object", error);
    auto type = c.find("$type");
    if (type == c.end() || !type->is_string()) {
      return Fail(positions_.ValueAt(pointer), "a component needs \"$type\": \"TypeName\"", error);
    }
    const std::string name = type->get<std::string>();
    if (name == "Transform") return true;  // the node's own position, euler and scale hold it
    auto known = types_.find(name);
    if (known == types_.end()) {
      return Fail(
          positions_.ValueAt(pointer + "/$type"),
          "unknown component type \"" + name + "\"" + Suggest(name, typeNames_) + " (quon api --components lists them)",
          error);
    }
    const auto& fields = known->second.fields;
    // ordered_json keeps members in the order of the text, so the reported field is the first bad
    // one a reader meets.
    for (const auto& [key, value] : c.items()) {
      const std::string at = pointer + "/" + Escape(key);
      if (key == "$type") continue;
      if (key == "enabled") {
        if (!value.is_boolean()) {
          return Fail(positions_.ValueAt(at), "\"enabled\" must be a bool, not " + JsonKind(value), error);
        }
        continue;
      }
      if (!fields) continue;               // a type without declared fields takes any
      const std::string& fieldName = key;  // clang 14 cannot capture a structured binding
      auto field = std::find_if(fields->begin(), fields->end(),
                                [&fieldName](const ComponentField& f) { return f.name == fieldName; });
      if (field == fields->end()) {
        std::vector<std::string> names;
        for (const auto& f : *fields) names.push_back(f.name);
        return Fail(positions_.KeyAt(at), name + " has no field \"" + key + "\"" + Suggest(key, names), error);
      }
      // The kind is checked before the sprite lookup, which assumes a well-formed reference.
      if (!HoldsKind(value, field->kind)) {
        return Fail(positions_.ValueAt(at),
                    name + "." + key + " must be " + Engine::FieldKindName(field->kind) + ", not " + JsonKind(value),
                    error);
      }
      if (field->kind == FieldKind::AssetRef && value.contains("$sprite") && !AtlasSprite(value, at, error)) {
        return false;
      }
    }
    return true;
  }

  // An atlas of a bundle of this build (another is not known here) and one of its sprites.
  bool AtlasSprite(const Json& ref, const std::string& at, std::string& error) const {
    const std::string named = ref.contains("$bundle") && ref["$bundle"].is_string() ? ref["$bundle"] : "";
    // There are no asset names when a single description is checked through Text, so the reference
    // is accepted on its shape alone.
    if (!assets_) return true;
    // Without a "$bundle" string the atlas is looked for in the bundle of the prefab itself.
    auto bundle = assets_->bundles.find(named.empty() ? bundle_ : named);
    if (bundle == assets_->bundles.end()) return true;
    const std::string atlas = ref["$asset"].get<std::string>();
    const std::string sprite = ref["$sprite"].get<std::string>();
    const FolderAssets::Entry* found = FolderAssets::Find(bundle->second, atlas);
    if (!found) {
      // Suggested as it was written: a whole name, or a file name.
      const bool path = atlas.find('/') != std::string::npos;
      // Only real atlases are offered as suggestions, even though Find searches all assets of the
      // bundle.
      std::vector<std::string> atlases;
      for (const auto& e : bundle->second) {
        if (e.sprites) atlases.emplace_back(path ? std::string_view(e.name) : LastSegment(e.name));
      }
      return Fail(positions_.ValueAt(at + "/$asset"),
                  "no sprite atlas \"" + atlas + "\" in " + (bundle->first.empty() ? "the folder" : bundle->first) +
                      Suggest(atlas, atlases),
                  error);
    }
    if (!found->sprites) {
      return Fail(positions_.ValueAt(at + "/$asset"),
                  "\"" + found->name + "\" is not a sprite atlas, so \"$sprite\" cannot name one of its sprites",
                  error);
    }
    const auto& names = *found->sprites;
    // Sprite names must match exactly, including case, unlike the atlas name, which Find also
    // accepts in another case or by its last segment.
    if (std::find(names.begin(), names.end(), sprite) == names.end()) {
      return Fail(positions_.ValueAt(at + "/$sprite"),
                  "sprite atlas \"" + found->name + "\" has no sprite \"" + sprite + "\"" + Suggest(sprite, names),
                  error);
    }
    return true;
  }

  // Always returns false, so a check can write the message and leave in one return statement.
  bool Fail(Position at, const std::string& reason, std::string& error) const {
    error = file_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + reason;
    return false;
  }

  const std::string& file_;
  const PositionIndex& positions_;
  const FolderAssets* assets_;
  std::string bundle_;  // the bundle of the checked file, as FolderAssets names it
  std::vector<std::string> typeNames_;
  std::map<std::string, Engine::ComponentTypes::TypeInfo> types_;
};

// Whether a description is of `type`: by its "$type", else by its extension.
bool IsOfType(const std::string& relativePath, const Json& doc, std::string_view type, std::string_view extension) {
  auto given = doc.find("$type");
  // A string "$type" decides alone: a file ending in ".prefab" that states another type is not a
  // prefab. Only without one does the extension count, lower-cased and with its dot, so
  // "Hud.PREFAB" compares as ".prefab".
  if (given != doc.end() && given->is_string()) return *given == type;
  const size_t dot = relativePath.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : relativePath.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == extension;
}

bool IsPrefab(const std::string& relativePath, const Json& doc) {
  return IsOfType(relativePath, doc, Engine::AssetTypes::kObjectTemplate, ".prefab");
}

// The sprite names of an atlas description; none for another description or bad JSON
// (which the check of that file reports).
std::optional<std::vector<std::string>> AtlasSprites(const std::string& relativePath, std::string_view text) {
  // Parses without exceptions: bad text gives a discarded value, which is not an object and so
  // ends in nullopt below.
  const Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!doc.is_object() || !IsOfType(Engine::AssetSource::AssetNameFor(relativePath), doc,
                                    Engine::AssetTypes::kSpriteAtlas, ".spriteatlas")) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  // A missing or malformed "sprites" member leaves the list empty instead of absent, so the asset
  // still counts as an atlas. Entries without a string name are passed over.
  if (auto sprites = doc.find("sprites"); sprites != doc.end() && sprites->is_array()) {
    for (const auto& sprite : *sprites) {
      if (sprite.is_object() && sprite.contains("name") && sprite["name"].is_string()) {
        names.push_back(sprite["name"].get<std::string>());
      }
    }
  }
  return names;
}

bool CheckText(const std::string& file, const std::string& relativePath, std::string_view text,
               const FolderAssets* assets, std::string& error) {
  std::string bundle = BundleOf(relativePath).first;
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The byte where parsing stopped, as a line and a column of characters.
    Position at;
    // e.byte counts from 1, so one less is the number of bytes to walk over: 6 on a one-line ASCII
    // text walks five and gives column 6. The upper bound covers an error at the end of the text.
    const size_t end = std::min(e.byte > 0 ? e.byte - 1 : 0, text.size());
    for (size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++at.line;
        at.column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++at.column;
      }
    }
    std::string reason = e.what();
    // Drops the library's prefix up to the first ": ", which holds its exception id and its own
    // position, since the line already begins with one.
    if (const size_t colon = reason.find(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
    error = file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": not valid JSON: " + reason;
    return false;
  }
  // Other descriptions need only be valid JSON.
  if (!doc.is_object() || !IsPrefab(relativePath, doc)) return true;
  const PositionIndex positions(text);
  return PrefabChecker(file, positions, assets, std::move(bundle)).Node(doc, "", true, error);
}

}  // namespace

bool Text(const std::string& file, const std::string& relativePath, std::string_view text, std::string& error) {
  return CheckText(file, relativePath, text, nullptr, error);
}

bool Folder(const std::string& dir, std::string& error) {
  std::vector<Engine::SourceTree::File> files;
  if (!Engine::SourceTree::List(dir, Engine::SourceTree::Options{.skipHidden = true}, files, error)) return false;
  // Every description is read first: a prefab may name the sprites of any atlas.
  FolderAssets assets;
  // Runs parallel to `files`; a slot without a value marks a file that is not a JSON description.
  // Keeping the bytes spares the second pass from reading them again.
  std::vector<std::optional<std::vector<uint8_t>>> texts(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& f = files[i];
    const auto [bundle, inside] = BundleOf(f.name);
    // Every listed file gets an entry, JSON or not, so a "$sprite" reference to, say, a texture is
    // told that it is no atlas, not that it is missing. The reference `entry` may dangle once the
    // next file is appended to the same bundle, so it is used within this round only.
    auto& entry =
        assets.bundles[bundle].emplace_back(FolderAssets::Entry{Engine::AssetSource::AssetNameFor(inside), {}});
    if (!Engine::AssetSource::IsJsonDescription(f.name)) continue;
    texts[i] = Engine::ReadWholeFile(f.path.string(), &error);
    if (!texts[i]) {
      error = dir + "/" + f.name + ": " + error;
      return false;
    }
    entry.sprites = AtlasSprites(f.name, {reinterpret_cast<const char*>(texts[i]->data()), texts[i]->size()});
  }
  // Runs once all atlases are known, in listing order, and stops at the first description that
  // fails.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!texts[i]) continue;
    const std::string_view text(reinterpret_cast<const char*>(texts[i]->data()), texts[i]->size());
    if (!CheckText(dir + "/" + files[i].name, files[i].name, text, &assets, error)) return false;
  }
  return true;
}

}  // namespace QuonApp::ContentCheck
