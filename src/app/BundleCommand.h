#pragma once
#include <string>
#include <vector>

#include "CommandLine.h"

namespace QuonApp {

// `quon bundle build SRC_DIR OUT` and `quon bundle ls BUNDLE` (docs/bundle-format.md).
// Exit statuses: 0 done, 1 failed (the reason on stderr), 2 bad usage.
void AddBundleCommand(CLI::App& quon);
// `quon bundle ARGS...` run in this process; returns its exit status.
int BundleCommand(const std::vector<std::string>& args);

// Builds a whole content folder (sub-folders named "*.bundle") into `outDir`: each
// bundle, the bundle table bundle and the catalog bundle. False with the reason in
// `error` on any bad description, a reference to a missing bundle or asset, a
// dependency cycle or a script-facing path given twice.
// `built` (when given) receives the names of the files written, in name order.
bool BuildContent(const std::string& srcDir, const std::string& outDir, std::string& error,
                  std::vector<std::string>* built = nullptr);
// Writes the content list of `names` in `outDir`: one "AssetBundle/NAME,MD5,SIZE" line
// (upper-case digest, CR LF) per file, replacing `listFile` whole. With
// `signingKeyPem` (an Ed25519 private key in PEM) the list starts with the publisher's
// signature line, which clients built with publisher keys require.
bool WriteContentList(const std::string& outDir, const std::vector<std::string>& names, const std::string& listFile,
                      std::string& error, const std::string& signingKeyPem = {});
// Packs one folder into one bundle file, stored under `bundleName` (empty: OUT's file
// name).
bool BuildBundle(const std::string& srcDir, const std::string& outFile, const std::string& bundleName,
                 std::string& error);

}  // namespace QuonApp
