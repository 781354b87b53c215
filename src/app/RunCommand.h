#pragma once
#include "CommandLine.h"

namespace QuonApp {

// `quon run GAME_DIR [options]`: runs a game; its exit statuses are in docs/running.md.
void AddRunCommand(CLI::App& quon);

}  // namespace QuonApp
