/*
 * Makes a patch package from an old and a new tree of package content, and keeps the patch list
 * that names such packages. MakePatch collects ZipItems (changed files, a script archive of
 * differences, a content list of differences), sorts them, has WriteZip store them, then digests
 * and optionally signs the finished zip. UpdatePatchList enters the result into a JSON list. The
 * helpers report failure by a false or empty return with the reason in `error`, and the output is
 * kept reproducible: same trees and version, same zip content. The command functions at the end
 * read keys, call these two and print.
 */
#include "PatchCommand.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/MD5.h"
#include "engine/files/AtomicFile.h"
#include "engine/files/SourceTree.h"
#include "storage/DataYfs.h"
#include "storage/YfsPacker.h"
#include "update/PatchSignature.h"

namespace QuonApp {
namespace {

namespace fs = std::filesystem;
using QuonCore::Resource::DataYfs;
using QuonCore::Resource::YfsPacker;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

// Paths inside the trees that are not shipped as they are.
const std::string SCRIPT_ARCHIVE = "Android/Script/data.yfs";
// Kept out of the zip and out of the warnings. MakePatch reads the old tree's copy when signing,
// to compare versions.
const std::string UPDATE_CONFIG = "Android/Update/update.json";
// Shipped as the differing lines under DIFF_LIST, not as a file.
const std::string CONTENT_LIST = "Android/Update/original.list";
// Names at the zip root that the installer reads itself.
const std::string PATCH_ARCHIVE = "patch.yfs";
// Since the package may carry its own entry of this name or of PATCH_ARCHIVE, MakePatch refuses a
// new or changed content file called the same at the top of the tree.
const std::string DIFF_LIST = "diffAb.list";
// ParseList splits at this and DiffLists ends its lines with it, so a written difference can be
// parsed by the same rules.
const std::string LINE_SPLIT = "\r\n";

int Fail(const std::string& text) {
  std::fprintf(stderr, "quon patch: %s\n", text.c_str());
  return 1;
}

// Every regular file below `dir` by its forward-slash relative path.
bool ListTree(const fs::path& dir, std::map<std::string, fs::path>& files, std::string& error) {
  std::vector<Engine::SourceTree::File> listed;
  if (!Engine::SourceTree::List(dir, listed, error)) return false;
  // The map sorts by name, which makes the later walks over a tree, and so the order of warnings,
  // independent of the order of listing.
  for (auto& file : listed) files.emplace(std::move(file.name), std::move(file.path));
  return true;
}

// Whether two files hold the same bytes; unreadable counts as an error.
bool SameBytes(const fs::path& a, const fs::path& b, bool& same, std::string& error) {
  std::error_code ec;
  const auto sizeA = fs::file_size(a, ec);
  // Asks for the second size only when the first call worked; a second call would overwrite the
  // first error in `ec`.
  const auto sizeB = ec ? 0 : fs::file_size(b, ec);
  if (ec) {
    error = "cannot read the size of " + a.string() + " or " + b.string() + ": " + ec.message();
    return false;
  }
  // Different sizes settle the matter without opening either file.
  same = sizeA == sizeB;
  if (!same) return true;
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB) {
    error = "cannot open " + (inA ? b : a).string();
    return false;
  }
  std::vector<char> bufA(1 << 16), bufB(1 << 16);
  uintmax_t left = sizeA;
  while (left > 0) {
    // Reads blocks of 65536 bytes and a shorter last one: 100000 bytes are read as 65536 and then
    // 34464. Two empty files skip the loop and count as the same.
    const auto n = static_cast<std::streamsize>(std::min<uintmax_t>(left, bufA.size()));
    inA.read(bufA.data(), n);
    inB.read(bufB.data(), n);
    // Catches a read error and also a file that has become shorter since its size was taken.
    if (inA.gcount() != n || inB.gcount() != n) {
      error = "cannot read " + a.string() + " and " + b.string() + " to the end";
      return false;
    }
    if (!std::equal(bufA.begin(), bufA.begin() + n, bufB.begin())) {
      same = false;
      return true;
    }
    left -= static_cast<uintmax_t>(n);
  }
  return true;
}

std::unique_ptr<DataYfs> LoadArchive(const fs::path& path, std::string& error) {
  auto bytes = YfsPacker::ReadFile(path, error);
  if (!bytes) return nullptr;
  // Checked apart from loading, so that a file of another kind and a damaged archive get different
  // messages.
  if (!DataYfs::IsV2Format(*bytes)) {
    error = path.string() + ": not a YFS archive (no valid header)";
    return nullptr;
  }
  auto archive = DataYfs::Load(*bytes);
  if (!archive) error = path.string() + ": damaged script archive";
  return archive;
}

// One archive entry's checksum and content. The span owns nothing: the data behind it must outlive
// the entry, which is why MakePatchArchive keeps both archives until it returns.
struct ArchiveEntry {
  uint32_t crc = 0;
  std::span<const uint8_t> bytes;
};

// The live (flag 0) entries of an archive in table order, with their bytes.
bool LiveEntries(const DataYfs& archive, std::vector<std::pair<std::string, ArchiveEntry>>& out, std::string& error) {
  // Turns an exception from walking the table or slicing an entry into a plain failure, as the
  // callers test a return value.
  try {
    for (const DataYfs::FileInfo& info : archive.fileInfos().entries) {
      if (info.flag == 0) out.push_back({info.name, {info.crc, archive.Slice(info)}});
    }
  } catch (const std::exception& e) {
    error = std::string("damaged script archive: ") + e.what();
    return false;
  }
  return true;
}

// The patch archive taking OLD's script archive to NEW's: new or changed entries with
// their bytes, then OLD's entries missing from NEW as deleted names. None (and no
// error) when nothing changed: an archive needs at least one entry.
std::optional<Bytes> MakePatchArchive(const fs::path* oldPath, const fs::path& newPath, PatchMakeResult& result,
                                      std::string& error) {
  std::unique_ptr<DataYfs> oldArchive;
  // A null oldPath means there is no earlier archive: the old entries stay empty, so each live
  // entry of the new one is packed and nothing is deleted.
  if (oldPath && !(oldArchive = LoadArchive(*oldPath, error))) return std::nullopt;
  auto newArchive = LoadArchive(newPath, error);
  if (!newArchive) return std::nullopt;
  std::vector<std::pair<std::string, ArchiveEntry>> oldEntries, newEntries;
  if (oldArchive && !LiveEntries(*oldArchive, oldEntries, error)) return std::nullopt;
  if (!LiveEntries(*newArchive, newEntries, error)) return std::nullopt;
  std::unordered_map<std::string, ArchiveEntry> oldByName(oldEntries.begin(), oldEntries.end());
  std::set<std::string> newNames;

  Bytes table, data;
  try {
    for (const auto& [name, entry] : newEntries) {
      newNames.insert(name);
      const auto old = oldByName.find(name);
      // Compares the content itself and not the stored checksum, so an entry whose bytes are
      // unchanged is left out even if its checksum differs.
      if (old != oldByName.end() && std::ranges::equal(old->second.bytes, entry.bytes)) continue;
      DataYfs::AddFile(table, data, name, entry.crc, entry.bytes, 0, static_cast<int64_t>(entry.bytes.size()));
      result.scriptReplace.push_back(name);
    }
    for (const auto& [name, entry] : oldEntries) {
      if (newNames.contains(name)) continue;
      // A deletion carries a name without content: no bytes and a checksum of 0. The closing 1
      // sets it apart from the replaced entries above.
      DataYfs::AddFile(table, data, name, 0, {}, 0, 0, 1);
      result.scriptDelete.push_back(name);
    }
    // Leaves `error` alone; the caller tells "nothing changed" from a failure by whether there is
    // a message.
    if (table.empty()) return std::nullopt;
    // NEW's creation time rather than now: the same two versions give the same package.
    return DataYfs::BuildArchive(DataYfs::Header{2, 1, newArchive->header().time, "d version:2"}, table, data);
  } catch (const std::exception& e) {
    error = "cannot build " + PATCH_ARCHIVE + ": " + e.what();
    return std::nullopt;
  }
}

// A content list as (path, digest) in first-appearance order; a later line for the
// same path replaces the digest. Lines end with CR LF only; short lines are skipped.
std::vector<std::pair<std::string, std::string>> ParseList(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::unordered_map<std::string, size_t> index;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(LINE_SPLIT, at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // A last line without CR LF moves `at` beyond the end of the text, which ends the loop.
    at = end + LINE_SPLIT.size();
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const size_t next = line.find(',', comma + 1);
    std::string path = line.substr(0, comma);
    // The digest stops at a second comma, and what follows is ignored. The lines "a,1", "b,2,9"
    // and "a,3" give (a, 3), (b, 2): the third line changes the first entry in place.
    std::string digest = line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    if (auto it = index.find(path); it != index.end()) {
      entries[it->second].second = std::move(digest);
    } else {
      // Stores the position in `entries`, not a pointer, since the vector may move its elements as
      // it grows.
      index.emplace(path, entries.size());
      entries.emplace_back(std::move(path), std::move(digest));
    }
  }
  return entries;
}

std::optional<std::string> ReadText(const fs::path& path, std::string& error) {
  auto bytes = YfsPacker::ReadFile(path, error);
  if (!bytes) return std::nullopt;
  // Copies the bytes without converting line ends, which ParseList needs to find its CR LF.
  return std::string(bytes->begin(), bytes->end());
}

// The lines of NEW's list that OLD's lacks or lists with another digest; entries that
// only OLD has are reported in `removed`, as the list difference cannot drop a line.
std::string DiffLists(const std::string& oldText, const std::string& newText, std::vector<std::string>& removed) {
  const auto oldEntries = ParseList(oldText);
  const auto newEntries = ParseList(newText);
  // ParseList has already merged repeated paths, so each path occurs once here.
  std::unordered_map<std::string, std::string> oldByPath(oldEntries.begin(), oldEntries.end());
  std::set<std::string> newPaths;
  std::string out;
  for (const auto& [path, digest] : newEntries) {
    newPaths.insert(path);
    const auto old = oldByPath.find(path);
    // Writes path and digest alone; further fields of the source line are dropped. With a,1 and
    // b,2 in the old list and a,1, b,3 and c,4 in the new one, the result holds b,3 and c,4.
    if (old == oldByPath.end() || old->second != digest) out += path + "," + digest + LINE_SPLIT;
  }
  for (const auto& [path, digest] : oldEntries) {
    if (!newPaths.contains(path)) removed.push_back(path);
  }
  return out;
}

std::string UpperHex(const Bytes& digest) {
  static const char* const HEX = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : digest) {
    // The high four bits come first: 0x3A gives "3A".
    out += HEX[b >> 4];
    out += HEX[b & 15];
  }
  return out;
}

