#pragma once
#include <string>
#include <vector>

namespace QuonApp {

// `quon run GAME_DIR [--data DIR] [--frames N | --seconds S] [--fps F] [--log-level L]`
int RunCommand(const std::vector<std::string>& args);

}  // namespace QuonApp
