#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace QuonApp {

// `quon patch make OLD_DIR NEW_DIR OUT_DIR --version N --url-base URL
//  [--patch-list FILE --product P --key K]`: the publisher's side of one content
// version step. Writes OUT_DIR/patch_N.zip, prints its patch-list entry as JSON and,
// with --patch-list, records it in FILE; `quon patch key KEYFILE`. Exit statuses: 0
// done, 1 failed (the reason on stderr), 2 bad usage.
void AddPatchCommand(CLI::App& quon);
// `quon patch ARGS...` run in this process; returns its exit status.
int PatchCommand(const std::vector<std::string>& args);

// The package builder behind the command, for callers that want the result itself.
// OLD_DIR and NEW_DIR are two versions of the package content laid out as below the
// document folder ("Android/Script/data.yfs", "Android/Update/original.list", ...).
struct PatchMakeOptions {
  std::string oldDir;
  std::string newDir;
  std::string outDir;
  int32_t version = 0;        // the content version the package brings the client to
  std::string urlBase;        // the folder address the zip is served from
  std::string signingKeyPem;  // an Ed25519 private key (PEM); empty: the package is not signed
};

struct PatchMakeResult {
  std::string zipPath;
  std::string zipName;
  std::string url;
  int64_t size = 0;
  std::string md5;                         // 32 upper-case hexadecimal digits
  std::string signature;                   // the publisher's signature (hex), "" when unsigned
  std::vector<std::string> entries;        // the zip's entry names, in zip order
  std::vector<std::string> scriptReplace;  // patch.yfs entries with flag 0
  std::vector<std::string> scriptDelete;   // patch.yfs entries with the delete flag
  std::vector<std::string> warnings;       // what the package format cannot carry
};

// Compares the trees and writes the zip (through a temporary file, so a failed run
// leaves no half package). False with the reason in `error` for a missing folder, a
// damaged script archive, a content file that would shadow the package's own root
// entries, or a failed write.
bool MakePatch(const PatchMakeOptions& options, PatchMakeResult& result, std::string& error);

// Adds or replaces the package entry `version` of the table `key` in the patch list at
// `path` (created when missing), keeping every other entry and the key order. Refuses
// a file that is not a patch list or that belongs to another product; the old file is
// kept whole on any failure.
bool UpdatePatchList(const std::string& path, const std::string& product, const std::string& key, int32_t version,
                     const PatchMakeResult& patch, std::string& error);

}  // namespace QuonApp
