#pragma once
#include <string>
#include <string_view>

namespace QuonApp {

// The checks `quon bundle build` makes of its sources before building: every JSON
// description must parse, and every prefab must hold only known node keys, registered
// component types, their declared fields and values of the declared kinds. A failure
// is one line, "FILE:LINE:COLUMN: reason".
namespace ContentCheck {

// Checks the descriptions below `dir` (file names as `dir` + "/" + their path).
bool Folder(const std::string& dir, std::string& error);
// Checks one description; `file` names it in the message, `relativePath` decides its kind.
bool Text(const std::string& file, const std::string& relativePath, std::string_view text, std::string& error);

}  // namespace ContentCheck
}  // namespace QuonApp