// The MD5 (upper-case hex) and SHA-256 (lower-case hex) of a file, read once.
std::optional<std::pair<std::string, std::string>> FileDigests(const fs::path& path, int64_t& size,
                                                               std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  QuonCore::MD5 md5;
  PatchSignature::Sha256 sha;
  std::vector<char> buffer(1 << 16);
  size = 0;
  // The final read usually falls short and sets the stream's fail state, but gcount() still tells
  // how many bytes arrived, so the digests are updated before the loop tests the stream again.
  // After a file of exactly 65536 bytes one more pass adds zero bytes.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto n = in.gcount();
    md5.Update(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(n));
    sha.Update(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(n));
    size += n;
  }
  // The loop ends on any failure; only the end-of-file flag shows that the whole file was read.
  if (!in.eof()) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  return std::make_pair(UpperHex(md5.Final()), sha.FinalHex());
}

// One entry of the zip: a file of a tree, or bytes made here.
struct ZipItem {
  // The entry's path inside the zip, with forward slashes as in the tree listing.
  std::string name;
  // Set for a file taken from the new tree. Empty means that the content is in `bytes`; WriteZip
  // decides by this field, not by whether `bytes` is empty.
  fs::path source;
  // Must stay unchanged until the zip is closed, because the zip library reads it in place.
  Bytes bytes;
};

