/*
 * Implements the archive subcommands as small functions that return an exit status, and registers
 * them with the parser. Listing and printing an entry load the whole archive through one checked
 * opening step, while unpacking tries a direct file route first and uses that step only as a
 * fallback. Packing and merging leave the archive work to the storage classes and turn their
 * results into messages. Errors go to stderr, which keeps stdout clean for listings and entry
 * bytes.
 */
#include "YfsCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "CommandLine.h"
#include "storage/DataYfs.h"
#include "storage/YfsPacker.h"

namespace QuonApp {
namespace {

using QuonCore::Resource::DataYfs;
using QuonCore::Resource::YfsPacker;

// Returns 1 so that a caller can report and leave in one statement, `return Fail(...)`.
int Fail(const std::string& text) {
  std::fprintf(stderr, "quon yfs: %s\n", text.c_str());
  return 1;
}

// Reads and checks an archive file; on failure prints why and returns none.
std::unique_ptr<DataYfs> OpenArchive(const std::string& path) {
  std::string error;
  auto bytes = YfsPacker::ReadFile(path, error);
  if (!bytes) {
    Fail(error);
    return nullptr;
  }
  // Checked apart from Load so that a file of another kind gets a different message from a damaged
  // archive.
  if (!DataYfs::IsV2Format(*bytes)) {
    Fail(path + ": not a YFS archive (no valid header)");
    return nullptr;
  }
  auto archive = DataYfs::Load(*bytes);
  if (!archive) Fail(path + ": damaged archive");  // Load has logged the reason
  return archive;
}

// The last positional is the output and a first of two is the folder: `pack scripts out.yfs` reads
// scripts, while `pack out.yfs --delete a.lua` leaves the folder empty and packs only the deleted
// entry.
int Pack(const std::vector<std::string>& deleted, const std::vector<std::string>& positional) {
  if (positional.size() == 1 && deleted.empty()) {
    std::fprintf(stderr, "quon yfs pack: without DIR only --delete entries are packed: give DIR or --delete NAME\n");
    return kExitUsage;
  }
  const std::string out = positional.back();
  const std::string dir = positional.size() == 2 ? positional[0] : std::string();
  std::string error;
  if (!YfsPacker::PackToFile(dir, deleted, out, error)) return Fail(error);
  return 0;
}

int List(const std::string& path) {
  const auto archive = OpenArchive(path);
  if (!archive) return 1;
  for (const DataYfs::FileInfo& e : archive->fileInfos().entries) {
    std::printf("%s\t%d\t%u\t%08x\n", e.name.c_str(), e.length, static_cast<unsigned>(e.flag), e.crc);
  }
  // Buffered lines may reach the file or pipe only at this flush, so a full disk can show up here
  // and must change the exit status.
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the listing");
}

int Cat(const std::string& path, const std::string& name) {
  const auto archive = OpenArchive(path);
  if (!archive) return 1;
  const DataYfs::FileInfo* info = archive->fileInfos().Find(name);
  if (!info) return Fail(path + ": no entry \"" + name + "\"");
  std::span<const uint8_t> bytes;
  // A Slice that throws becomes an ordinary failure with status 1. The span owns no bytes, so the
  // archive has to stay in scope until they are written.
  try {
    bytes = archive->Slice(*info);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  // An empty entry succeeds: zero bytes written equals the size of zero.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    return Fail("cannot write to stdout");
  }
  return 0;
}

int Unpack(const std::string& path, const std::string& dir) {
  std::vector<std::string> skipped;
  std::string error;
  bool ok;
  // Done needs no more work, Fallback loads the archive into memory and unpacks from there, and
  // any other result is final with its reason in `error`.
  switch (YfsPacker::UnpackFile(path, dir, skipped, error)) {
    case QuonCore::Resource::UnpackResult::Done: ok = true; break;
    case QuonCore::Resource::UnpackResult::Fallback: {
      const auto archive = OpenArchive(path);
      // OpenArchive has already printed the reason, so a plain 1 avoids a second message.
      if (!archive) return 1;
      ok = YfsPacker::Unpack(*archive, dir, skipped, error);
      break;
    }
    default: return Fail(error);
  }
  // Runs before the result is judged, so skipped entries are named even when the fallback
  // unpacking failed.
  for (const std::string& name : skipped)
    std::fprintf(stderr, "quon yfs: skipped deleted entry \"%s\"\n", name.c_str());
  return ok ? 0 : Fail(error);
}

int Merge(const std::string& fullPath, const std::string& patchPath, const std::string& outPath) {
  std::string error;
  auto full = YfsPacker::ReadFile(fullPath, error);
  if (!full) return Fail(error);
  auto patch = YfsPacker::ReadFile(patchPath, error);
  if (!patch) return Fail(error);
  // Merge cannot tell which input lacks a header; say it here.
  for (const auto& [bytes, name] : {std::pair{&*full, &fullPath}, std::pair{&*patch, &patchPath}}) {
    // Runs before DataYfs::Merge is given the output path, so input without a valid header never
    // gets as far as writing.
    if (!DataYfs::IsV2Format(*bytes)) return Fail(*name + ": not a YFS archive (no valid header)");
  }
  const int32_t result = DataYfs::Merge(outPath, &*full, &*patch);
  switch (result) {
    case DataYfs::MERGE_OK: return 0;
    case DataYfs::MERGE_BAD_ARCHIVE: return Fail("merge failed (7): an input archive is damaged");
    case DataYfs::MERGE_WRITE_FAILED: return Fail("merge failed (8): " + outPath + " was not written");
    default: return Fail("merge failed (" + std::to_string(result) + ")");
  }
}

}  // namespace

void AddYfsCommand(CLI::App& quon) {
  CLI::App* yfs = AddCommand(quon, "yfs", "the script archive tool");
  // A bare `quon yfs` is thus a usage error, and exactly one subcommand runs per call.
  yfs->require_subcommand(1);

  CLI::App* pack = AddCommand(*yfs, "pack", "archive every file below DIR under its relative name");
  auto deleted = std::make_shared<std::vector<std::string>>();
  auto packed = std::make_shared<std::vector<std::string>>();
  // Each --delete takes a single name. Otherwise `--delete a.lua scripts out.yfs` could swallow
  // the two positionals as further names.
  pack->add_option("--delete", *deleted, "add NAME as a deleted entry (patch archives); repeatable")
      ->type_name("NAME")
      ->allow_extra_args(false);
  // Pack relies on these bounds: it calls back() without checking for an empty list and treats two
  // values as DIR and OUT.
  pack->add_option("DIR_OUT", *packed, "[DIR] OUT: the folder to archive and the archive to write")
      ->expected(1, 2)
      ->required();
  OnRun(*pack, [=] { return Pack(*deleted, *packed); });

  // The four subcommands below can share these strings because only one of them is parsed per run;
  // `second` is the entry name, the folder or the patch, depending on which. Each callback copies
  // the pointers, which keeps the strings alive after this function returns.
  auto archive = std::make_shared<std::string>();
  auto second = std::make_shared<std::string>();
  auto third = std::make_shared<std::string>();
  CLI::App* ls = AddCommand(*yfs, "ls", "name, length, flag and crc of each entry, in table order");
  ls->add_option("ARCHIVE", *archive)->required();
  OnRun(*ls, [=] { return List(*archive); });

  CLI::App* cat = AddCommand(*yfs, "cat", "an entry's bytes to stdout");
  cat->add_option("ARCHIVE", *archive)->required();
  cat->add_option("NAME", *second, "the entry")->required();
  OnRun(*cat, [=] { return Cat(*archive, *second); });

  CLI::App* unpack = AddCommand(*yfs, "unpack", "write the entries below DIR");
  unpack->add_option("ARCHIVE", *archive)->required();
  unpack->add_option("DIR", *second)->required();
  OnRun(*unpack, [=] { return Unpack(*archive, *second); });

  CLI::App* merge = AddCommand(*yfs, "merge", "merge a patch archive into a full one, writing OUT");
  merge->add_option("FULL", *archive)->required();
  merge->add_option("PATCH", *second)->required();
  merge->add_option("OUT", *third)->required();
  OnRun(*merge, [=] { return Merge(*archive, *second, *third); });
}

}  // namespace QuonApp
