#pragma once
#include "CommandLine.h"

namespace QuonApp {

// `quon build DIR OUT [--server URL] [--version N]`: turns a development folder into the
// game as shipped: the scripts packed into the archive, the content built into bundles
// with their content list, the update configuration pointed at the content server, no
// development marker. Returns the exit status: 0 done, 1 failed (OUT is left as it was),
// 2 bad usage.
void AddBuildCommand(CLI::App& quon);

}  // namespace QuonApp