// The end-of-central-directory record alone: the zip of a package without files, which
// the zip library does not write (it removes an archive that ends up empty).
const Bytes EMPTY_ZIP = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool WriteZip(const fs::path& path, const std::vector<ZipItem>& items, std::string& error) {
  // A new version without shippable changes still yields a package, with its own size and digests.
  if (items.empty()) return Engine::WriteFileReplacing(path, EMPTY_ZIP, error);
  // Writing to a temporary name first leaves an earlier package at `path` untouched until the new
  // one is complete.
  const fs::path temp = path.string() + ".tmp";
  std::error_code ec;
  fs::remove(temp, ec);
  int code = 0;
  zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    error = temp.string() + ": cannot create: " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // Common way out once the archive is open. The message is fetched before zip_discard, which
  // frees the archive it belongs to.
  auto abandon = [&](const std::string& why) {
    error = why + ": " + zip_strerror(archive);
    zip_discard(archive);
    fs::remove(temp, ec);
    return false;
  };
  // A fixed time stamp (1980-01-01 00:00, the earliest the format holds) keeps the
  // package, and so its digest, the same for the same content.
  constexpr zip_uint16_t DOS_TIME = 0, DOS_DATE = (1 << 5) | 1;
  for (const ZipItem& item : items) {
    // The 0 after the size tells libzip not to free the buffer, which still belongs to `items`.
    // The content of either kind of source is read at zip_close, not here. Length -1 means up to
    // the end of the file.
    zip_source_t* source = item.source.empty() ? zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0)
                                               : zip_source_file(archive, item.source.c_str(), 0, -1);
    if (!source) return abandon("cannot read " + (item.source.empty() ? item.name : item.source.string()));
    const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A successful zip_file_add hands the source over to the archive; after a failed one it
      // still belongs to this function and has to be freed here.
      zip_source_free(source);
      return abandon("cannot add " + item.name);
    }
    // Without this the entries would carry times that vary between runs. The date packs the day in
    // the low five bits, the month above them and the years since 1980 on top: 1 << 5 | 1 is 33,
    // month 1, day 1, year 0.
    if (zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), DOS_TIME, DOS_DATE, 0) != 0) {
      return abandon("cannot stamp " + item.name);
    }
  }
  // The actual writing happens here, so a missing source file or a full disk may show up only now.
  // A failed zip_close leaves the archive open, which is why abandon can still read its error and
  // discard it.
  if (zip_close(archive) != 0) return abandon("cannot write " + temp.string());
  fs::rename(temp, path, ec);
  if (ec) {
    error = "cannot move " + temp.string() + " to " + path.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

// Works in an order that later steps rely on: inputs are checked and compared before the output
// folder is made, the zip is finished before it is digested, and the signature covers that digest.
// `result` is meaningful only after a return of true, as a failure can leave it partly filled.
bool MakePatch(const PatchMakeOptions& options, PatchMakeResult& result, std::string& error) {
  // Clears what an earlier call left, since warnings and entry names are appended below.
  result = PatchMakeResult{};
  if (options.version <= 0) {
    error = "the version must be a positive integer";
    return false;
  }
  std::map<std::string, fs::path> oldFiles, newFiles;
  if (!ListTree(options.oldDir, oldFiles, error) || !ListTree(options.newDir, newFiles, error)) return false;
  // A signed package says it is made from version N-1; an old tree that names another
  // version would make that a false statement.
  if (const auto config = oldFiles.find(UPDATE_CONFIG); !options.signingKeyPem.empty() && config != oldFiles.end()) {
    auto text = ReadText(config->second, error);
    if (!text) return false;
    // Parses without exceptions: text that is not JSON gives a discarded value, which is not an
    // object. The comparison below therefore applies when the old tree states an integer version.
    // For version 7 it must state 6.
    const Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_object() && doc.contains("version") && doc["version"].is_number_integer() &&
        doc["version"].get<int64_t>() != int64_t{options.version} - 1) {
      error = (fs::path(options.oldDir) / UPDATE_CONFIG).string() + " is version " + doc["version"].dump() +
              "; the package of version " + std::to_string(options.version) + " is made from version " +
              std::to_string(options.version - 1);
      return false;
    }
  }

  std::vector<ZipItem> items;
  for (const auto& [name, path] : newFiles) {
    // The script archive and the content list are handled further down as differences.
    if (name == SCRIPT_ARCHIVE || name == UPDATE_CONFIG || name == CONTENT_LIST) continue;
    const auto old = oldFiles.find(name);
    bool same = false;
    if (old != oldFiles.end() && !SameBytes(old->second, path, same, error)) return false;
    // `same` is still false for a file that the old tree lacks, so new files go into the package
    // like changed ones.
    if (same) continue;
    // Tested after the comparison on purpose: an unchanged file of such a name is not shipped and
    // so cannot clash.
    if (name == PATCH_ARCHIVE || name == DIFF_LIST) {
      error = (fs::path(options.newDir) / name).string() +
              ": a content file of this name would be taken for the package's own " + name;
      return false;
    }
    items.push_back({name, path, {}});
  }
  for (const auto& [name, path] : oldFiles) {
    // The update configuration is never shipped, so its absence from the new tree tells clients
    // nothing and needs no warning.
    if (name == UPDATE_CONFIG || newFiles.contains(name)) continue;
    result.warnings.push_back(
        name + ": removed in the new version, but a patch package cannot remove a file; it stays on clients");
  }

  if (const auto newArchive = newFiles.find(SCRIPT_ARCHIVE); newArchive != newFiles.end()) {
    const auto oldArchive = oldFiles.find(SCRIPT_ARCHIVE);
    bool same = false;
    // Identical archives are settled by their bytes, without being loaded or compared entry by
    // entry.
    if (oldArchive != oldFiles.end() && !SameBytes(oldArchive->second, newArchive->second, same, error)) return false;
    if (!same) {
      // MakePatchArchive returns nothing both on failure and when no live entry differs; starting
      // from an empty message makes the test below reliable.
      error.clear();
      auto patch = MakePatchArchive(oldArchive != oldFiles.end() ? &oldArchive->second : nullptr, newArchive->second,
                                    result, error);
      if (!patch && !error.empty()) return false;
      if (patch) items.push_back({PATCH_ARCHIVE, {}, std::move(*patch)});
    }
  }

  if (const auto newList = newFiles.find(CONTENT_LIST); newList != newFiles.end()) {
    const auto oldList = oldFiles.find(CONTENT_LIST);
    auto newText = ReadText(newList->second, error);
    if (!newText) return false;
    // Stays empty when the old tree has no list, and each entry of the new list then counts as
    // new.
    std::string oldText;
    if (oldList != oldFiles.end()) {
      auto text = ReadText(oldList->second, error);
      if (!text) return false;
      oldText = std::move(*text);
    }
    std::vector<std::string> removed;
    const std::string diff = DiffLists(oldText, *newText, removed);
    for (const std::string& path : removed) {
      result.warnings.push_back(CONTENT_LIST + ": " + path + " is no longer listed, but " + DIFF_LIST +
                                " cannot drop a line; it stays in clients' lists");
    }
    if (!diff.empty()) items.push_back({DIFF_LIST, {}, Bytes(diff.begin(), diff.end())});
  }
  // The two made entries were appended after the tree's files. Sorting by name gives the zip one
  // fixed order, on which its digest depends.
  std::sort(items.begin(), items.end(), [](const ZipItem& a, const ZipItem& b) { return a.name < b.name; });

  std::error_code ec;
  fs::create_directories(options.outDir, ec);
  // This test decides, not the error code above: a folder that was there before is as good as a
  // new one.
  if (!fs::is_directory(options.outDir, ec)) {
    error = options.outDir + ": cannot create the output folder";
    return false;
  }
  result.zipName = "patch_" + std::to_string(options.version) + ".zip";
  result.zipPath = (fs::path(options.outDir) / result.zipName).string();
  if (!WriteZip(result.zipPath, items, error)) return false;
  // Reads the finished file back, so that size, MD5 and SHA-256 describe the stored bytes, for the
  // empty package as well.
  auto digests = FileDigests(result.zipPath, result.size, error);
  if (!digests) return false;
  result.md5 = std::move(digests->first);
  if (!options.signingKeyPem.empty()) {
    // The signed message binds the SHA-256 to the version and its predecessor, so the signature of
    // one version does not fit another even if the zips are equal.
    auto signature = PatchSignature::Sign(
        options.signingKeyPem, PatchSignature::Message(options.version, options.version - 1, digests->second), error);
    if (!signature) {
      error = "cannot sign " + result.zipPath + ": " + error;
      std::error_code removeError;
      // An unsigned zip is not left behind when a signature was asked for. The separate error code
      // keeps this removal from touching the signing error.
      fs::remove(result.zipPath, removeError);
      return false;
    }
    result.signature = std::move(*signature);
  }
  // Strips trailing slashes so that the join below has exactly one: a base of "files/p//" and
  // version 3 give "files/p/patch_3.zip".
  std::string base = options.urlBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  result.url = base + "/" + result.zipName;
  for (const ZipItem& item : items) result.entries.push_back(item.name);
  return true;
}

