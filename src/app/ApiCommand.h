#pragma once
#include "CommandLine.h"

namespace QuonApp {

// `quon api --lua-defs OUT`: writes the Lua language-server definitions of the whole
// script API, as the game boot registers it, to OUT ("-" for stdout). Returns the exit
// status: 0 written, 1 failed (the reason on stderr), 2 bad usage.
void AddApiCommand(CLI::App& quon);

}  // namespace QuonApp
