#include "YfsPacker.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

#include "engine/AtomicFile.h"

namespace QuonCore::Resource {
namespace fs = std::filesystem;

namespace {

struct PackItem {
  std::string name;
  fs::path source;  // empty for a deleted name
};

// Whether `inner` is `root` or lies below it, both already canonical.
bool IsWithin(const fs::path& root, const fs::path& inner) {
  auto r = root.begin(), i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (i == inner.end() || *r != *i) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> YfsPacker::ReadFile(const fs::path& path, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = path.string() + ": not a readable file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  const auto size = fs::file_size(path, ec);
  if (!in || ec) {
    error = path.string() + ": cannot open";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that changed size while we read it is refused rather than half taken.
  if (static_cast<uintmax_t>(in.gcount()) != size || in.peek() != std::ifstream::traits_type::eof()) {
    error = path.string() + ": changed while being read";
    return std::nullopt;
  }
  return bytes;
}

bool YfsPacker::IsSafeName(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "empty name";
    return false;
  }
  if (name.find('\0') != std::string_view::npos) {
    why = "name holds a NUL byte";
    return false;
  }
  if (name.front() == '/') {
    why = "absolute name";
    return false;
  }
  for (size_t at = 0; at <= name.size();) {
    const size_t slash = std::min(name.find('/', at), name.size());
    const std::string_view part = name.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") {
      why = part == ".." ? "name leads out of the folder" : "name has an empty or \".\" component";
      return false;
    }
    at = slash + 1;
  }
  return true;
}

std::optional<std::vector<uint8_t>> YfsPacker::Pack(const fs::path& dir, const std::vector<std::string>& deletedNames,
                                                    std::string& error) {
  std::vector<PackItem> items;
  std::error_code ec;
  if (!dir.empty()) {
    if (!fs::is_directory(dir, ec)) {
      error = dir.string() + ": not a folder";
      return std::nullopt;
    }
    fs::recursive_directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      items.push_back({fs::relative(it->path(), dir, ec).generic_string(), it->path()});
      if (ec) break;
    }
    if (ec) {
      error = dir.string() + ": cannot list: " + ec.message();
      return std::nullopt;
    }
  }
  for (const std::string& name : deletedNames) items.push_back({name, {}});
  if (items.empty()) {
    error = "nothing to pack: an archive needs at least one entry";
    return std::nullopt;
  }
  std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].name.size() > DataYfs::MAX_NAME_LENGTH) {
      error = items[i].name + ": name of " + std::to_string(items[i].name.size()) + " bytes, at most 255 fit";
      return std::nullopt;
    }
    if (i > 0 && items[i].name == items[i - 1].name) {
      error = items[i].name + ": named twice";
      return std::nullopt;
    }
  }

  std::vector<uint8_t> table, data;
  try {
    for (const PackItem& item : items) {
      if (item.source.empty()) {
        DataYfs::AddFile(table, data, item.name, 0, {}, 0, 0, 1);
        continue;
      }
      auto bytes = ReadFile(item.source, error);
      if (!bytes) return std::nullopt;
      DataYfs::AddFile(table, data, item.name, DataYfs::Crc32(*bytes), *bytes, 0, static_cast<int64_t>(bytes->size()));
    }
    return DataYfs::BuildArchive(DataYfs::Header{2, 1, DataYfs::NowTicks(), "d version:2"}, table, data);
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

bool YfsPacker::Unpack(const DataYfs& archive, const fs::path& dir, std::vector<std::string>& skipped,
                       std::string& error) {
  const auto& entries = archive.fileInfos().entries;
  std::string why;
  for (const DataYfs::FileInfo& e : entries) {
    if (e.flag == 0 && !IsSafeName(e.name, why)) {
      error = "refusing entry \"" + e.name + "\": " + why;
      return false;
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path root = fs::canonical(dir, ec);
  // Every file is written first and all are made durable together at the end: one
  // sync for the archive, not one per entry. Nothing replaces a file before then.
  Engine::AtomicFileBatch batch;
  if (ec) {
    error = dir.string() + ": cannot create: " + ec.message();
    return false;
  }
  for (const DataYfs::FileInfo& e : entries) {
    if (e.flag != 0) {
      skipped.push_back(e.name);
      continue;
    }
    const fs::path target = root / fs::path(e.name);
    fs::create_directories(target.parent_path(), ec);
    // A symbolic link already inside the folder must not carry the write elsewhere.
    const fs::path parent = fs::canonical(target.parent_path(), ec);
    if (ec || !IsWithin(root, parent)) {
      error = "refusing entry \"" + e.name + "\": its folder " +
              (ec ? "cannot be created: " + ec.message() : "lies outside " + root.string());
      return false;
    }
    std::span<const uint8_t> bytes;
    try {
      bytes = archive.Slice(e);
    } catch (const std::exception& x) {
      error = x.what();
      return false;
    }
    if (!batch.Add(parent / target.filename(), bytes, error)) return false;
  }
  return batch.Commit(error);
}

}  // namespace QuonCore::Resource
