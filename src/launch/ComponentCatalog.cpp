/*
 * Puts the component types of the engine, the UI framework, animation and a few single views into
 * one registry, then prints that registry as a Markdown page. ComponentReference runs the
 * registration itself, so a caller needs no step before it, and then walks the registry once,
 * writing a heading, a sentence and a field table for each type that declares fields. Names,
 * defaults and meanings come from the registered descriptions, so a changed field shows up on the
 * page without an edit here.
 */
#include "ComponentCatalog.h"

#include <cctype>

#include "animation/AnimController.h"
#include "animation/AnimationComponentTypes.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/player/EngineComponentTypes.h"
#include "resource/ShaderCollector.h"
#include "scriptapi/Statistic.h"
#include "ui/UIBehaviourGroup.h"
#include "ui/UIComponentRegistry.h"
#include "update/AppUpdateView.h"
#include "update/NotifyView.h"

namespace QuonCore {
namespace {

// A table cell: pipes would end it.
std::string Cell(const std::string& text) {
  std::string out;
  // A backslash goes before each pipe and other characters pass through: "a|b" becomes "a\|b".
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

}  // namespace

void RegisterAllComponentTypes() {
  Engine::RegisterEngineComponentTypes();
  UI::RegisterFrameworkUITypes();
  UI::RegisterAnimationComponentTypes();
  UI::UIBehaviourGroup::RegisterType();
  Game::Animation::AnimController::RegisterTypes();
  ::ShaderCollector::RegisterType();
  ::NotifyView::RegisterType();
  ::AppUpdateView::RegisterType();
  ::Statistic::RegisterType();
}

std::string ComponentReference() {
  RegisterAllComponentTypes();
  std::string out =
      "# Component reference\n\n"
      "Every component type a prefab can hold (`{\"$type\": \"NAME\", ...}` in a node's `\"components\"`,\n"
      "docs/bundle-format.md), with its fields. Written by `quon api --components` from the engine's type\n"
      "registry; a test keeps this page in step with it. Every component also takes `\"enabled\"` (bool,\n"
      "default true). A field left out keeps its default; `quon bundle build` refuses an unknown type, an\n"
      "unknown field and a value of the wrong type. Types marked *fields not declared* take any field.\n\n"
      "Value forms: " +
      std::string("bool `true`; integer `3`; number `0.5`; enum: an integer from the list; string `\"text\"`; ") +
      "`[x, y]`; colour `[r, g, b]` or `[r, g, b, a]` (0-1); `[x, y, width, height]`; padding `[left, right, "
      "top, bottom]`; object reference `{\"$object\": \"Child/Path\"}` (from the instance root, \"\" the root); "
      "component reference `{\"$object\": \"Child/Path\", \"$component\": \"Type\"}`; asset reference "
      "`{\"$asset\": \"path\", \"$bundle\": \"other.bundle\"}`.\n";
  for (const auto& type : Engine::ComponentTypes::All()) {
    out += "\n## " + type.name + "\n\n";
    if (!type.meaning.empty()) {
      // Only the first letter is raised, and a full stop is added, so "moves a node" reads "Moves
      // a node."; the cast is needed because toupper is undefined for a negative char.
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(type.meaning[0])));
      out += type.meaning.substr(1) + ".\n\n";
    }
    // A missing field list and an empty one differ: the first means that the type declared
    // nothing, the second that it declared having no fields.
    if (!type.fields) {
      out += "*fields not declared*\n";
      continue;
    }
    if (type.fields->empty()) {
      out += "No fields.\n";
      continue;
    }
    out += "| Field | Type | Default | Meaning |\n|---|---|---|---|\n";
    for (const auto& f : *type.fields) {
      // An empty default prints as plain none; any other goes through Cell and stands in
      // backticks.
      out += "| `" + f.name + "` | " + Engine::FieldKindName(f.kind) + " | " +
             (f.defaultValue.empty() ? std::string("none") : "`" + Cell(f.defaultValue) + "`") + " | " +
             Cell(f.meaning) + " |\n";
    }
  }
  return out;
}

}  // namespace QuonCore
