#pragma once
#include <string>
#include <vector>

namespace QuonApp {

// `quon bundle build SRC_DIR OUT` and `quon bundle ls BUNDLE` (docs/bundle-format.md).
// Returns the exit status: 0 done, 1 failed (the reason on stderr), 2 bad usage.
int BundleCommand(const std::vector<std::string>& args);

// Builds a whole content folder (sub-folders named "*.bundle") into `outDir`: each
// bundle, the bundle table bundle and the catalog bundle. False with the reason in
// `error` on any bad description, a reference to a missing bundle or asset, a
// dependency cycle or a script-facing path given twice.
bool BuildContent(const std::string& srcDir, const std::string& outDir, std::string& error);
// Packs one folder into one bundle file, stored under `bundleName` (empty: OUT's file
// name).
bool BuildBundle(const std::string& srcDir, const std::string& outFile, const std::string& bundleName,
                 std::string& error);

}  // namespace QuonApp