namespace {

// Used for both the list file and the printed line, so the two agree. "signature" appears only for
// a signed package.
Json PatchListEntry(const PatchMakeResult& patch) {
  Json entry{{"url", patch.url}, {"size", patch.size}, {"md5", patch.md5}};
  if (!patch.signature.empty()) entry["signature"] = patch.signature;
  return entry;
}

}  // namespace

bool UpdatePatchList(const std::string& path, const std::string& product, const std::string& key, int32_t version,
                     const PatchMakeResult& patch, std::string& error) {
  // With no file at `path` the list starts as an empty object, and the steps below add "product"
  // and "patchinfo".
  Json list = Json::object();
  std::error_code ec;
  if (fs::exists(path, ec)) {
    auto text = ReadText(path, error);
    if (!text) return false;
    try {
      list = Json::parse(*text);
    } catch (const std::exception& e) {
      error = path + ": not JSON (" + e.what() + "); left as it is";
      return false;
    }
    if (!list.is_object()) {
      error = path + ": not a patch list (no JSON object); left as it is";
      return false;
    }
    // A list written before has both; anything else is some other file.
    const auto product = list.find("product");
    const auto info = list.find("patchinfo");
    if (product == list.end() || !product->is_string() || info == list.end() || !info->is_object()) {
      error = path + ": not a patch list (no \"product\" text and \"patchinfo\" object); left as it is";
      return false;
    }
  }
  // Compares with the product asked for. It sits outside the block above because `product` names
  // an iterator in there and hides the parameter. A list just started has no product yet and
  // passes.
  if (auto it = list.find("product"); it != list.end() && (!it->is_string() || *it != product)) {
    error = path + ": the list is for product " + it->dump() + ", not \"" + product + "\"";
    return false;
  }
  list["product"] = product;
  // Taken after "product" is set, because ordered_json keeps its members in a vector: adding one
  // to `list` later could move the object this refers to. A missing key appears as null and
  // becomes an object on the next line; the table below works the same way.
  Json& info = list["patchinfo"];
  if (info.is_null()) info = Json::object();
  if (!info.is_object()) {
    error = path + ": \"patchinfo\" is not an object; left as it is";
    return false;
  }
  Json& table = info[key];
  if (table.is_null()) table = Json::object();
  if (!table.is_object()) {
    error = path + ": \"patchinfo\".\"" + key + "\" is not an object; left as it is";
    return false;
  }
  // Making a version again replaces its entry; other versions and other tables keep theirs.
  table[std::to_string(version)] = PatchListEntry(patch);
  const std::string text = list.dump(2) + "\n";
  // Reached after the checks above have passed, so a list refused by them has not been written to.
  return Engine::WriteFileReplacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

namespace {

// `quon patch key KEYFILE`: the public key of a signing key, as PATCH_PUBLIC_KEY takes it.
int Key(const std::string& keyFile) {
  std::string error;
  auto pem = ReadText(keyFile, error);
  if (!pem) return Fail(error);
  auto key = PatchSignature::PublicKeyHex(*pem, error);
  if (!key) return Fail(keyFile + ": " + error);
  std::printf("%s\n", key->c_str());
  // Output to a pipe or file is buffered, so a failed write may not show before the flush; without
  // this check the command would report success for a key nobody received.
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write to stdout");
}

// What the parser fills in for `quon patch make`. The key is given as a file name here; Make reads
// that file into options.signingKeyPem.
struct MakeArguments {
  PatchMakeOptions options;
  std::string patchList, product, key, signingKeyFile;
};

// Takes its argument by value, as it adds the key's text to the options.
int Make(MakeArguments a) {
  PatchMakeOptions& options = a.options;
  if (options.urlBase.empty()) {
    std::fprintf(stderr, "quon patch: --url-base is empty\n");
    return kExitUsage;
  }
  const std::string& patchList = a.patchList;
  const std::string& signingKeyFile = a.signingKeyFile;
  if (!signingKeyFile.empty()) {
    std::string error;
    auto pem = ReadText(signingKeyFile, error);
    if (!pem) return Fail(error);
    // A key that cannot sign is refused before anything is written.
    if (!PatchSignature::PublicKeyHex(*pem, error)) return Fail(signingKeyFile + ": " + error);
    options.signingKeyPem = std::move(*pem);
  }

  PatchMakeResult result;
  std::string error;
  if (!MakePatch(options, result, error)) return Fail(error);
  // Warnings and the summary go to stderr, which leaves stdout with the one line of JSON for a
  // script to read.
  for (const std::string& w : result.warnings) std::fprintf(stderr, "quon patch: warning: %s\n", w.c_str());
  std::fprintf(stderr, "quon patch: %s: %zu entries (%zu script entries replaced, %zu deleted)\n",
               result.zipPath.c_str(), result.entries.size(), result.scriptReplace.size(), result.scriptDelete.size());
  // Runs once the package is complete. If the list cannot be updated the command fails, but the
  // zip stays in the output folder.
  if (!patchList.empty() && !UpdatePatchList(patchList, a.product, a.key, options.version, result, error)) {
    return Fail(error);
  }
  std::printf("%s\n", PatchListEntry(result).dump().c_str());
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write to stdout");
}

}  // namespace

void AddPatchCommand(CLI::App& quon) {
  CLI::App* patch = AddCommand(quon, "patch", "patch packages and publisher keys");
  patch->require_subcommand(1);

  CLI::App* make = AddCommand(*patch, "make", "a patch package from two versions of the package content");
  make->footer(
      "Writes OUT_DIR/patch_N.zip with the files of NEW_DIR that are new or changed against OLD_DIR (paths\n"
      "as below the document folder, e.g. Android/AssetBundle/x.bundle); Android/Script/data.yfs is shipped\n"
      "as patch.yfs (changed and deleted entries) and Android/Update/original.list as diffAb.list (new and\n"
      "changed lines); Android/Update/update.json is never shipped. Prints the patch-list entry\n"
      "{\"url\", \"size\", \"md5\"}; --patch-list adds it to FILE under patchinfo.K.N.");
  // Shared with the callback below, so the variables the options are bound to outlive this
  // function.
  auto a = std::make_shared<MakeArguments>();
  make->add_option("OLD_DIR", a->options.oldDir)->required();
  make->add_option("NEW_DIR", a->options.newDir)->required();
  make->add_option("OUT_DIR", a->options.outDir)->required();
  make->add_option("--version", a->options.version, "the content version the package brings the client to")
      ->type_name("N")
      ->required()
      ->check(Within(1, std::numeric_limits<int32_t>::max()));
  make->add_option("--url-base", a->options.urlBase, "the folder address the zip is served from")
      ->type_name("URL")
      ->required();
  CLI::Option* list =
      make->add_option("--patch-list", a->patchList, "add the entry to this patch list")->type_name("FILE");
  CLI::Option* product = make->add_option("--product", a->product, "the patch list's product")->type_name("P");
  CLI::Option* key = make->add_option("--key", a->key, "the patch list's table (e.g. 1.0)")->type_name("K");
  // Together with the next two statements this makes the three options come as a set: giving one
  // without the others is a usage error.
  list->needs(product)->needs(key);
  product->needs(list);
  key->needs(list);
  make->add_option("--sign", a->signingKeyFile,
                   "add \"signature\": the package, as version N made from N-1, signed with the Ed25519 private "
                   "key (PEM) in KEYFILE")
      ->type_name("KEYFILE");
  OnRun(*make, [a] { return Make(*a); });

  CLI::App* keyCommand = AddCommand(*patch, "key", "print the public half of a signing key, for PATCH_PUBLIC_KEY");
  auto keyFile = std::make_shared<std::string>();
  keyCommand->add_option("KEYFILE", *keyFile, "an Ed25519 private key (PEM)")->required();
  OnRun(*keyCommand, [keyFile] { return Key(*keyFile); });
}

int PatchCommand(const std::vector<std::string>& args) { return RunQuon("patch", args); }

}  // namespace QuonApp
