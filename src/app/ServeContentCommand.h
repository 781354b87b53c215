#pragma once
#include "CommandLine.h"

namespace QuonApp {

// `quon serve content DIR [--port N] [--threads N] [--fault PATTERN=KIND[:ARG],...]...`:
// serves DIR on 127.0.0.1 until SIGINT or SIGTERM, printing the address first and then
// one line per request. Exit status: 0 stopped by a signal, 1 could not serve, 2 bad usage.
void AddServeContentCommand(CLI::App& serve);

}  // namespace QuonApp
