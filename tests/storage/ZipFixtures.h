#pragma once
// Zip archives for the storage tests, made with libzip at test time, and the byte
// surgery that damages them.
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZipFixtures {

struct Entry {
  std::string name;
  std::string content;
  bool folder = false;  // a "name/" folder entry
  bool stored = false;  // uncompressed, so the content can be found in the file
  bool link = false;    // a symbolic link whose target is the content, as a Unix packer stores it
};

inline Entry File(std::string name, std::string content) { return {std::move(name), std::move(content)}; }
inline Entry StoredFile(std::string name, std::string content) {
  return {std::move(name), std::move(content), false, true};
}
inline Entry Folder(std::string name) { return {std::move(name), {}, true}; }
inline Entry Link(std::string name, std::string target) {
  return {std::move(name), std::move(target), false, false, true};
}

// Entries in the given order; names are taken as given, hostile ones included.
inline void MakeZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed for " + path);
  for (const Entry& e : entries) {
    zip_int64_t index;
    if (e.folder) {
      index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
      index = source ? zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
      if (index < 0 && source) zip_source_free(source);
      if (index >= 0 && e.stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
      if (index >= 0 && e.link) {
        zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(0120777) << 16);
      }
    }
    if (index < 0) {
      const std::string why = zip_strerror(zip);
      zip_discard(zip);
      throw std::runtime_error("cannot add " + e.name + ": " + why);
    }
  }
  if (zip_close(zip) != 0) {
    const std::string why = zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error("zip_close failed: " + why);
  }
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// An archive without entries: only the end-of-central-directory record (libzip writes
// no file at all for an empty archive).
inline void MakeEmptyZip(const std::string& path) {
  WriteBytes(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// Replaces every occurrence of `from` in the archive's bytes (its headers' names among
// them) by `to` of the same length: a way to give two entries one name, which libzip's
// writer refuses.
inline void ReplaceBytes(const std::string& path, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::invalid_argument("ReplaceBytes needs texts of one length");
  std::string bytes = ReadBytes(path);
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
  WriteBytes(path, bytes);
}

// Flips a byte of a stored entry's data, so only its checksum betrays it.
inline void CorruptStoredContent(const std::string& path, const std::string& content) {
  std::string bytes = ReadBytes(path);
  const size_t at = bytes.find(content);
  if (at == std::string::npos) throw std::runtime_error("content not found in " + path);
  bytes[at + content.size() / 2] ^= 0x20;
  WriteBytes(path, bytes);
}

// Gives an entry's local header a name length that puts its data past the end of the
// file; the central directory stays intact.
inline void CorruptLocalHeader(const std::string& path, const std::string& name) {
  std::string bytes = ReadBytes(path);
  const size_t at = bytes.find(name);  // the local header's copy comes first
  if (at == std::string::npos || at < 30) throw std::runtime_error("entry not found in " + path);
  bytes[at - 4] = '\xFF';
  bytes[at - 3] = '\xFF';
  WriteBytes(path, bytes);
}

inline void Truncate(const std::string& path, size_t size) { std::filesystem::resize_file(path, size); }

// Every file and folder below `root`, relative, "/"-separated, sorted.
inline std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)();
       it.increment(ec)) {
    out.insert(it->path().lexically_relative(root).generic_string() + (it->is_directory() ? "/" : ""));
  }
  return out;
}

}  // namespace ZipFixtures
