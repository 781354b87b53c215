#pragma once
#include "CommandLine.h"

namespace QuonApp {

// `quon new DIR [--identifier ID] [--name NAME]`: writes a game folder in development
// mode that `quon run DIR` runs at once, offline. Returns the exit status: 0 done, 1
// failed (the reason on stderr; DIR is left as it was), 2 bad usage.
void AddNewCommand(CLI::App& quon);

}  // namespace QuonApp
