#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ResourceOperationError.h"

struct zip;

namespace QuonCore::Util {

// One open zip archive being extracted below a folder, entry by entry (the engine of
// IOUtils::ExtractZip and ExtractZipAsync). Owns the archive reader; closes it when
// destroyed. One thread at a time.
class ZipExtractor {
 public:
  // How the archive is read: from the file, open until the extractor is destroyed, or
  // read into memory first (up to 64 MiB; a larger file is read from the file), which
  // spares the seeks of each entry: for an extraction that runs through at once.
  enum class Reading { FromFile, IntoMemory };
  // What the folder is to the extraction. Existing: files in it may be read meanwhile,
  // so each file entry is staged beside its target and renamed over it. Fresh: created
  // for this extraction, read by no one until it ends (the folder is the staging area):
  // a file entry whose target does not exist yet is written under its own name.
  enum class Folder { Existing, Fresh };
  // Opens `zipPath` for extraction below the existing folder `dir`; none on failure,
  // with the reason in `error`.
  static std::unique_ptr<ZipExtractor> Open(const std::string& zipPath, const std::string& dir, std::string& error,
                                            Reading reading = Reading::FromFile, Folder folder = Folder::Existing);
  ~ZipExtractor();
  ZipExtractor(const ZipExtractor&) = delete;
  ZipExtractor& operator=(const ZipExtractor&) = delete;

  // The sum of the entries' unpacked sizes as the archive declares them; none with the
  // reason in `error` when it cannot be read.
  static std::optional<uint64_t> UnpackedSize(const std::string& zipPath, std::string& error);

  int64_t EntryCount() const { return count_; }
  // Writes entry `index` below the folder: a folder entry is created, a file entry is
  // read in full into a temporary file beside its target, checked, and then replaces the
  // target (in a fresh folder a new file is written in place). None, or ZipCrcError / ZipExtractError with a message in
  // `error`; on failure nothing of the entry is left behind. A symbolic-link entry, and a file entry whose path an
  // earlier entry already had (however it was spelled), are ZipExtractErrors.
  Resource::ResourceOperationError ExtractEntry(int64_t index, std::string& error);

  // The entry name as a path relative to the folder ("a/b.txt"), with "\" taken as a
  // separator and "." and empty segments dropped; none for an absolute name (leading
  // "/" or a drive letter) or one whose ".." segments lead out of the folder. `isFolder`
  // tells a folder entry (trailing separator).
  static std::optional<std::string> RelativeEntryPath(std::string_view name, bool& isFolder);

  // Whether `leaf` is a name of the temporary files written beside targets during an
  // extraction (".qx<process id>-<number>"). An entry of the archive may have such a
  // name too; only one that is not an entry is a leftover.
  static bool IsTemporaryName(std::string_view leaf);

 private:
  ZipExtractor(zip* archive, int64_t count, std::string zipPath, std::string dir, std::string canonicalDir,
               Folder folder);
  // Creates the folder and checks that it does not lead outside through a symbolic link.
  bool EnsureFolder(const std::string& folder, std::string& error);
  // An open descriptor of `folder` (relative, "" for the extraction folder), or -1.
  int FolderFd(const std::string& folder);

  zip* archive_;
  int64_t count_;
  Folder folder_;
  std::string zipPath_;
  std::string dir_;           // without a trailing "/"
  std::string canonicalDir_;  // symbolic links resolved
  std::unordered_set<std::string> checkedFolders_;
  std::unordered_set<std::string> files_;  // paths of the file entries extracted so far
  std::vector<uint8_t> buffer_;            // reused for every entry
  std::vector<uint8_t> bytes_;             // the whole archive when read into memory
  std::string temporaryPrefix_;            // ".qx<process id>-"
  std::string openFolder_;
  int folderFd_ = -1;
};

}  // namespace QuonCore::Util
