#pragma once
#include <string>
#include <vector>

namespace QuonApp {

struct TemplateFile {
  std::string path;  // relative to the game folder
  std::string text;
};

// The text files of a new game folder (`quon new`): app.json, the development package's
// update configuration and marker, the built-in launch prefabs, the content sources and
// the scripts. `name` shows on the first screen; `identifier` goes into app.json.
std::vector<TemplateFile> NewGameFiles(const std::string& identifier, const std::string& name);

}  // namespace QuonApp
