#pragma once
#include <string>
#include <vector>

namespace QuonApp {

// `quon yfs pack|ls|cat|unpack|merge ...`: the script archive tool. Returns the exit
// status: 0 done, 1 failed (the reason on stderr), 2 bad usage.
int YfsCommand(const std::vector<std::string>& args);

}  // namespace QuonApp
