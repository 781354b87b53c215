#pragma once
#include "CommandLine.h"

namespace QuonApp {

// `quon yfs pack|ls|cat|unpack|merge ...`: the script archive tool. Exit statuses: 0
// done, 1 failed (the reason on stderr), 2 bad usage.
void AddYfsCommand(CLI::App& quon);

}  // namespace QuonApp
