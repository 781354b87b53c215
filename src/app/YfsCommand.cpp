/*
 * Implements the archive subcommands: pack, list, print one entry, unpack and merge. The entry
 * point at the bottom picks a handler by name and argument count, and each handler returns the
 * exit status: 0 for success, 1 for a failed operation, 2 for bad usage. Listing and printing load
 * the archive through one shared checked path, which unpacking uses only as a fallback; merging
 * reads its two inputs itself. Error text goes to stderr, which keeps stdout free for listings and
 * entry bytes.
 */
#include "YfsCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "storage/DataYfs.h"
#include "storage/YfsPacker.h"

namespace QuonApp {
namespace {

using QuonCore::Resource::DataYfs;
using QuonCore::Resource::YfsPacker;

void Usage() {
  std::fprintf(stderr,
               "usage: quon yfs <subcommand>\n"
               "  pack [--delete NAME]... [DIR] OUT  archive every file below DIR under its relative name;\n"
               "                                     each --delete adds NAME as a deleted entry (patch archives)\n"
               "  ls ARCHIVE                         name, length, flag and crc of each entry, in table order\n"
               "  cat ARCHIVE NAME                   an entry's bytes to stdout\n"
               "  unpack ARCHIVE DIR                 write the entries below DIR\n"
               "  merge FULL PATCH OUT               merge a patch archive into a full one, writing OUT\n");
}

// Returns 1 so that a handler can report and exit in one statement, as in return Fail(error).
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
  // Checked ahead of Load so that a file of another kind gets a different message from a damaged
  // archive.
  if (!DataYfs::IsV2Format(*bytes)) {
    Fail(path + ": not a YFS archive (no valid header)");
    return nullptr;
  }
  auto archive = DataYfs::Load(*bytes);
  // The null pointer is still returned below, and callers turn it into status 1 without printing
  // more.
  if (!archive) Fail(path + ": damaged archive");  // Load has logged the reason
  return archive;
}

int Pack(const std::vector<std::string>& args) {
  std::vector<std::string> deleted, positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--delete") {
      if (i + 1 >= args.size()) {
        Usage();
        return 2;
      }
      deleted.push_back(args[++i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  // Two names mean DIR and OUT. A single name is OUT alone and needs at least one --delete, which
  // gives an archive holding only deleted entries; without one there would be nothing to pack.
  if (positional.empty() || positional.size() > 2 || (positional.size() == 1 && deleted.empty())) {
    Usage();
    return 2;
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
  // printf buffers its output, so a full disk or closed pipe may show only at this flush; checking
  // it keeps such a run from ending with 0.
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the listing");
}

int Cat(const std::string& path, const std::string& name) {
  const auto archive = OpenArchive(path);
  if (!archive) return 1;
  const DataYfs::FileInfo* info = archive->fileInfos().Find(name);
  if (!info) return Fail(path + ": no entry \"" + name + "\"");
  // A span does not own its bytes, so archive has to stay alive until they are written.
  std::span<const uint8_t> bytes;
  try {
    bytes = archive->Slice(*info);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  // An empty entry passes: fwrite returns 0, which equals the size.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    return Fail("cannot write to stdout");
  }
  return 0;
}

int Unpack(const std::string& path, const std::string& dir) {
  std::vector<std::string> skipped;
  std::string error;
  bool ok;
  // UnpackFile gets the first try and decides the path. Done needs nothing more, Fallback loads
  // the archive through OpenArchive and unpacks it from there, and any other result ends with the
  // error text. Each case that does not return must set ok.
  switch (YfsPacker::UnpackFile(path, dir, skipped, error)) {
    case QuonCore::Resource::UnpackResult::Done: ok = true; break;
    case QuonCore::Resource::UnpackResult::Fallback: {
      const auto archive = OpenArchive(path);
      if (!archive) return 1;
      ok = YfsPacker::Unpack(*archive, dir, skipped, error);
      break;
    }
    default: return Fail(error);
  }
  // Printed before ok is looked at, so the skipped names appear even when the fallback unpacking
  // failed.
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
    // The full archive is checked first, so if both inputs lack a header only that one is named.
    // The pairs hold pointers, which avoids copying the file contents.
    if (!DataYfs::IsV2Format(*bytes)) return Fail(*name + ": not a YFS archive (no valid header)");
  }
  // The result codes matter only for the message: every failure exits with 1, and the number stays
  // visible in the text.
  const int32_t result = DataYfs::Merge(outPath, &*full, &*patch);
  switch (result) {
    case DataYfs::MERGE_OK: return 0;
    case DataYfs::MERGE_BAD_ARCHIVE: return Fail("merge failed (7): an input archive is damaged");
    case DataYfs::MERGE_WRITE_FAILED: return Fail("merge failed (8): " + outPath + " was not written");
    default: return Fail("merge failed (" + std::to_string(result) + ")");
  }
}

}  // namespace

int YfsCommand(const std::vector<std::string>& args) {
  if (args.empty()) {
    Usage();
    return 2;
  }
  const std::string& sub = args[0];
  // Skipping the first element is valid because empty args have already returned.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (sub == "pack") return Pack(rest);
  if (sub == "ls" && rest.size() == 1) return List(rest[0]);
  if (sub == "cat" && rest.size() == 2) return Cat(rest[0], rest[1]);
  if (sub == "unpack" && rest.size() == 2) return Unpack(rest[0], rest[1]);
  if (sub == "merge" && rest.size() == 3) return Merge(rest[0], rest[1], rest[2]);
  if (sub == "--help" || sub == "-h" || sub == "help") {
    Usage();
    return 0;
  }
  // Also reached by a known subcommand with the wrong number of arguments, such as "cat ARCHIVE"
  // without a name; pack counts its own.
  Usage();
  return 2;
}

}  // namespace QuonApp
